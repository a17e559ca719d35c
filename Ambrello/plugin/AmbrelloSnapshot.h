// The filter's whole adjustable state as 662 integers (controls 0..309, a slot mark, the seven
// curves, the selective values, the hue borders, the cross offsets); the settings file of three
// such snapshots, the dialog-state file, and one-step undo.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "AmbrelloPresets.h"

namespace ambrello {

constexpr int kSnapshotSize = 662;
constexpr int kSlots = 3;
constexpr int kSnapshotMark = 310;
using Snapshot = std::array<int, kSnapshotSize>;  // all 0: an empty slot

Snapshot takeSnapshot(const int* v, const WorkingState& ws);
// The snapshot's controls (never 124, 129, 141; with full false not 39 and 136 either, so a slot
// switch keeps the split view) and working state; values limited to their controls, curves and
// hue borders repaired. False (nothing changed) for an empty snapshot.
bool applySnapshot(const Snapshot& s, PresetTarget t, bool full);

struct SettingsFile {
  int slot = 0;
  Snapshot slots[kSlots] = {};
};
// "Ambrello1.0", 3, the current slot, then each slot: 310 values, per curve its count and
// points, 45 selective values, 63 hue borders, 12 cross offsets.
std::string settingsText(const SettingsFile& f);
bool saveSettings(const std::string& path, const SettingsFile& f);
// None for a missing, cut or damaged file (counts outside 0..16, values that are no numbers).
std::optional<SettingsFile> openSettings(const std::string& path);

struct DialogState {
  int width = 1024, height = 768;
  int tool = 0;
  std::string ownDefaults;  // "" for none ("None" in the file)
  int listTop = -1;
  int values[90] = {};      // controls 310..399
  int groupStates[22] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
std::string dialogStateText(const DialogState& d);
bool saveDialogSettings(const std::string& path, const DialogState& d);
std::optional<DialogState> openDialogSettings(const std::string& path);

// One level of undo: `current` the state shown, `previous` the state before the last change.
class UndoPair {
public:
  void init(const Snapshot& now) { previous_ = current_ = now, canUndo_ = canRedo_ = false; }
  // After every preview render: the shown state becomes the undo state.
  void store(const Snapshot& now);
  // Swaps the pair and returns the state to apply; the next store is skipped.
  const Snapshot& undo();
  const Snapshot& redo();
  bool canUndo() const { return canUndo_; }
  bool canRedo() const { return canRedo_; }

private:
  Snapshot previous_{}, current_{};
  bool canUndo_ = false, canRedo_ = false, skipNext_ = false;
};

}  // namespace ambrello
