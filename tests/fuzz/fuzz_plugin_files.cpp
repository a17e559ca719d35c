// The framework's own small files, read by a plug-in object with no dialog: the dialog-size file,
// the silent-mode ("cloak") file and the ".raw" icon pictures under Resources/icons.
#include "FuzzInput.h"
#include "QuoPlugin.h"

#include <cstring>
#include <filesystem>

namespace {

const QuoConfig kConfig = {"Fuzzfilter", "com.example.Fuzzfilter", 256, false, "FZ", nullptr, 0, nullptr};

class FileReader : public QuoPlugin {
 public:
  FileReader() : QuoPlugin(kConfig) {
    const std::string folder = quo::fuzz::scratchFolder() + "/";
    std::filesystem::create_directories(folder + "icons");
    std::snprintf(iniFolder, sizeof iniFolder, "%s", folder.c_str());
    std::snprintf(rsrcFolder, sizeof rsrcFolder, "%s", folder.c_str());
  }
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 256; }
  void ProcessKeyPressed(int) override {}
  void CreateCtls() override {}
  const char* GetDlgIniFileName() override { return "FZdialog"; }
  bool DontAddTrackingArea(int) override { return false; }
  int DoUI() override { return 0; }

  void readAll(const uint8_t* data, size_t size, bool shift) {
    int width = 800, height = 600;
    if (ReadDlgDims(GetDlgIniFileName(), &width, &height) && !std::memchr(ctx.strings[1], 0, 256))
      __builtin_trap();
    shiftAtStart = shift;
    IsCloakMode();
    // As the icon pages read them: one cell a byte; what the file lacks stays 0 and what does
    // not fit is dropped.
    constexpr int kCells = 12288;
    allocArray(7, kCells, 1, 1, 1);
    fillArray(7, 0);
    if (!ReadIconFile("fuzz.raw", 7)) __builtin_trap();
    for (int x = 0; x < kCells; ++x)
      if (getArray(7, x, 0, 0) != (size_t(x) < size ? data[x] : 0)) __builtin_trap();
    freeArray(7);
  }
};

void place(const uint8_t* data, size_t size, const std::string& name) {
  std::filesystem::rename(quo::fuzz::asFile(data, size, ".tmp"), quo::fuzz::scratchFolder() + "/" + name);
}

}  // namespace

QuoPlugin* AllocatePlugin() { return nullptr; }
void About() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FileReader reader;
  place(data, size, "FZdialog.ini");
  place(data, size, "cloak.ini");
  place(data, size, "icons/fuzz.raw");
  reader.readAll(data, size, size % 2 == 1);
  return 0;
}
