// A screen larger than Qt's offscreen default, so that the dialog's sizes are not clamped.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
const bool kScreen = [] {
  const std::filesystem::path dir = QUO_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const std::filesystem::path cfg = dir / "offscreen-screen.json";
  // Tests run in parallel processes: each writes its own copy and renames it into place whole.
  const std::filesystem::path tmp = dir / ("offscreen-screen.json." + std::to_string(getpid()));
  std::ofstream(tmp) << R"({"screens":[{"name":"test","x":0,"y":0,"width":1600,"height":1000,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
  std::filesystem::rename(tmp, cfg);
  const std::string platform = "offscreen:configfile=" + cfg.string();
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  return true;
}();
}  // namespace

// Fontconfig keeps a cache for the life of the process; it is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
