// The Ambrello colour-styling filter: its control records, working state and the render
// driver over the framework's pieces.
#pragma once

#include "AMRender.h"
#include "AMCurves.h"
#include "AMState.h"
#include "AmbrelloBrowser.h"
#include "AmbrelloControls.h"
#include "AmbrelloSaveWindow.h"
#include "AmbrelloSnapshot.h"
#include "AmbrelloTools.h"
#include "QuoExtPlugin.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr char kAmbrelloTitle[] = "Ambrello 1.11";
extern const QuoConfig kAmbrelloConfig;

// The deliverable's entry points for the framework (AmbrelloEntry.cpp).
QuoPlugin* AllocatePlugin();
void About();
// The about window (AmbrelloAbout.cpp), for About() and the Help menu.
extern const QuoAboutInfo kAmbrelloAbout;
void showAmbrelloAbout();

class AmbrelloPlugin : public QuoExtPlugin {
 public:
  AmbrelloPlugin();

  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return -1; }
  void ProcessKeyPressed(int key) override;
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "AMdialog"; }
  int OnCtl(int n) override;
  int OnFilterStart() override;
  bool ForEveryTile() override;
  int OnFilterEnd() override;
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
  int activeTool = 0;
  int groupStates[22] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::string ownDefaults;
  ambrello::UndoPair undo;
  // --- preview tools (AmbrelloTools.cpp) ---
  friend class AmbrelloTools;
  AmbrelloTools tools{*this};
  // --- end preview tools ---

 // --- language tables (AmbrelloResources.cpp) ---
  // Loads the tables of the language pop-up's choice (338) and relabels the dialog from them.
  void applyLanguage();
  // Entry n of "Text" (help and messages) and of "Text2" (labels, menu items); "" when missing.
  const char* langText(int n) const;
  const char* langText2(int n) const;
  // A message of the tables (n >= 400 from "Text", else "Text2") with its "%s" given arg;
  // fallback when the tables lack it.
  std::string langMessage(int n, const std::string& arg, const std::string& fallback) const;

  // --- preset commands (AmbrelloPanels.cpp) ---
  // The save-preset window, then the preset written to the settings' folder; 1 when written.
  int doSavePreset();
  // The open panel (preset files "amp" or curves files "acv"), then the file loaded; 1 when loaded.
  int openPresetDialog(const char* fileType = "amp");
  // The save panel names the preset and its folder, then doSavePreset; always 0.
  int savePresetDialog();
  ambrello::PresetSettings presetSettings;

  // --- preset browser and menus (AmbrelloBrowserView.cpp, AmbrelloMenus.cpp) ---
  int imageListNr = 0;       // thumbnails of the picture (0) or of test patterns (1)
  int thumbSizeSetting = 2;  // 0..4: 253, 124, 80, 59, 46
  int thumbSize = 80;
  int topPresetItem = -1;    // the list's first visible row kept over a rebuild
  int presetLanguage = 0;    // 0 English, 1 German preset texts
  void setThumbSize(int setting);
  // The list's source, size and labels from the Presets page menu's bits (313).
  void applyPresetListDisplay();
  // Builds the framed base when its size or source changed and fills the list with every
  // preset's unprocessed base; the thumbnails are then rendered a slice at a time while the
  // dialog runs (with refreshOwn and an unchanged base only the own presets' thumbnails).
  void initPresetImages(bool refreshOwn);
  // True when every thumbnail of the shown list is rendered.
  bool presetThumbnailsDone() const;
  // The preset texts of a language: the list, the category pop-up and the Photography pop-ups.
  void setPresetLanguage(int language);
  void initPresetCombo();
  void initPresetPhotoCombos();
  // The page menu of button 160..164: the presets of the page shown.
  int doArrowMenu(int n);
  int onPresetAndHelpMenu();
  int onPresetContextMenu();
  int onLanguage();
  int onHelpButton();
  // The own-defaults file chosen in an open panel, not loaded.
  void chooseOwnDefaults();
  // The window is up: the thumbnails are made in the background with the progress shown.
  void onDialogShown();
  // The wide list (331 on) takes half the dialog beside a narrower preview; narrow gives the
  // room back. data 61166: a resize, the preview is not re-rendered.
  void sizePresetList(bool wide, int data);
  // After a built-in preset from the list or a menu: its Photography pop-up and the title.
  void presetApplied(int row);

 private:
  // Menu items 1..4 of the Presets page menu and the "Preset" menu; 0 for other items.
  int presetFileCommand(int item);
  void resetPanelFolders();
  void refreshOwnPresets();
  ambrello::Rgb imageThumbnail(int w, int h);
  // Renders the next thumbnails for about a slice of time; true when the list is complete.
  bool renderThumbnailSlice();
  // The next slice once the events waiting now are handled, while the dialog is up.
  void scheduleThumbnails();
  void thumbnailsFinished();
  ambrello::Rgb imageBase_;
  int imageBaseSetting_ = -1;
  bool thumbsScheduled_ = false;
  std::shared_ptr<int> thumbsAlive_ = std::make_shared<int>(0);  // a slice due after the filter is gone does nothing
  std::string presetOpenPath_, presetSavePath_;  // remembered by the open and save panels
 public:
  // --- end preset browser and menus ---

 private:
  int zoomDivisor();
  template <class T>
  bool renderPiece(const ambrello::AMParams& p, const ambrello::AMGeometry& g);

  void applyScriptValues();
  // One control of the table at (x, y) of its page, w wide; false for kinds built elsewhere.
  bool createFromRow(const ambrello::Ctl& c, double x, double y, double w);
  // A Select page per-colour slider moved: its range's selective value follows.
  int onSelectValue(int n);
  // A Photography-mode popup (170..181) chose a look: its preset is laid over the settings.
  int onPhotoPopup(int n);
  std::vector<int> photoRows_[12];
  // The preset browser: thumbnails of every preset, the list filled by the category pop-up.
  void initPresetList();
  int onPresetList();

  // Layout and modes (AmbrelloDialog.cpp).
 public:
  void MoveControls();
  void repositionTabs();
  // Mode popup 0: Easy, Quick Edit, Photography, Advanced.
  int onMode();
  // Easy Mode: the first controls of preset row p's one effect group below the preset list
  // (the Fade slider for several groups or a mask preset); -1 takes the panel down.
  void displayControls(int p);
  void displayGroupCtls(int group, int top);
  void hideGroupCtls(int group);
  // The controls of the block shown for a group (-1: the Fade slider).
  std::vector<int> groupBlock(int group) const;
  int oldMode = 3;
  int lastModifierKey_ = 20;  // the last modifier change the keyboard reported (16 Shift .. 20 none)
  int displayedGroup = -2;
  int panelHeight = 0;
  int listOffset = 0;
  int tabInset = 0;
  int swatchDistance = 0;

 private:
  void createBrushPanel(double pageW);  // (AmbrelloDialog.cpp, brush tool)
  // Frames of the group boxes and box 127 around their rows (AmbrelloDialog.cpp).
  void frameBox(int box, const std::vector<int>& rows);
  void frameGroupBox(int box);
  void showSelectedRange();
  void drawHueBar();
  static constexpr int kHueBorderArray = 19;
  int onOptionControl(int n);
  int onBackgroundMenu();
  void applyPreviewBackground();
  // The help text of the control under the pointer (the "More..." links also turn red).
  int onHover(int n);
  // Text n of the help table for control n: shared texts, a tab's line, the suffixes.
  std::string helpText(int n, int item) const;
  void buildQuickEdit();
  void takeDownQuickEdit();
  int onCancel();
  // "AMdialog.ini": the dialog's size, tool, own defaults, controls from 310 and group states.
  void saveDialogState();
  int onResize();
  // Clicks on the Select page: swatches, the Controls popup, the selected range's sliders.
  int onSelectedRange(int n);
  int selectedRange() const { return getCtlVal(158); }
  // User commands and the page of an effect group or a photo category.
  int onCommand(int n);
  void showPage(int tab, const std::vector<std::pair<int, int>>& bars);
  int hueOldX_ = 0;
  // Curve link boxes and the colour shift's link boxes; sliders that follow a linked one.
  int onLinkBox(int n);
  int onCoupledSlider(int n);
  // Menu bar 357 ("Show", "Disable") and the Presets page menu 313.
  int onMenuBar();
  int onPresetsMenu();
  // The Reset button's choice (324): defaults, previous settings, own defaults, logged settings.
  int onResetChoice();
  // Zoom popup, buttons and "Instant Preview".
  int onViewControl(int n);

 public:
  // Shows the controls that the choice of a type or method popup uses (1, 75, 76, 159, 227, 270, 283).
  void layoutTypeControls(int n);
  // After settings were applied: the type popups' controls and the link boxes' sliders.
  void relayoutSettings();

 private:

 public:
  // Sets an effect group's amount controls off and renders.
  void deactivateEffect(int g);

 private:
  // The built-in preset row last applied from the list (-1 none).
  int builtInPreset_ = -1;
  int getBuiltInPresetNumber() const { return builtInPreset_; }
  ak::View* pageViews_[6] = {};
  double pageH_ = 0;
  int onHueBar();
  // A preview slot chosen: the shown state goes to the slot left, the chosen slot's state shows
  // (an empty slot takes the shown state).
  int onSlot(int previous);
  // The slots' context menu: the shown state copied into another slot.
  int onSlotCopy();
  // The preset list's 22 group states (expanded or not) into groupStates.
  void storeGroupStates();
  // "-"/"+" (126): all preset-list groups collapsed or expanded.
  int onExpandAll();
  std::vector<std::string> ownPresets_;
  // The curve grid: the editor of the active curve and its picture.
  int activeCurve() const;
  void drawCurve();
  int onCurveGrid();
  ambrello::CurveEditor curveEditor_;
  int cpSel_ = -1;
  std::unique_ptr<QuoBitmap> curvePicture_;
  ambrello::Snapshot snapshot() const;
  void applySnapshotToControls(const ambrello::Snapshot& s, bool full);
  std::string iniPath(const char* name);
  // OK: the settings file with the current slot, the dialog state and the logged settings.
  int onOk();
  // Runs f on the control values and the working state and shows the values that changed.
  bool changeSettings(const std::function<bool(ambrello::PresetTarget)>& f);
  // The start-up choice: 0 defaults, 1 previous settings, 2 own defaults, 3 logged settings.
  void doOnSettings(int choice, bool quiet);

 public:
  // Own presets of the preset folder (".amp" and ".acv", not in sub-folders), sorted by name.
  std::vector<std::string> readOwnPresets();

 private:

  ambrello::SettingsFile settings_;

  ambrello::AMRenderCache cache_;
};
