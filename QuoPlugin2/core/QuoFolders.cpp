// Support, preferences and resources folders, settings paths and the dialog-size file.
#include "QuoPlugin.h"

#include "QuoLineFile.h"
#include "QuoText.h"

#include <dlfcn.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// "The user's library folder, then Preferences": the XDG configuration folder.
std::string ConfigHome() {
  // An empty variable counts as unset. Without HOME the path starts at the current folder, giving
  // ./.config.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config";
}

std::string DataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share";
}

// Stores dir + "/" into out when it fits; creates the folder levels first.
bool MakeFolder(const std::string& dir, char* out, size_t size) {
  // The result tells only whether the path fits in out; a folder that could not be created does
  // not change it.
  std::error_code ec;
  fs::create_directories(dir, ec);
  return quoJoin(out, size, dir.c_str(), "/");
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

// Asks the dynamic linker which library holds this function, then climbs three levels:
// /a/N.plugin/Contents/Linux/N.so gives /a/N.plugin. Since out is emptied first, the early exits
// leave no old path behind.
bool QuoPlugin::BundlePath(char* out, size_t size) {
  Dl_info info{};
  out[0] = 0;
  if (!dladdr(reinterpret_cast<void*>(&QuoPlugin::BundlePath), &info) || !info.dli_fname) return false;
  // NAME.plugin/Contents/Linux/NAME.so
  fs::path lib = fs::weakly_canonical(fs::path(info.dli_fname));
  fs::path bundle = lib.parent_path().parent_path().parent_path();
  if (bundle.extension() != ".plugin") return false;
  return quoCopy(out, size, bundle.c_str());
}

bool QuoPlugin::CreateRsrcFolderName2(const char* bundleId, char* out, size_t size) {
  out[0] = 0;
  char bundle[kQuoStrLen];
  if (!BundlePath(bundle, sizeof bundle)) return false;
  // The bundle must carry the asked identifier in its Contents/Info.
  std::ifstream info(std::string(bundle) + "/Contents/Info");
  std::string line, wanted = std::string("identifier=") + bundleId;
  bool found = false;
  while (std::getline(info, line))
    if (line == wanted) found = true;
  if (!found) return false;
  return quoJoin(out, size, bundle, "/Contents/Resources/");
}

void QuoPlugin::CreateRsrcFolderName(const char* bundleId) { CreateRsrcFolderName2(bundleId, rsrcFolder, kQuoStrLen); }

// Presets are seeded only while the Presets folder does not exist, so later runs leave the user's
// files alone. An older data folder is copied first, then the bundle's factory presets are added.
void QuoPlugin::CreateSupportFolderName() {
  supportFolder[0] = 0;
  const std::string name = GetPluginName();
  std::error_code ec;
  const fs::path older = fs::path(DataHome()) / "Quillon" / name / "Presets";
  char fresh[kQuoStrLen];
  if (!MakeFolder(ConfigHome() + "/Quillon/" + name, fresh, sizeof fresh)) return;
  const fs::path presets = fs::path(fresh) / "Presets";
  if (!fs::exists(presets, ec)) {
    if (fs::is_directory(older, ec)) CopyTree(older, presets);
    char rsrc[kQuoStrLen];
    if (CreateRsrcFolderName2(GetResourceFolderName(), rsrc, sizeof rsrc)) {
      const fs::path factory = fs::path(rsrc) / "Presets";
      if (fs::is_directory(factory, ec)) {
        int error = 0;
        if (fs::exists(presets, ec)) mergeFolders(factory.c_str(), presets.c_str(), &error);
        else CopyTree(factory, presets);
      }
    }
  }
  // Set last: on the early return above supportFolder stays empty, which getPresetFolder takes as
  // no folder.
  quoCopy(supportFolder, kQuoStrLen, fresh);
}

// Needs hostMajorVersion, so Start sets that first; version 25 gives a PS25 level in the path.
void QuoPlugin::CreatePrefsFolder() {
  char major[16];
  std::snprintf(major, sizeof major, "PS%d", hostMajorVersion);
  if (!MakeFolder(ConfigHome() + "/Quillon/" + major + "/" + GetPluginName(), iniFolder, kQuoStrLen))
    iniFolder[0] = 0;
}

void QuoPlugin::CreateLogFolder() {
  if (!iniFolder[0]) return;
  std::error_code ec;
  fs::create_directories(std::string(iniFolder) + "logfiles", ec);
}

// out must hold kQuoStrLen characters. Name cat with ext ini gives logfiles/cat.ini below
// iniFolder; on failure out is empty.
bool QuoPlugin::LoggedSettingsFile(char* out, std::string_view name, const char* ext) {
  const std::string file = "logfiles/" + std::string(name) + "." + (ext ? ext : "");
  if (iniFolder[0] && quoJoin(out, kQuoStrLen, iniFolder, file.c_str())) return true;
  out[0] = 0;
  return false;
}

// An image without a title has no settings to read back, but a write still gets a name, made from
// the processor time used so far.
std::optional<std::string> QuoPlugin::LoggedSettingsName(bool forWriting) {
  char title[kQuoStrLen] = {};
  if (getImageTitle(title) && title[0]) return quoTitleName(title);
  if (!forWriting) return std::nullopt;
  return std::to_string(static_cast<long>(std::clock()));
}

char* QuoPlugin::CreateIniFilePath(const char* name, char* out) {
  // Without an ini folder there is no path, rather than a file in the current folder.
  if (!iniFolder[0] || !quoJoin(out, kQuoStrLen, iniFolder, name, ".ini")) out[0] = 0;
  return out;
}

void QuoPlugin::getPresetFolder(char* out) {
  if (!supportFolder[0] || !quoJoin(out, kQuoStrLen, supportFolder, "Presets/")) out[0] = 0;
}

// The dialog works on a copy, so a choice that is not made leaves ownDefaults as it was; control n
// then goes back to previous.
bool QuoPlugin::chooseOwnDefaults(char* ownDefaults, const char* title, const char* type, int n, int previous) {
  char folder[kQuoStrLen], chosen[kQuoStrLen];
  getPresetFolder(folder);
  if (!quoCopy(chosen, sizeof chosen, ownDefaults)) chosen[0] = 0;
  if (getOpenFileName(chosen, sizeof chosen, folder, title, type) == 0 && quoCopy(ownDefaults, kQuoStrLen, chosen))
    return true;
  setCtlVal(n, previous);
  return false;
}

void QuoPlugin::CreateManualFullPath(const char* name, char* out) {
  if (!quoJoin(out, kQuoStrLen, "file://", supportFolder, name)) out[0] = 0;
}

// Walks source depth first and recreates each relative path under destination, replacing files of
// the same name and keeping others. It stops at the first error, with the files copied so far left
// in place.
bool QuoPlugin::mergeFolders(const char* source, const char* destination, int* error) {
  std::error_code ec;
  *error = 0;
  const fs::path from(source), to(destination);
  fs::create_directories(to, ec);
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from, ec);
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else {
      // copy_file without an overwrite option fails on an existing target, so that is removed
      // first.
      fs::remove(target, ec);
      fs::copy_file(it->path(), target, ec);
    }
    if (ec) {
      *error = ec.value();
      return false;
    }
  }
  // Also catches an error from opening or advancing the iterator, which ends the loop without
  // passing the check inside it.
  if (ec) *error = ec.value();
  return !ec;
}

