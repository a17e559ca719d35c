// The core's calls into the image, dialog and preview layers.
#include "QuoPlugin.h"

#include <algorithm>
#include <iterator>

void QuoPlugin::ApplyScriptValues() {
#ifdef QUO_HAVE_DIALOG
  // Controls the script did not name keep the value InitCtlsWithoutDialog gave them, so that call
  // must come first.
  for (int n = 0; n < 256 && n < config.ctlCount; ++n)
    if (scriptPresent[n]) setCtlValClamped(n, scriptVal[n]);
#endif
}

bool QuoPlugin::ScriptedCtl(int n) {
#ifdef QUO_HAVE_DIALOG
  // Without the dialog layer no control takes part in scripting, and ScriptedCtlValue gives 0.
  return getCtlScripting(n);
#else
  return false;
#endif
}

int QuoPlugin::ScriptedCtlValue(int n) {
#ifdef QUO_HAVE_DIALOG
  return getCtlVal(n);
#else
  return 0;
#endif
}

void QuoPlugin::FreeAllArrays() {
#ifdef QUO_HAVE_IMAGE
  // Array slots run from 0 to 99, the same range Finish frees.
  for (int i = 0; i < 100; ++i) freeArray(i);
#endif
}

void QuoPlugin::ResetGammaAndCells() {
#ifdef QUO_HAVE_IMAGE
  setGamma(1.0);
#endif
  if (!keepCells) std::fill(std::begin(ctx.cells), std::end(ctx.cells), 0);
}

void QuoPlugin::ShowRenderProgress(int64_t done, int64_t total) {
#ifdef QUO_HAVE_DIALOG
  ShowProgressBar(done, total);
#endif
}
