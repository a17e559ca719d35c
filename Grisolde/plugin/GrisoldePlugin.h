// The Grisolde black-and-white filter: its dialog, events, settings files and silent start.
#pragma once

#include "GRControls.h"
#include "GRPresets.h"
#include "GRRender.h"
#include "GRSettings.h"
#include "QuoPlugin.h"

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
  int c(int n) const { return ctl[n].val; }
  bool dialogUp() const { return ctx.dialogUp; }
  int send(int n, int event, int data);  // triggerEvent, marked as the filter's own
  const char* txt(int table, int n);      // entry n of language table 24 or 25

  // User arrays of the record.
  void makeArrays(bool withInitialMasks);
  bool arraysExist() const;

  // Files (commands 2 and 3) and the paths of OK, Cancel and start-up.
  int writeRecord();
  int readRecord();
  bool settingsPath(char* out);
  bool loggedPath(char* out, bool forWriting);
  int writePath(const char* path);
  int readPath(const char* path, int mode);
  void writeDialogSize();
  int onOk();
  int onCancel();

  // Commands 8, 14 and 100.
  int reset(int data);
  int applyCode(int code);

  int zoomDivisor();
  template <class T>
  bool renderPiece(const grisolde::RenderParams& p, const grisolde::Geometry& geo, grisolde::RenderStats* st);

  int ownSends_ = 0;  // depth of the filter's own triggerEvent calls
};
