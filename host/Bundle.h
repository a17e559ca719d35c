// Loading a plug-in bundle: NAME.plugin/Contents/Linux/NAME.so exporting PluginMain.
#pragma once

#include "QuoSDK.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quo::host {

// The folder that holds the bundles of a build: plugins/ beside the executable's folder
// (<build>/bin/filterhost -> <build>/plugins).
std::filesystem::path pluginFolderFor(const std::filesystem::path& executable);

// A bundle given as a path (anything with a '/') or as a name ("Tenebrix" or
// "Tenebrix.plugin") looked up in pluginFolderFor(executable); a bare "X.plugin" folder in
// the working directory is taken when the plug-ins folder has none of that name.
std::filesystem::path resolveBundle(const std::string& nameOrPath,
                                    const std::filesystem::path& executable);

// The names (without .plugin) of the bundle folders in a folder, sorted; none when it cannot be read.
std::vector<std::string> bundleNames(const std::filesystem::path& folder);

// The library inside a bundle: Contents/Linux/<bundle name without .plugin>.so
std::filesystem::path bundleLibrary(const std::filesystem::path& bundle);

class Bundle {
 public:
  Bundle() = default;
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // False with error() set when the library cannot be loaded or lacks PluginMain.
  bool load(const std::filesystem::path& bundle);
  void unload();
  PluginMainProc entry() const { return entry_; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  PluginMainProc entry_ = nullptr;
  std::string error_;
};

}  // namespace quo::host
