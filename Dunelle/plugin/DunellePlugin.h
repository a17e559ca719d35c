// The Dunelle colour-cast filter: its dialog, events, settings files, languages and silent mode.
#pragma once

#include "DNRender.h"
#include "DunelleControls.h"
#include "DunelleSettings.h"
#include "QuoPlugin.h"

inline constexpr char kDunelleTitle[] = "Dunelle 2.11";
extern const QuoConfig kDunelleConfig;

// The deliverable's entry points for the framework (DunelleEntry.cpp).
QuoPlugin* AllocatePlugin();
void About();

class DunellePlugin : public QuoPlugin {
 public:
  DunellePlugin();

  int GetDraggingCursorIndex() override { return 1; }
  int GetParametersNumber() override { return dunelle::kValues; }
  void ProcessKeyPressed(int key) override;
  void doCloakModeInitialization() override;
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "DNdialog"; }
  int OnCtl(int n) override;
  int OnFilterStart() override;
  bool ForEveryTile() override;
  int OnFilterEnd() override { return 1; }
  bool DontAddTrackingArea(int n) override;
  const char* GetPluginName() override { return "Dunelle"; }
  const char* GetResourceFolderName() override { return "com.Velmora.DunelleUB"; }
  // True with *tab = 101, 103 or 105 when view is one of the kept pages of that tab control.
  virtual bool IsTabViewItemView(ak::View* view, int* tab);

  void MoveControls();

  bool dialogUI = true;     // false in silent mode
  bool writeOutput = true;  // false during the silent measuring pass

 protected:
  // Filter state in the context's slots.
  int& activeSwatch() { return ctx.ints[1]; }
  int& dragState() { return ctx.ints[2]; }
  int& cursorNumber() { return ctx.ints[6]; }
  int& startMarker() { return ctx.ints[9]; }
  int& measured() { return ctx.ints[15]; }
  int& source() { return ctx.ints[17]; }
  int& target() { return ctx.ints[18]; }
  int& measureRequest() { return ctx.ints[21]; }
  int& tool() { return ctx.ints[27]; }
  int& loadMarker() { return ctx.ints[29]; }
  // Marquee k (1 or 2): x0, x1, y0, y1 in full-image pixels.
  double& mq(int k, int i) {
    static constexpr int slot[2][4] = {{1, 2, 11, 12}, {4, 5, 14, 15}};
    return ctx.doubles[slot[k - 1][i]];
  }
  double& splitX() { return ctx.doubles[3]; }
  double& splitY() { return ctx.doubles[13]; }
  double& marqueeCount() { return ctx.doubles[20]; }
  double& marqueeUnder() { return ctx.doubles[21]; }
  char* ownDefaults() { return ctx.strings[7]; }
  char* helpText() { return ctx.strings[8]; }
  char* filePath() { return ctx.strings[9]; }

  int c(int n) const { return ctl[n].val; }
  const char* txt(int n) { return getArrayString(24, n); }
  int zoomNow();
  bool setPath(const std::string& p);

  // Commands.
  int writeSettings();
  int readSettings();
  int defaults(int d);
  int layout();
  std::uint32_t measureCast(bool result);
  std::uint32_t measureMarquees(bool result);
  int adopt();

  // Events.
  int onTool(int n);
  int onPreview(int ev);
  int onZoom(int n);
  int onSwatch(int n);
  int onBalance();
  int onColourModel();
  int onColourSlider();
  int onAuto(int n);
  int onReset();
  int onResetMenu();
  int onPresetMenu();
  int onOnReset();
  int onOk();
  int onCancel();
  int onLanguage();
  int onHover(int n, int data);
  int stripePick();
  void setSwatch(int n, int colour);
  void setSwatchBorder(int active);
  void setColourModelSliders(std::uint32_t colour, bool relabel);
  void leaveColourTemperatureModel();
  void setSplitDragCursor();
  void setCursorNumber(int n);
  void centreSplitPoint();
  void sliderColours();
  void loadByReset(int choice);
  bool loggedSettingsPath(char* out, bool forWriting = false);

  ak::View* pages101_[2] = {};
  ak::View* pages103_[2] = {};
  ak::View* pages105_[4] = {};
  ak::View* infoPage_ = nullptr;
  DNRenderState render_;
  int dragStart_[4] = {};
  int undoRenders_ = 0;  // snapshots taken since the start-up; Undo needs two
};
