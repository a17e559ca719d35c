// A filter for the core's tests: records what the framework hands it and inverts the
// colour planes of every piece it gets.
#pragma once

#include "QuoPlugin.h"

#include <functional>
#include <vector>

struct PieceSeen {
  VRect in, out;
  int x0, y0, x1, y1, X, Y, rows, columns;
  bool tileBuffer;
};

struct TestKnobs {
  bool bands = true;
  bool tile = false;
  int dialogAnswer = 1;  // what DoUI returns: 1 OK, 0 Cancel
  int dialogsShown = 0;
  int cloakInits = 0;
  int scripted[2] = {3, 17};
  int ctlValues[256] = {};
  std::vector<PieceSeen> pieces;
  std::function<void(QuoPlugin&)> onStart;
  std::function<void(QuoPlugin&)> onCloak;   // in doCloakModeInitialization
  std::function<void(QuoPlugin&)> inDialog;  // runs as if the dialog were up
  void reset() { *this = TestKnobs{}; }
};
extern TestKnobs knobs;

extern const QuoConfig kTestConfig;

class TestFilter : public QuoPlugin {
 public:
  TestFilter();
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 256; }
  void ProcessKeyPressed(int) override {}
  void CreateCtls() override {}
  const char* GetDlgIniFileName() override { return "TSdialog"; }
  bool DontAddTrackingArea(int) override { return false; }
  void doCloakModeInitialization() override {
    ++knobs.cloakInits;
    if (knobs.onCloak) knobs.onCloak(*this);
  }
  int DoUI() override {
    ++knobs.dialogsShown;
    if (knobs.inDialog) {
      ctx.dialogUp = true;
      knobs.inDialog(*this);
      ctx.dialogUp = false;
    }
    return knobs.dialogAnswer;
  }
  int OnFilterStart() override;
  bool ForEveryTile() override;
};
