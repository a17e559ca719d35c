// The Ambrello colour-styling filter: its control records, working state and the render
// driver over the framework's pieces.
#pragma once

#include "AMRender.h"
#include "AMState.h"
#include "AmbrelloControls.h"
#include "QuoExtPlugin.h"

inline constexpr char kAmbrelloTitle[] = "Ambrello 1.11";
extern const QuoConfig kAmbrelloConfig;

// The deliverable's entry points for the framework (AmbrelloEntry.cpp).
QuoPlugin* AllocatePlugin();
void About();

class AmbrelloPlugin : public QuoExtPlugin {
 public:
  AmbrelloPlugin();

  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return -1; }
  void ProcessKeyPressed(int key) override {}
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "AMdialog"; }
  int OnFilterStart() override;
  bool ForEveryTile() override;
  bool DontAddTrackingArea(int n) override { return false; }
  const char* GetPluginName() override { return "Ambrello"; }
  const char* GetResourceFolderName() override { return "com.Velmora.Ambrello"; }
  void OnWindowStart() override;
  // The working state in the script's text slots: the seven curves, the selective values, the
  // hue borders and the cross offsets.
  int readScriptStrings() override;
  int writeScriptStrings() override;

  // Every control record takes the table's kind-free range and initial value.
  void applyControlTable();
  // The working state of a run that starts without the dialog.
  void initWorkingState();

  ambrello::WorkingState ws{};
  int grainSeed = 0;
  bool startUpFinished = false;
  int splitOffsetX = 0, splitOffsetY = 0;
  bool doSplitDrag = false;
  int SelectionPreview = 0;

 private:
  int zoomDivisor();
  template <class T>
  bool renderPiece(const ambrello::AMParams& p, const ambrello::AMGeometry& g);

  void applyScriptValues();

  ambrello::AMRenderCache cache_;
};
