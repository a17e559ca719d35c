// The values and working state of one filter setting, starting from the defaults.
#pragma once

#include "AmbrelloControls.h"
#include "AmbrelloPresets.h"

struct AmbrelloState {
  int v[ambrello::kControlCount];
  ambrello::WorkingState ws;
  AmbrelloState() {
    for (int n = 0; n < ambrello::kControlCount; ++n) v[n] = ambrello::ctlInit(n);
    ambrello::defaultWorkingState(ws);
  }
  ambrello::PresetTarget target() { return {v, &ws}; }
};
