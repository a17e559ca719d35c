// Saving and opening presets through the save-preset window and the framework's file panels
// (preset files ".amp", curves files ".acv").
#include "AmbrelloPlugin.h"

#include <filesystem>

#include "AmbrelloFiles.h"
#include "MacRoman.h"
#include "QuoText.h"

using namespace ambrello;

int AmbrelloPlugin::doSavePreset() {
  if (presetSettings.folder.empty()) {
    char folder[kQuoStrLen];
    getPresetFolder(folder);
    presetSettings.folder = folder;
  }
  if (!displayPresetDialog(*this, getCtlVal(338), kAmbrelloTitle, presetSettings)) return 0;
  const std::string path =
      presetSettings.folder + presetFileName(ak::macRomanToUtf8(presetSettings.name)) + ".amp";
  std::vector<int> v(kControlCount);
  for (int n = 0; n < kControlCount; ++n) v[size_t(n)] = getCtlVal(n);
  std::error_code ec;
  std::filesystem::create_directories(presetSettings.folder, ec);
  if (!savePreset(path, v.data(), ws, presetSettings.flags)) {
    ErrorOk("%s", langMessage(159, "", "The preset file could not be written.").c_str());
    return 0;
  }
  return 1;
}

int AmbrelloPlugin::openPresetDialog(const char* fileType) {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  char path[256] = "";
  if (getOpenFileName(path, sizeof path, folder, langText2(156), fileType) != 0) return 0;  // 0: chosen
  std::string error;
  if (!changeSettings([&](PresetTarget t) { return openPreset(path, false, t, &error); })) {
    ErrorOk("%s", langMessage(157, "", error).c_str());
    return 0;
  }
  const std::filesystem::path p(path);
  presetSettings.folder = p.parent_path().string() + "/";
  presetSettings.name = ak::utf8ToMacRoman(p.stem().string());
  setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle, presetSettings.name.c_str());
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int AmbrelloPlugin::savePresetDialog() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  char path[256];
  quoCopyText(path, sizeof path, ak::macRomanToUtf8(presetSettings.name) + ".amp");
  if (getSaveFileName(path, sizeof path, folder, langText2(158), "amp") != 0) return 0;
  const std::filesystem::path p(path);
  presetSettings.folder = p.parent_path().string() + "/";
  presetSettings.name = ak::utf8ToMacRoman(p.stem().string());
  doSavePreset();
  return 0;
}
