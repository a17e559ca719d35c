// The Grisolde black-and-white filter: its dialog, events, settings files and silent start.
#pragma once

#include "GRControls.h"
#include "GRPages.h"
#include "GRPresets.h"
#include "GRRender.h"
#include "GRSettings.h"
#include "QuoBitmap.h"
#include "QuoPlugin.h"

#include <memory>
#include <span>
#include <vector>

inline constexpr char kGrisoldeTitle[] = "Grisolde 1.11";
extern const QuoConfig kGrisoldeConfig;

// The deliverable's entry points for the framework (GrisoldeEntry.cpp).
QuoPlugin* AllocatePlugin();
void About();

class GrisoldePlugin : public QuoPlugin {
 public:
  GrisoldePlugin();

  int GetDraggingCursorIndex() override { return 4; }
  int GetParametersNumber() override { return grisolde::kControls; }
  void ProcessKeyPressed(int key) override;
  void doCloakModeInitialization() override;
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "GRdialog"; }
  int OnCtl(int n) override;
  int OnFilterStart() override;
  bool ForEveryTile() override;
  bool DontAddTrackingArea(int n) override { return grisolde::dontAddTrackingArea(n); }
  const char* GetPluginName() override { return "Grisolde"; }
  const char* GetResourceFolderName() override { return "com.Velmora.GrisoldeUB"; }

  // The record the render and the files see: control values and arrays 19, 21, 30.
  grisolde::Record record() const;
  void setRecord(const grisolde::Record& rec);

  // Set by a preference changed on the Prefs page; Cancel then saves the settings file.
  static bool SaveOnCancel;
  // True only while a preset chosen in the preset menu is read.
  static bool loadingGRP;

  // Filter state in the context's filter-owned slots.
  int& dragState() { return ctx.ints[0]; }
  int& iconCol() { return ctx.ints[1]; }
  int& iconRow() { return ctx.ints[2]; }
  int& previewCursor() { return ctx.ints[3]; }
  int& selectedRange() { return ctx.ints[4]; }
  int& previewTool() { return ctx.ints[5]; }
  int& loadMode() { return ctx.ints[6]; }
  int& startState() { return ctx.ints[7]; }
  double& splitX() { return ctx.doubles[0]; }
  double& splitY() { return ctx.doubles[1]; }

 private:
  // The filter's own EV_USER commands (the histogram's are 0 and 1) and its language tables.
  enum Command { kWrite = 2, kRead = 3, kReset = 8, kIconPictures = 12, kHueBarImage = 13, kHueDefaults = 14,
                 kLanguageCmd = 15, kApplyCode = 100 };
  static constexpr int kHelpTexts = 24, kMenuTexts = 25;

  int c(int n) const { return ctl[n].val; }
  bool dialogUp() const { return ctx.dialogUp; }
  const char* txt(int table, int n);      // entry n of language table 24 or 25

  // User arrays of the record.
  void makeArrays(bool withInitialMasks);
  bool arraysExist() const;

  // Files (commands 2 and 3) and the paths of OK, Cancel and start-up.
  int writeRecord();
  int readRecord();
  bool loggedPath(char* out, bool forWriting);
  int writePath(const char* path);
  int readPath(const char* path, int mode);
  void writeDialogSize();
  int onOk();
  int onCancel();

  // Commands 8, 14 and 100.
  int reset(int data);
  int applyCode(int code);
  void widenSharedRanges();

  int zoomDivisor();

  // --- dialog (GrisoldeDialog.cpp) ---
  int onClick(int n);
  int onLanguage();
  void relabelMultiCpu();
  int onMode(int data);
  void takeDownPage(int p);
  void buildIconPage(int m);
  void placeAll(std::span<const grisolde::Place> places, ak::View* view, bool show);
  void expertLayout();
  void quickLayout();
  void quickSliderX(bool quick);
  int onEffect(int n, int data);
  int onMask();
  int onMethod(int previous);
  int onColorize(int previous);
  int onSelectiveMode();
  int onLab();
  int onDouble();
  int onTab(int n, int data);
  int onSwatch(int n);
  int onRangeSwatch(int n);
  int onJoin();
  int onBoost();
  int onResetClick();
  int onResetMenu();
  int onPrefs(int n, int data);
  int onCustom(int n);
  int onHelp(int n, int event, int data);
  int onResize();
  int onCategoryPopup(int n);
  int onLink(int n);
  int onPageMenu(int n);
  int onFilmMenu();
  int onPresetMenu();
  int onIconClick();
  int onTool(int n);
  int onSplitView();
  int onMulti();
  int onZoom(int n);
  int onHueBar(int event);
  int onPreview(int event);
  void setZoomFactor(int factor);
  void centreSplitPoint(int z);
  void clearIconSelection();
  void markCustom(int popup);
  void updateGreyLevels();
  void posterLevels();
  void offerSilentMode(bool writeSettings);
  void readLogged();
  void labelText(int n, int text2);
  void show(int n) { enableCtl(n, 3); }
  void hide(int n) { enableCtl(n, 0); }
  void setY(int n, int y) { setCtlPos(n, -1, y, -1, -1); }
  void setSwatch(int n, int colour);
  void selectRangeSwatch();
  void loadIconPictures();
  void fillIconsImage();
  void fillHueBar();
  void refreshModeMarks();
  void initStrings();

  ak::View* tabPageViews97[4] = {};
  ak::View* tabPageViews93[4] = {};
  ak::View* histoPage_ = nullptr;
  ak::View* infoPage_ = nullptr;
  int previousMode = 2;
  const char* iconLabels[148] = {};
  QuoBitmap hueBarBitmap;
  std::unique_ptr<QuoBitmap> iconBitmap;
  int oldXBar_ = 0, oldx_ = 0, oldy_ = 0;
  double oldx3_ = 0, oldy3_ = 0;

 public:
  // The icon grid's view and the labels over its tiles (kind 43).
  ak::Canvas* iconGridView = nullptr;
  std::vector<ak::TextField*> iconGridLabels;
  // Centres the split-view pop-up and Multi between Preview and Fit.
  void MoveControls();
  // Registers the hue bar (41) and the icon grid (43).
  static void registerCtlKinds(QuoCtlKinds& kinds);

 private:
  template <class T>
  bool renderPiece(const grisolde::RenderParams& p, const grisolde::Geometry& geo, grisolde::RenderStats* st);
  // Planes and tables the dialog's previews hand on to the next one; freed after the final render.
  grisolde::RenderState renderState_;
};
