// What a render kernel asks of the host while it runs: the user's abort, the progress bar and
// the busy cursor. Kernels take the hooks as plain functions, so tests and benchmarks leave them
// empty or count the calls; the plug-in connects them to its host.
#pragma once

#include <functional>

#include "QuoSDK.h"

struct QuoHostHooks {
  std::function<bool()> testAbort;                            // true when the user aborted
  std::function<void(int done, int total)> updateProgress;
  std::function<void(bool watch)> setHostCursor;              // watch (true) or arrow
};

// The hooks of plug-in p's host (a QuoState: testAbort, updateProgress, SetPSCursor).
template <class Plugin>
void connectHostHooks(Plugin& p, QuoHostHooks& h) {
  h.testAbort = [&p] { return p.testAbort() != 0; };
  h.updateProgress = [&p](int done, int total) { p.updateProgress(done, total); };
  h.setHostCursor = [&p](bool watch) { p.SetPSCursor(watch ? QUO_CURSOR_WATCH : QUO_CURSOR_ARROW); };
}
