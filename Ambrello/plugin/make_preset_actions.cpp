// ambrello_preset_actions PRESET OUTPUT: writes the actions file that renders a built-in preset
// (given by its English name or its row number) without the dialog.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AmbrelloActions.h"
#include "AmbrelloPresetNames.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ambrello_preset_actions PRESET OUTPUT\n");
    return 2;
  }
  int row = ambrello::presetRowOf(argv[1]);
  if (row < 0) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (end && *end == 0 && n >= 0 && n < ambrello::kPresetRows) row = int(n);
  }
  if (row < 0) {
    std::fprintf(stderr, "ambrello_preset_actions: no built-in preset \"%s\"\n", argv[1]);
    return 2;
  }
  const std::string json = ambrello::actionsJson(ambrello::presetActions(row));
  // Written beside the target and renamed, so a failed write leaves no cut file.
  const std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), argv[2]) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "ambrello_preset_actions: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
