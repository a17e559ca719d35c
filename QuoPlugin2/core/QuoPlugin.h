// The framework's filter base class: the selectors, the render loop over the filter
// rectangle, host services, script parameters and the support folders.
#pragma once

#include "QuoPreview.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Image mode table: name, channels, colour mask.
struct QuoModeInfo {
  const char* name;
  int channels;
  uint32_t colorMask;
};
const QuoModeInfo& ImageModeInfo(int mode);

void SetRect(VRect* r, int left, int top, int right, int bottom);
void ScaleRect(VRect* r, int m, int d);
void ShrinkRect(VRect* r, int dx, int dy);

class QuoPlugin : public QuoPreview {
 public:
  explicit QuoPlugin(const QuoConfig& config);
  ~QuoPlugin() override;

  // Selectors.
  void Parameters() override;
  void Prepare() override;
  void Start() override;
  void Continue() override;
  void Finish() override;
  bool IsCloakMode();
  void InitParameters();

  // Filter context and render loop.
  void InitContextRecord();
  void InitContext();
  void SaveContext();
  void InitBeforeFilter();
  void StartWithAdvanceState();
  void DoFilterRect() override;
  void DoFilterRectCloak();
  int16_t MyAdvanceState() override;
  void SetInRect(const VRect& r) override;
  void SetOutRect(const VRect& r) override;
  void SetMaskRect(const VRect& r) override;
  VRect GetInRect() const;
  VRect GetOutRect() const;
  VRect GetMaskRect() const;
  void addPadding() override;
  void subtractPadding() override;
  int requestRect(int left, int top, int right, int bottom, int zoom) override;
  int restoreRect() override;
  int testAbort() override;
  int Abort() { return 0; }
  void updateProgress(int64_t done, int64_t total) override;
  bool AllocateTileBuffer(int64_t bytes, int i);
  void DeallocateTileBuffer(int i);

  // Host services.
  int getProperty(uint32_t key, int defaultValue);
  int GetPSMajorVersion();
  bool getHostHDPIAware();
  int getImageTitle(char* buffer);
  int getEXIFSize();
  int getEXIFData(char* buffer, int64_t capacity);
  bool selectionPreviewSupport();
  int convertColor(int sourceSpace, int resultSpace, uint8_t bytes[4]) override;
  int SetPSCursor(const char* name) override;

  // Script parameters.
  int16_t ReadScriptParameters(bool* showDialog);
  int16_t WriteScriptParameters();
  int checkScriptVal(int n) const;
  int getScriptVal(int n) const;
  // The extended build's text slots (QuoScriptKeys.h): 26 zero-terminated texts of at most 255
  // characters, from the start of a read (or from writeScriptStrings) until Finish; a slot is
  // null while there is no buffer.
  void allocScriptStrings();
  void freeScriptStrings();
  char* getScriptString(int slot);
  std::vector<char> scriptStrings;

  // Support folders and settings paths.
  void CreateSupportFolderName() override;
  void CreatePrefsFolder() override;
  void CreateLogFolder();
  // The filter's settings file, "<plug-in name>.ini" in the preferences folder; false (out
  // empty) when there is none.
  bool settingsPath(char* out) { return CreateIniFilePath(GetPluginName(), out)[0] != 0; }
  // The logged settings of an image: "logfiles/<name>.<ext>" in the preferences folder, into out
  // (kQuoStrLen bytes). False, with out empty, when there is no preferences folder or the path
  // does not fit.
  bool LoggedSettingsFile(char* out, std::string_view name, const char* ext);
  // The logged-settings name of this image: its title's last part (quoTitleName). An image
  // without a title has one only for writing: the clock's count.
  std::optional<std::string> LoggedSettingsName(bool forWriting);
  // out holds kQuoStrLen bytes; an empty out when the path would not fit.
  char* CreateIniFilePath(const char* name, char* out);
  void getPresetFolder(char* out);
  // The own-defaults file, chosen in an open panel of title for files of type in the presets
  // folder, starting at the file in ownDefaults (kQuoStrLen bytes), which takes the choice. A
  // cancelled panel puts control n back to previous and keeps ownDefaults. True on a choice.
  bool chooseOwnDefaults(char* ownDefaults, const char* title, const char* type, int n, int previous);
  void CreateManualFullPath(const char* name, char* out) override;
  void CreateRsrcFolderName(const char* bundleId);
  bool CreateRsrcFolderName2(const char* bundleId, char* out, size_t size);
  // Opens fileName of the bundle's resources folder with the desktop's viewer; a failure is told
  // in an error box naming the file when reportFailure. False when it did not open.
  bool OpenManual(const char* fileName, bool reportFailure = true);
  static bool mergeFolders(const char* source, const char* destination, int* error);
  bool ReadDlgDims(const char* name, int* width, int* height) override;
  // The dialog-size file that ReadDlgDims reads: header, the dialog's width and height, then the
  // filter's own values, a line each.
  bool WriteDlgDims(const char* header, std::initializer_list<int> more = {});
  // The silent-mode file: cloak.ini holding 111111 makes the next run apply the settings
  // without the dialog.
  bool WriteCloakFile();
  // The offer to run silently next time: a Yes/No box with "%s%s" of question and detail. On Yes,
  // saveSettings (when given) and then the silent-mode file; when that cannot be written, failed
  // in an error box (failedIsError) or an information box. True on Yes.
  bool offerSilentMode(const char* question, const char* detail, const char* failed, bool failedIsError,
                       const std::function<void()>& saveSettings = {});
  bool ReadIconFile(const char* name, int array);

  // Where the bundle holding this code lives ("/x/Tenebrix.plugin"); empty when unknown.
  static bool BundlePath(char* out, size_t size);

 private:
  void ApplyScriptValues();
  void RecordScriptValues();
  void ResetGammaAndCells();
  void PreparePieceLayout(const VRect& out);
  void EmptyHostRects();
  void SetPaddingValues();
  void WriteRects(const VRect& in, const VRect& out, const VRect& mask);
  bool AdvanceOrAlert(const char* where, const char* memoryText);
  bool ReadCloakValue(int* value);
};
