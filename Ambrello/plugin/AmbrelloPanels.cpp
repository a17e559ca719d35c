// Saving and opening presets through the save-preset window and the framework's file panels
// (preset files ".amp", curves files ".acv").
#include "AmbrelloPlugin.h"

#include <filesystem>

#include "AmbrelloFiles.h"
#include "MacRoman.h"
#include "QuoText.h"

using namespace ambrello;

namespace {

// The folder a panel starts in: that of the path it remembers, else the preset folder.
std::string panelFolder(const std::string& remembered, const char* presetFolder) {
  if (remembered.empty()) return presetFolder;
  const std::filesystem::path p(remembered);
  // A remembered "/a/b/x.amp" gives "/a/b/"; a path ending in a slash is a folder already and is
  // used as it stands.
  return remembered.back() == '/' ? remembered : p.parent_path().string() + "/";
}

}  // namespace

// Returns 1 only once the file is written; cancelling the window and a failed write both give 0.
// The preset list is refreshed only on success, so a caller that wants it refreshed in any case
// must do so on 0.
int AmbrelloPlugin::doSavePreset() {
  if (presetSettings.folder.empty()) {
    char folder[kQuoStrLen];
    getPresetFolder(folder);
    presetSettings.folder = folder;
  }
  // The values are read before the window opens, and these are the ones written.
  std::vector<int> v(kControlCount);
  for (int n = 0; n < kControlCount; ++n) v[size_t(n)] = getCtlVal(n);
  // The window opens with the groups in use ticked.
  activatePresetSettings(v.data(), ws, presetSettings.flags);
  if (!displayPresetDialog(*this, getCtlVal(338), kAmbrelloTitle, presetSettings)) return 0;
  // The window works with a MacRoman name, the file system with UTF-8. Folder and name are joined
  // without a separator, so the folder must end in a slash.
  const std::string path =
      presetSettings.folder + presetFileName(ak::macRomanToUtf8(presetSettings.name)) + ".amp";
  std::error_code ec;
  // The error code keeps this from throwing; a folder that could not be made shows up as a failed
  // write below.
  std::filesystem::create_directories(presetSettings.folder, ec);
  if (!savePreset(path, v.data(), ws, presetSettings.flags)) {
    ErrorOk("%s", langMessage(159, "", "The preset file could not be written.").c_str());
    return 0;
  }
  refreshOwnPresets();
  return 1;
}

// Returns 1 only if the chosen file was read and applied; cancelling or a failed read refreshes
// the preset list and gives 0.
int AmbrelloPlugin::openPresetDialog(const char* fileType) {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  const std::string start = panelFolder(presetOpenPath_, folder);
  char path[256] = "";
  if (getOpenFileName(path, sizeof path, start.c_str(), langText2(156), fileType) != 0) {  // 0: chosen
    refreshOwnPresets();
    return 0;
  }
  // Remembered before the file is read, so the next panel opens in this folder even if reading
  // fails.
  presetOpenPath_ = path;
  std::string error;
  const bool combine = getCtlVal(351) != 0;
  if (!changeSettings([&](PresetTarget t) { return openPreset(path, combine, t, &error); })) {
    ErrorOk("%s", langMessage(157, "", error).c_str());
    refreshOwnPresets();
    return 0;
  }
  const std::filesystem::path p(path);
  // The save window then proposes the opened file's folder and name.
  presetSettings.folder = p.parent_path().string() + "/";
  presetSettings.name = ak::utf8ToMacRoman(p.stem().string());
  setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle, presetSettings.name.c_str());
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// The panel only picks a folder and a name; doSavePreset then shows its own window and writes the
// file. The result is 0 in every case.
int AmbrelloPlugin::savePresetDialog() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  const std::string start = panelFolder(presetSavePath_, folder);
  char path[256];
  quoCopyText(path, sizeof path, ak::macRomanToUtf8(presetSettings.name) + ".amp");
  if (getSaveFileName(path, sizeof path, start.c_str(), langText2(158), "amp") != 0) {
    refreshOwnPresets();
    return 0;
  }
  presetSavePath_ = path;
  const std::filesystem::path p(path);
  presetSettings.folder = p.parent_path().string() + "/";
  presetSettings.name = ak::utf8ToMacRoman(p.stem().string());
  // A successful save has already refreshed the list, so only the other outcomes need it here.
  if (!doSavePreset()) refreshOwnPresets();
  return 0;
}
