#pragma once
// Serves the inter-process end points (platform/Ipc.h) from Qt's event
// loop: a listener's socket is watched by a QSocketNotifier, and each
// waiting connection is handled as soon as the loop runs again.

// Installs the watcher for every listener that gets a handler from now on.
// Needs a QCoreApplication; done once by the program at start.
void installQtIpcWatcher();
