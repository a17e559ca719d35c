#pragma once
// SIGINT and SIGTERM cancel a run: the first raises the cancel flag (SafeFile.h), a second ends
// the process at once with exit status 3.

namespace quo::host {

// Installs the handlers; later calls do nothing.
void installCancelSignals();

// Once the Qt application exists: a signal also closes its open windows, so that a modal
// dialog or message box ends as cancelled, and a window shown after the signal closes at once.
void watchCancelSignals();

}  // namespace quo::host
