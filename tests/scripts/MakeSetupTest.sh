#!/usr/bin/env bash
# The setup builder started from its script in a desktop terminal's
# environment (DISPLAY set, no Qt platform chosen): it writes the setup file
# to the desktop, says so on the console and ends by itself with 0.
# Usage: MakeSetupTest.sh <build folder>
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Desktop" "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A display that is not there, as when a terminal outlives its desktop;
# the script's own platform choice must keep the program off it.
export DISPLAY=:97
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DESKTOP_DIR="$home/Desktop" XDG_RUNTIME_DIR="$home/runtime"
export VAULTRA_BUILD_DIR="$build"
# Should the program wait for a person after all, the test fails instead
# of hanging.
timeout -k 10 600 "$source_dir/scripts/make-setup" >"$home/out.txt" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
  echo "make-setup ended with $code" >&2
  cat "$home/out.txt" >&2
  exit 1
fi
if ! compgen -G "$home/Desktop/Vaultra_v*" >/dev/null; then
  echo "no setup file on the desktop" >&2
  cat "$home/out.txt" >&2
  exit 1
fi
if ! grep -q "Setup erzeugt" "$home/out.txt"; then
  echo "the result was not said on the console" >&2
  cat "$home/out.txt" >&2
  exit 1
fi
exit 0
