// Snapshots, the settings and dialog-state files, undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "AmbrelloControls.h"
#include "AmbrelloSnapshot.h"
#include "AmbrelloState.h"

using namespace ambrello;
namespace fs = std::filesystem;

namespace {

using State = AmbrelloState;

// Counts newline characters, so a last line without one would not be counted.
int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// The process id in the name keeps test processes running at the same time from overwriting each
// other's file.
fs::path tempFile(const char* name) {
  return fs::temp_directory_path() / ("am_snap_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(Snapshots, LayoutAndRoundTrip) {
  State a;
  a.v[20] = 77, a.v[39] = 2, a.v[141] = 1;
  a.ws.cpCount[6] = 3;
  a.ws.cp[6][1][0] = 50, a.ws.cp[6][1][1] = 60, a.ws.cp[6][2][0] = a.ws.cp[6][2][1] = 159;
  a.ws.selective[8][3] = -20;
  a.ws.crossX[5] = 13, a.ws.crossY[5] = -14;
  const Snapshot s = takeSnapshot(a.v, a.ws);
  EXPECT_EQ(s[20], 77);
  EXPECT_EQ(s[310], -1);
  // A curve takes 33 entries, its count and then 16 input/output pairs, so curve 6 starts at 509
  // and its point 1 at 512.
  EXPECT_EQ(s[311 + 33 * 6], 3);
  EXPECT_EQ(s[312 + 33 * 6 + 2], 50);
  EXPECT_EQ(s[542 + 5 * 8 + 3], -20);
  EXPECT_EQ(s[587], 225);
  // The cross offsets alternate x and y, so entry 5 sits at 660 and 661.
  EXPECT_EQ(s[650 + 10], 13);
  EXPECT_EQ(s[651 + 10], -14);
  State b;
  ASSERT_TRUE(applySnapshot(s, b.target(), false));
  EXPECT_EQ(b.v[20], 77);
  EXPECT_EQ(b.v[39], 0);   // a slot switch keeps the split view
  EXPECT_EQ(b.v[141], 0);  // and the current slot
  // Compares every byte, but a field missing from the snapshot shows up only if the test moved it
  // off its default.
  EXPECT_EQ(std::memcmp(&a.ws, &b.ws, sizeof a.ws), 0);
  applySnapshot(s, b.target(), true);
  EXPECT_EQ(b.v[39], 2);
  EXPECT_FALSE(applySnapshot(Snapshot{}, b.target(), true));
}

TEST(SettingsFile, ThreeSlotsWithDefaultCurvesTake1398LinesAndReadBack) {
  State a, b;
  b.v[45] = 150, b.ws.cpCount[1] = 3, b.ws.cp[1][1][0] = 70, b.ws.cp[1][1][1] = 99, b.ws.cp[1][2][0] = b.ws.cp[1][2][1] = 159;
  SettingsFile f;
  f.slot = 2;
  f.slots[0] = f.slots[2] = takeSnapshot(a.v, a.ws);
  f.slots[1] = takeSnapshot(a.v, a.ws);
  EXPECT_EQ(lines(settingsText(f)), 1398);
  f.slots[1] = takeSnapshot(b.v, b.ws);
  // Only points in use are written: the third point of curve 1 adds its input and output, two
  // lines.
  EXPECT_EQ(lines(settingsText(f)), 1400);
  const fs::path p = tempFile("Ambrello.ini");
  ASSERT_TRUE(saveSettings(p.string(), f));
  const auto back = openSettings(p.string());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->slot, 2);
  // Whole snapshots must match, so the curve entries past each count, which the file leaves out,
  // have to come back equal too.
  for (int s = 0; s < kSlots; ++s) EXPECT_EQ(back->slots[s], f.slots[s]) << s;
  // Cut, or with a point count no writer makes: refused.
  const std::string text = settingsText(f);
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read back.
  std::ofstream(p) << text.substr(0, text.size() / 3);
  EXPECT_FALSE(openSettings(p.string()).has_value());
  std::string bad = text;
  // Turns the count of the first default two-point curve into 99, far above the 16 pairs a curve
  // has room for.
  bad.replace(bad.find("\n2\n0\n0\n159\n159\n"), 3, "\n99\n");
  std::ofstream(p) << bad;
  EXPECT_FALSE(openSettings(p.string()).has_value());
  fs::remove(p);
}

TEST(DialogStateFile, Has126LinesAndReadsBack) {
  DialogState d;
  d.width = 1200, d.height = 900, d.tool = 3, d.ownDefaults = "/x/own.amp", d.listTop = 7;
  // The values start at control 310, so 313 is entry 3.
  d.values[313 - 310] = 289;
  d.groupStates[4] = 0;
  // Any nonzero state counts as on: the 7 comes back as 1.
  d.groupStates[5] = 7;
  const std::string text = dialogStateText(d);
  EXPECT_EQ(lines(text), 126);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("Ambrello1.0\n1200\n900\n0\n0\n3\n/x/own.amp\n7\n", 0), 0u);
  const fs::path p = tempFile("AMdialog.ini");
  ASSERT_TRUE(saveDialogSettings(p.string(), d));
  const auto back = openDialogSettings(p.string());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->tool, 3);
  EXPECT_EQ(back->ownDefaults, "/x/own.amp");
  EXPECT_EQ(back->values[3], 289);
  EXPECT_EQ(back->groupStates[4], 0);
  EXPECT_EQ(back->groupStates[5], 1);
  // Cut, or with an own-defaults path too long for its slot.
  std::ofstream(p) << text.substr(0, text.size() / 2);
  EXPECT_FALSE(openDialogSettings(p.string()).has_value());
  DialogState longPath = d;
  // 605 characters: the file still opens, only the path comes back empty.
  longPath.ownDefaults = "/" + std::string(600, 'x') + ".amp";
  ASSERT_TRUE(saveDialogSettings(p.string(), longPath));
  ASSERT_TRUE(openDialogSettings(p.string()).has_value());
  EXPECT_EQ(openDialogSettings(p.string())->ownDefaults, "");
  DialogState none;
  EXPECT_EQ(dialogStateText(none).rfind("Ambrello1.0\n1024\n768\n0\n0\n0\nNone\n-1\n", 0), 0u);
  fs::remove(p);
}

TEST(Undo, OneLevelWithRedo) {
  Snapshot a{}, b{}, c{};
  a[1] = 1, b[1] = 2, c[1] = 3;
  UndoPair u;
  u.init(a);
  EXPECT_FALSE(u.canUndo());
  u.store(b);
  EXPECT_TRUE(u.canUndo());
  EXPECT_EQ(u.undo()[1], 1);
  EXPECT_TRUE(u.canRedo());
  u.store(a);  // the render after the undo is not stored
  EXPECT_EQ(u.redo()[1], 2);
  u.store(b);  // skipped again
  // A real change again: the pair now holds b and c, and a is out of reach.
  u.store(c);
  EXPECT_EQ(u.undo()[1], 2);
  EXPECT_FALSE(u.canUndo());
}
