// Ambrello's settings file ("Ambrello.ini": three snapshots, each applied as a slot switch and
// as a full load) and its dialog-state file ("AMdialog.ini").
#include "AmbrelloCheck.h"
#include "AmbrelloSnapshot.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = quo::fuzz::asFile(data, size, ".ini");
  if (const auto file = ambrello::openSettings(path)) {
    if (file->slot < 0 || file->slot >= ambrello::kSlots) __builtin_trap();
    for (const ambrello::Snapshot& slot : file->slots)
      for (bool full : {false, true}) {
        quo::fuzz::AmbrelloState state;
        ambrello::applySnapshot(slot, state.target(), full);
        quo::fuzz::checkAmbrello(state);
      }
  }
  if (const auto d = ambrello::openDialogSettings(path)) {
    if (d->width < 100 || d->width > 30000 || d->height < 100 || d->height > 30000 || d->tool < 0 || d->tool > 4)
      __builtin_trap();
    for (int i = 0; i < 90; ++i)
      if (ambrello::clampToControl(310 + i, d->values[i]) != d->values[i]) __builtin_trap();
  }
  return 0;
}
