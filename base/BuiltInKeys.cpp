/*
 * Holds one shared key set, built with its defaults at first use.
 */
#include "base/BuiltInKeys.h"

namespace {
TBuiltInKeys &keysInForce() {
  static TBuiltInKeys keys;
  return keys;
}
}  // namespace

const TBuiltInKeys &builtInKeys() { return keysInForce(); }

void setBuiltInKeys(const TBuiltInKeys &keys) { keysInForce() = keys; }