// Leaves the file path in ctx.strings[9] and the header in ctx.strings[1]. The read order, header,
// width, height, must match WriteDlgDims.
bool QuoPlugin::ReadDlgDims(const char* name, int* width, int* height) {
  CreateIniFilePath(name, ctx.strings[9]);
  auto in = ctx.strings[9][0] ? quo::LineReader::open(ctx.strings[9]) : std::nullopt;
  if (!in) return false;
  if (const auto header = in->text()) quoCopyText(ctx.strings[1], 255, *header);
  // Sizes are clamped where the window applies them; here only a number that is missing or not
  // one keeps the caller's value.
  *width = in->value(INT_MIN, INT_MAX, *width);
  *height = in->value(INT_MIN, INT_MAX, *height);
  return true;
}

bool QuoPlugin::WriteDlgDims(const char* header, std::initializer_list<int> more) {
  char path[kQuoStrLen];
  CreateIniFilePath(GetDlgIniFileName(), path);
  if (!path[0]) return false;
  quo::LineWriter w;
  w.text(header ? header : "").value(getDialogWidth()).value(getDialogHeight());
  // Extra values follow the height, so ReadDlgDims, which stops there, still reads the file.
  for (int v : more) w.value(v);
  return w.commit(path);
}

// False means the path did not fit or the file did not open; an empty file or one cut short by the
// array still gives true.
bool QuoPlugin::ReadIconFile(const char* name, int array) {
  char path[kQuoStrLen];
  if (!quoJoin(path, sizeof path, rsrcFolder, "icons/", name)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // Byte x goes to cell x; once a cell does not exist no later one does, so the rest of a file
  // larger than the array is not read.
  int64_t x = 0;
  for (int ch; x < INT_MAX && (ch = std::fgetc(f)) != EOF; ++x)
    if (!putArray(array, static_cast<int>(x), 0, 0, ch)) break;
  std::fclose(f);
  return true;
}
