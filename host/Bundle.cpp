/*
 * Finds plug-in bundles on disk and holds one loaded library at a time. resolveBundle picks a
 * folder without promising that it exists; Bundle::load then checks the folder, gets the library
 * path from bundleLibrary, opens it and looks up the entry point. The entry pointer leads into the
 * loaded library, so it must not be called after unload, another load or the Bundle's destruction.
 * Failures come back as false or an empty list, with load's reason kept in error_.
 */
#include "Bundle.h"

#include <algorithm>
#include <dlfcn.h>

namespace fs = std::filesystem;

namespace quo::host {

fs::path pluginFolderFor(const fs::path& executable) {
  fs::path exe = fs::absolute(executable).lexically_normal();
  // The path is made absolute first so that a relative one such as "filterhost" still has two
  // parents to strip.
  return exe.parent_path().parent_path() / "plugins";
}

fs::path resolveBundle(const std::string& nameOrPath, const fs::path& executable) {
  fs::path given(nameOrPath);
  if (nameOrPath.find('/') != std::string::npos) return given;
  std::string name = nameOrPath;
  if (given.extension() != ".plugin") name += ".plugin";
  fs::path installed = pluginFolderFor(executable) / name;
  // A bare NAME.plugin folder in the working directory counts when the build has none.
  std::error_code ec;
  if (!fs::exists(installed, ec) && given.extension() == ".plugin" && fs::is_directory(given, ec))
    return given;
  return installed;
}

std::vector<std::string> bundleNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".plugin" && it->is_directory(ec)) names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path bundleLibrary(const fs::path& bundle) {
  fs::path b = bundle;
  if (!b.has_filename()) b = b.parent_path();  // "X.plugin/"
  return b / "Contents" / "Linux" / (b.stem().string() + ".so");
}

Bundle::~Bundle() { unload(); }

bool Bundle::load(const fs::path& bundle) {
  unload();
  std::error_code ec;
  if (!fs::is_directory(bundle, ec)) {
    error_ = "no plug-in bundle at " + bundle.string();
    return false;
  }
  fs::path lib = bundleLibrary(bundle);
  handle_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = "cannot load " + lib.string() + ": " + (why ? why : "unknown error");
    return false;
  }
  entry_ = reinterpret_cast<PluginMainProc>(dlsym(handle_, QUO_PLUGIN_MAIN_SYMBOL));
  if (!entry_) {
    error_ = lib.string() + " does not export " QUO_PLUGIN_MAIN_SYMBOL;
    // unload leaves error_ alone, so the message set just before survives.
    unload();
    return false;
  }
  error_.clear();
  return true;
}

void Bundle::unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  entry_ = nullptr;
}

}  // namespace quo::host
