// The Tenebrix contrast filter: its dialog, events, settings files and silent start.
#pragma once

#include "QuoPlugin.h"
#include "TenebrixControls.h"
#include "TenebrixSettings.h"

#include <string>
#include "TXRender.h"

inline constexpr char kTenebrixTitle[] = "Tenebrix 1.11";
extern const QuoConfig kTenebrixConfig;

// The deliverable's entry points for the framework (TenebrixEntry.cpp).
QuoPlugin* AllocatePlugin();
void About();

class TenebrixPlugin : public QuoPlugin {
 public:
  TenebrixPlugin();

  int GetDraggingCursorIndex() override { return 5; }
  int GetParametersNumber() override { return tenebrix::kSettingsValues; }
  void ProcessKeyPressed(int key) override;
  void doCloakModeInitialization() override;
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "TXdialog"; }
  int OnCtl(int n) override;
  int OnFilterStart() override;
  bool ForEveryTile() override;
  bool DontAddTrackingArea(int n) override { return tenebrix::dontAddTrackingArea(n); }
  const char* GetPluginName() override { return "Tenebrix"; }
  const char* GetResourceFolderName() override { return "com.Velmora.TenebrixUB"; }
  // True with *tab = 7 or 8 when view is one of the kept pages of that tab control.
  virtual bool IsTabViewItemView(ak::View* view, int* tab);

  void MoveControls();

  // Whether Cancel saves the settings file; set by the user's clicks on some preferences.
  static bool SaveOnCancel;
  // Passed to the final colour stage: the host previews inside a selection.
  static int SelectionPreview;

 private:
  // Filter state in the context's filter-owned slots.
  int& tool() { return ctx.ints[9]; }
  int& colourSlot() { return ctx.ints[1]; }
  int& splitDrag() { return ctx.ints[2]; }
  double& splitX() { return ctx.doubles[3]; }
  double& splitY() { return ctx.doubles[13]; }
  int& loadMode() { return ctx.ints[28]; }
  int& startMarker() { return ctx.ints[29]; }
  char* ownDefaults() { return ctx.strings[11]; }
  // The file of commands 2 and 3: the context's path string, or a path too long for it (a preset
  // with a long name in a deep folder) that readPath and writePath hand over for one command.
  const char* commandFile() const { return longPath_.empty() ? ctx.strings[9] : longPath_.c_str(); }
  bool setCommandFile(const std::string& path);

  int c(int n) const;  // the value of control n
  bool dialogUp() const { return ctx.dialogUp; }
  void setValues(const tenebrix::Values& now);
  tenebrix::Values values() const;
  tenebrix::Store loadStore();
  void saveStore(const tenebrix::Store& store);
  void setSwatch(int n, int colour);

  // Settings (commands 2, 3 and 8) and the files of OK and Cancel.
  int writeSettings();
  int readSettings();
  void defaults();
  void applyColumn(const tenebrix::Column& col, bool fromFile, bool valuesOnly);
  bool loggedPath(char* out, bool forWriting);
  int readPath(const std::string& path, bool valuesOnly);
  int writePath(const std::string& path);
  void offerSilentMode(bool writeSettingsFirst);  // the framework's offer with the filter's texts
  void writeDialogSize();
  void applyScriptValues();

  // Dialog events.
  int onMode();
  int onTab(int n);
  int onTool(int n);
  int onSwatch(int n);
  int onPreview(int event);
  int onZoom(int n);
  int onPresetMenu();
  int onMenu(int n);
  int onSlot(int previous);
  int onSlotMenu();
  int onReset();
  int onResetMenu();
  int onResetChoice();
  int onJoinContrast();
  int onOk();
  int onCancel();
  int onLanguage();
  int onHoverHelp(int n, int data);
  void selectTool(int n, const char* hand, const char* eye, const char* split);
  void setEyedropperIdle();
  void centreSplitPoint();
  void loadFailedBox(int text, const char* path);
  int imageTitle(char* out);
  const char* txt(int table, int n);  // entry n of language table 24 or 25
  template <class T>
  bool renderPiece(const TXRenderParams& p, const TXGeometry& geo);

  int zoomDivisor();
  int outputChannel(int x, int y, int k);
  void showWelcome();

  ak::View* pages7_[4] = {};
  ak::View* histoPage_ = nullptr;
  ak::View* infoPage_ = nullptr;
  TXRenderState render_;
  ak::View* pages8_[3] = {};
  std::string longPath_;
  int previousMode_ = 7;
  int dragStart_[4] = {};  // mouse x, y times z; split x, y at the press
  bool welcomePending_ = false;  // the first run's welcome box, shown after its first render
};
