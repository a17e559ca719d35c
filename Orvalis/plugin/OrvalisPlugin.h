// The Orvalis lighting filter: its dialog, events, light and colour records, settings files and
// silent start.
#pragma once

#include "OVRender.h"
#include "OrvalisControls.h"
#include "OrvalisRules.h"
#include "QuoPlugin.h"

inline constexpr char kOrvalisTitle[] = "Orvalis 1.11";
extern const QuoConfig kOrvalisConfig;

QuoPlugin* AllocatePlugin();
void About();

// Plugs the lighting filter into the QuoPlugin framework through overrides. Its state sits in
// three places: control values in ctl, small shared values in ctx, and the light and mask records
// in the members below. The mode in control 0 decides which of those records a settings file
// carries.
class OrvalisPlugin : public QuoPlugin {
 public:
  OrvalisPlugin();

  int GetDraggingCursorIndex() override { return 5; }
  int GetParametersNumber() override { return orvalis::kControlCount; }
  void ProcessKeyPressed(int key) override;
  void doCloakModeInitialization() override;
  void CreateCtls() override;
  const char* GetDlgIniFileName() override { return "OVdialog"; }
  int OnCtl(int n) override;
  int OnFilterStart() override;
  bool ForEveryTile() override;
  bool DontAddTrackingArea(int n) override { return orvalis::dontAddTrackingArea(n); }
  const char* GetPluginName() override { return "Orvalis"; }
  const char* GetResourceFolderName() override { return "com.Velmora.OrvalisUB"; }
  virtual bool IsTabViewItemView(ak::View* view, int* tab);
  void MoveControls();

  // Static, so one value is shared by every instance in the process and outlives any single
  // dialog.
  static bool SaveOnCancel;

  // The lights and colour masks as the dialog holds them.
  std::vector<OVLight> lights;
  std::array<OVColorMask, 6> colors{};

 protected:
  // These accessors return references or pointers into the ctx arrays, so an assignment such as
  // tool() = 2 writes straight to ctx. Each owns a distinct slot; a new accessor must take an
  // index that nothing else uses.
  int& colourTarget() { return ctx.ints[1]; }
  int& drag() { return ctx.ints[2]; }
  int& previewCursor() { return ctx.ints[6]; }
  int& tool() { return ctx.ints[9]; }
  int& startMarker() { return ctx.ints[19]; }
  int& partialMarker() { return ctx.ints[28]; }
  int& selected() { return ctx.ints[29]; }
  double& splitX() { return ctx.doubles[3]; }
  double& splitY() { return ctx.doubles[13]; }
  char* ownDefaults() { return ctx.strings[7]; }
  char* commandPath() { return ctx.strings[9]; }

  // Reads the control's current value without a range check, so n must be a valid control index.
  int c(int n) const { return ctl[n].val; }
  bool dialogUp() const { return ctx.dialogUp; }
  const char* txt(int n) const;
  int zoomDivisor();
  int minWH() const;
  // Light modes are 2 and 6, colour modes 8 to 10, so at most one of these two tests is true.
  bool vsMode() const { return orvalis::isLightMode(c(0)); }
  bool colorMode() const { return orvalis::isColorMode(c(0)); }

  // Files.
  bool loggedPath(char* out, bool forWriting = false);
  int writeSettings();
  int readSettings(int data);
  void applySettings(const orvalis::Settings& s, bool full, bool keepMode);
  void defaults(int part);
  int onOk();
  int onCancel();
  int onReset();
  int onResetMenu();
  int onPresetMenu();
  int loadPreset(bool fromPanel, const char* path);
  int savePreset();

  // Events.
  int onModeLayout();
  int onToneTab();
  int onMaskTab();
  int onInfoTab();
  int onMaskMethod();
  int onAutoMask(int n);
  int onFineTune(int n);
  int onHelp(int n, int data);
  int onTool(int n);
  int onSwatch(int n);
  int onPreview(int ev);
  int onZoom(int n);
  int onLightMenu();
  int onLanguage();
  int onUndo();
  void selectLight(int i);
  void deleteLight();
  void storeLightSliders();
  void loadLightSliders();
  void storeColorSliders(int row);
  void loadColorSliders(int row);
  void setSwatch(int n, int colour);
  void setToolImages();
  void neutralPick(int mx, int my);
  void colourPick(int mx, int my);
  void show(int n, bool on) { enableCtl(n, on ? 3 : 0); }
  void setRadiusLimits();
  void focusPreview();

  // The page pointers start null and need a test before use until the pages have been assigned.
  ak::View* tonePages_[6] = {};
  ak::View* maskPages_[4] = {};
  // Only the first entry starts as a usable index. The -1 entries lie outside the page arrays, so
  // test for them before indexing.
  int toneShown_[4] = {0, -1, -1, -1}, maskShown_[4] = {0, -1, -1, -1};  // page views by tab page
  ak::View* infoPage_ = nullptr;
  OVRenderState render_;
  int dragStart_[4] = {};
  ak::View* savedFocus_ = nullptr;
};
