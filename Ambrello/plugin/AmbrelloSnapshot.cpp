/*
 * Moves the filter's state between three forms: the live controls with their WorkingState, a flat
 * integer array, and a text file with one value per line. takeSnapshot and applySnapshot mirror
 * each other through shared block offsets, while writeSnapshot and openSettings must walk the
 * blocks in the same order, since the file names none of its values. The two open functions read
 * everything first and judge the reader's report at the end, so a bad file yields no partial
 * result. UndoPair keeps two whole snapshots and swaps them.
 */
#include "AmbrelloSnapshot.h"

#include <algorithm>

#include "AmbrelloControls.h"
#include "QuoLineFile.h"

namespace ambrello {
namespace {

// A curve takes 33 places, its count and then 16 input/output pairs: curve 0 starts at 311, curve
// 6 at 509, and 509 + 33 = 542 is where the selective values begin.
constexpr int curveAt(int c) { return 311 + 33 * c; }
// These follow from the block sizes: 542 + 9 * 5 = 587, 587 + 9 * 7 = 650, and 650 + 12 = 662, the
// snapshot's size. Resizing one block moves those after it.
constexpr int kSelectiveAt = 542, kBordersAt = 587, kCrossAt = 650;

void writeSnapshot(quo::LineWriter& w, const Snapshot& s) {
  for (int i = 0; i < kScriptedControls; ++i) w.value(s[size_t(i)]);
  for (int c = 0; c < kCurves; ++c) {
    // The limited count is both written and used for the loop, so the file's count always matches
    // the points after it. Unused points and the slot mark are not written.
    const int n = std::clamp(s[size_t(curveAt(c))], 0, kMaxPoints);
    w.value(n);
    for (int k = 0; k < 2 * n; ++k) w.value(s[size_t(curveAt(c) + 1 + k)]);
  }
  for (int i = kSelectiveAt; i < kSnapshotSize; ++i) w.value(s[size_t(i)]);
}

}  // namespace

Snapshot takeSnapshot(const int* v, const WorkingState& ws) {
  Snapshot s{};
  for (int i = 0; i < kScriptedControls; ++i) s[size_t(i)] = v[i];
  // Any value but 0 tells a taken snapshot from an empty, zero-filled slot.
  s[kSnapshotMark] = -1;
  for (int c = 0; c < kCurves; ++c) {
    s[size_t(curveAt(c))] = ws.cpCount[c];
    for (int k = 0; k < ws.cpCount[c] && k < kMaxPoints; ++k)
      s[size_t(curveAt(c) + 1 + 2 * k)] = ws.cp[c][k][0], s[size_t(curveAt(c) + 2 + 2 * k)] = ws.cp[c][k][1];
  }
  for (int r = 0; r < kRanges; ++r) {
    for (int k = 0; k < 5; ++k) s[size_t(kSelectiveAt + 5 * r + k)] = ws.selective[r][k];
    for (int k = 0; k < 7; ++k) s[size_t(kBordersAt + 7 * r + k)] = ws.borders[r][k];
  }
  for (int t = 0; t < kCrossOffsets; ++t) s[size_t(kCrossAt + 2 * t)] = ws.crossX[t], s[size_t(kCrossAt + 2 * t + 1)] = ws.crossY[t];
  return s;
}

bool applySnapshot(const Snapshot& s, PresetTarget t, bool full) {
  if (s[kSnapshotMark] == 0) return false;
  for (int i = 0; i < kScriptedControls; ++i) {
    if (i == 124 || i == 129 || i == 141) continue;
    if (!full && (i == 39 || i == 136)) continue;
    t.v[i] = clampToControl(i, s[size_t(i)]);
  }
  WorkingState& ws = *t.ws;
  for (int c = 0; c < kCurves; ++c) {
    ws.cpCount[c] = std::clamp(s[size_t(curveAt(c))], 0, kMaxPoints);
    // All pairs are copied, not just the counted ones, so no points of the former state stay
    // behind the new count.
    for (int k = 0; k < kMaxPoints; ++k)
      ws.cp[c][k][0] = s[size_t(curveAt(c) + 1 + 2 * k)], ws.cp[c][k][1] = s[size_t(curveAt(c) + 2 + 2 * k)];
  }
  for (int r = 0; r < kRanges; ++r) {
    for (int k = 0; k < 5; ++k) ws.selective[r][k] = s[size_t(kSelectiveAt + 5 * r + k)];
    for (int k = 0; k < 7; ++k) ws.borders[r][k] = s[size_t(kBordersAt + 7 * r + k)];
  }
  for (int k = 0; k < kCrossOffsets; ++k) ws.crossX[k] = s[size_t(kCrossAt + 2 * k)], ws.crossY[k] = s[size_t(kCrossAt + 2 * k + 1)];
  // Must come last: the curve points and borders above were copied without limits.
  repairWorkingState(ws);
  return true;
}

std::string settingsText(const SettingsFile& f) {
  quo::LineWriter w;
  w.text("Ambrello1.0").value(kSlots).value(f.slot);
  for (const Snapshot& s : f.slots) writeSnapshot(w, s);
  return w.contents();
}

bool saveSettings(const std::string& path, const SettingsFile& f) { return quo::writeFileAtomically(path, settingsText(f)); }

std::optional<SettingsFile> openSettings(const std::string& path) {
  auto r = quo::LineReader::open(path);
  if (!r) return std::nullopt;
  r->text();
  r->value();
  SettingsFile f;
  f.slot = r->value(0, kSlots - 1, 0);
  for (Snapshot& s : f.slots) {
    for (int i = 0; i < kScriptedControls; ++i) s[size_t(i)] = clampToControl(i, r->value());
    s[kSnapshotMark] = -1;
    for (int c = 0; c < kCurves; ++c) {
      // The accepted range is wider than kMaxPoints so that a count such as 17 reaches the next
      // test, which also keeps the point loop inside this curve's block.
      const int n = r->value(0, 10000, 0);
      if (n > kMaxPoints) return std::nullopt;  // a count no writer makes: a damaged file
      s[size_t(curveAt(c))] = n;
      for (int k = 0; k < 2 * n; ++k) s[size_t(curveAt(c) + 1 + k)] = r->value(0, kCurveMax, 0);
    }
    for (int i = kSelectiveAt; i < kSnapshotSize; ++i) s[size_t(i)] = r->value();
  }
  if (!r->report().missing.empty() || !r->report().unreadable.empty()) return std::nullopt;
  return f;
}

std::string dialogStateText(const DialogState& d) {
  quo::LineWriter w;
  w.text("Ambrello1.0").value(d.width).value(d.height).value(0).value(0).value(d.tool);
  w.text(d.ownDefaults.empty() ? "None" : d.ownDefaults).value(d.listTop);
  for (int i = 0; i < 5; ++i) w.value(0);
  for (int v : d.values) w.value(v);
  w.value(22);
  // States above 1 are saved as 1; 0 and negative ones go out unchanged.
  for (int g : d.groupStates) w.value(g >= 1 ? 1 : g);
  return w.contents();
}

bool saveDialogSettings(const std::string& path, const DialogState& d) {
  return quo::writeFileAtomically(path, dialogStateText(d));
}

std::optional<DialogState> openDialogSettings(const std::string& path) {
  auto r = quo::LineReader::open(path);
  if (!r) return std::nullopt;
  DialogState d;
  r->text();
  d.width = r->value(100, 30000, 1024);
  d.height = r->value(100, 30000, 768);
  r->value();
  r->value();
  d.tool = r->value(0, 4, 0);
  const auto own = r->text();
  // A path too long for its slot is not cut into another path: no own defaults.
  d.ownDefaults = own && *own != "None" && own->size() <= 511 ? *own : "";
  d.listTop = r->value(-1, 100000, -1);
  for (int i = 0; i < 5; ++i) r->value();
  for (int i = 0; i < 90; ++i) d.values[i] = clampToControl(310 + i, r->value());
  const int count = r->value(0, 10000, 22);
  // A file with fewer states leaves the rest at their default of 1; surplus ones are ignored,
  // which is harmless as they come last.
  for (int i = 0; i < std::min(count, 22); ++i) d.groupStates[i] = std::min(r->value(0, INT32_MAX, 1), 1);
  if (!r->report().missing.empty() || !r->report().unreadable.empty()) return std::nullopt;
  return d;
}

void UndoPair::store(const Snapshot& now) {
  // Applying an undone state causes a render, which calls this again. Without the skip that render
  // would count as a new change and wipe out redo.
  if (skipNext_) {
    skipNext_ = false;
    return;
  }
  previous_ = current_;
  current_ = now;
  canUndo_ = true, canRedo_ = false;
}

const Snapshot& UndoPair::undo() {
  skipNext_ = true;
  // With A previous and B current this returns A and keeps B for redo. It does not test canUndo
  // itself, and the returned reference changes with the next swap or store.
  std::swap(previous_, current_);
  canUndo_ = false, canRedo_ = true;
  return current_;
}

const Snapshot& UndoPair::redo() {
  skipNext_ = true;
  std::swap(previous_, current_);
  canUndo_ = true, canRedo_ = false;
  return current_;
}

}  // namespace ambrello
