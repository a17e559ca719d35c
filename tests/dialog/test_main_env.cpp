// A screen larger than Qt's offscreen default, so that the dialog's sizes are not clamped.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
const bool kScreen = [] {
  // One file per test process, outside the shared output folder, so that no other test's
  // clean-up can take it away before Qt reads it.
  static const std::filesystem::path cfg =
      std::filesystem::temp_directory_path() / ("quo-offscreen-screen-" + std::to_string(getpid()) + ".json");
  std::ofstream(cfg) << R"({"screens":[{"name":"test","x":0,"y":0,"width":1600,"height":1000,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
  static const pid_t owner = getpid();
  std::atexit([] {
    if (getpid() == owner) std::filesystem::remove(cfg);  // not from a death test's child
  });
  const std::string platform = "offscreen:configfile=" + cfg.string();
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  return true;
}();
}  // namespace

// Fontconfig keeps a cache for the life of the process; it is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
