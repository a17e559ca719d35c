/*
 * Converts between the control values plus working state and preset text, and decides which effect
 * groups are worth storing. Saving flows from the group flags through the text builder to an
 * atomic write. Loading, for presets and curve files alike, parses into copies and touches the
 * target only after the last check has passed. Writer and reader share the block layout, so a
 * change to one needs the same change in the other.
 */
#include "AmbrelloFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "AmbrelloControls.h"
#include "QuoLineFile.h"

namespace ambrello {
namespace {

// Looks at the first two points only: with points in ascending order, one added between the ends
// takes index 1 and the test fails.
bool curveIsIdentity(const WorkingState& ws, int k) {
  return ws.cp[k][0][0] == 0 && ws.cp[k][0][1] == 0 && ws.cp[k][1][0] == kCurveMax && ws.cp[k][1][1] == kCurveMax;
}

// The target is passed by value but holds pointers, so the write reaches the caller's array.
void applyValue(PresetTarget t, int n, int value) { t.v[n] = clampToControl(n, value); }

// The result is false in every case, so callers can return it directly; a null error pointer just
// drops the message.
bool fail(std::string* error, const std::string& path, const char* why) {
  if (error) *error = "The preset file " + path + " cannot be read: " + why + ".";
  return false;
}

bool openCurves(const std::string& path, bool combine, PresetTarget t, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, path, "it cannot be opened");
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first four bytes are skipped unchecked. The numbers after them are 16-bit with the high
  // byte first: bytes 1 and 2 give 258.
  size_t at = 4;
  auto u16 = [&](int& out) {
    if (at + 2 > b.size()) return false;
    out = (b[at] << 8) | b[at + 1];
    at += 2;
    return true;
  };
  WorkingState ws = *t.ws;
  static const int kTargets[4] = {0, 3, 4, 5};
  for (int curve : kTargets) {
    int p = 0;
    // The upper bound keeps the loop below inside the curve's point array.
    if (!u16(p) || p < 2 || p > kMaxPoints) return fail(error, path, "its curves are cut or hold too many points");
    for (int k = 0; k < p; ++k) {
      int output = 0, input = 0;
      // The file holds each point's output before its input, while cp holds the input at index 0.
      // Inputs and outputs of 255 or more become kCurveMax.
      if (!u16(output) || !u16(input)) return fail(error, path, "its curves are cut");
      ws.cp[curve][k][0] = std::min(input, 255) * kCurveMax / 255;
      ws.cp[curve][k][1] = std::min(output, 255) * kCurveMax / 255;
    }
    ws.cpCount[curve] = p;
    repairCurve(ws.cp[curve], ws.cpCount[curve]);
  }
  // The reset waits until all four curves have parsed, so a cut file changes nothing. Only these
  // four curves are copied back, because ws was taken before the reset and assigning it whole
  // would undo the reset.
  if (!combine) resetToDefaults(t);
  for (int curve : kTargets) {
    t.ws->cpCount[curve] = ws.cpCount[curve];
    std::memcpy(t.ws->cp[curve], ws.cp[curve], sizeof ws.cp[curve]);
  }
  return true;
}

}  // namespace

int activatePresetSettings(const int* v, const WorkingState& ws, GroupFlags& f) {
  f = GroupFlags{};
  for (int g = 0; g <= 6; ++g) {
    const auto& c = effectGroup(g).ctls;
    const bool moved = v[c[1]] || v[c[2]] || v[c[3]] || v[c[4]];
    // Controls 1 to 4 of the group or a bent curve count as use, but only while the group's first
    // control is above -100.
    f.on[g] = v[c[0]] > -100 && (moved || !curveIsIdentity(ws, g));
  }
  // One non-zero range is enough to mark a selective group.
  for (int g = 7; g <= 10; ++g)
    for (int r = 0; r < kRanges; ++r) f.on[g] |= ws.selective[r][g - 7] != 0;
  f.on[11] = v[132] || v[34];
  f.on[12] = v[54] != 0;
  f.on[13] = v[24] || v[42] || v[286] || v[56];
  f.on[14] = v[50] != 0;
  f.on[16] = v[77] != 0;
  f.on[17] = v[184] || v[185];
  f.on[18] = v[30] != 0;
  f.on[19] = v[121] != 0;
  f.on[20] = v[28] != 0;
  f.on[21] = v[21] != 0;
  f.on[22] = v[70] != 0;
  f.on[23] = v[110] != 0;
  f.on[25] = v[1] != 0;
  f.on[26] = v[101] || v[203] || v[204] || v[205] || v[241];
  return f.count();
}

std::string presetFileText(const int* v, const WorkingState& ws, const GroupFlags& flags) {
  quo::LineWriter w;
  w.text(kPresetHeader).value(flags.count());
  for (int g = 0; g < kEffectGroups; ++g) {
    if (!flags.on[g]) continue;
    const auto& c = effectGroup(g).ctls;
    w.text(effectGroup(g).id);
    if (g >= 7 && g <= 10) {
      // The size is 9 values for each range plus the two controls at the end: 9 * 9 + 2 = 83 with
      // nine ranges. Index 4 and the borders are shared by groups 7 to 10, so each of these blocks
      // repeats them.
      w.value(83);
      for (int r = 0; r < kRanges; ++r) w.value(ws.selective[r][g - 7]);
      for (int r = 0; r < kRanges; ++r) w.value(ws.selective[r][4]);
      for (int r = 0; r < kRanges; ++r)
        for (int k = 0; k < 7; ++k) w.value(ws.borders[r][k]);
      w.value(v[97]).value(v[40]);
      continue;
    }
    const int points = g <= 6 ? ws.cpCount[g] : 0;
    // The reader gets the point count back from this size: 5 controls and 3 points give 11, and
    // (11 - 5) / 2 = 3.
    w.value(int(c.size()) + 2 * points);
    for (int n : c) w.value(v[n]);
    for (int k = 0; k < points; ++k) w.value(ws.cp[g][k][0]).value(ws.cp[g][k][1]);
  }
  return w.contents();
}

bool savePreset(const std::string& path, const int* v, const WorkingState& ws, const GroupFlags& flags) {
  return quo::writeFileAtomically(path, presetFileText(v, ws, flags));
}

bool openPreset(const std::string& path, bool combine, PresetTarget t, std::string* error) {
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".acv") == 0) return openCurves(path, combine, t, error);
  auto file = quo::LineReader::open(path);
  if (!file) return fail(error, path, "it is missing, empty or cut");
  file->text();  // header, not checked
  const int groups = file->value(0, kEffectGroups, -1);
  if (!file->report().clean()) return fail(error, path, "its group count is damaged");
  // Read into copies; the target changes only when the whole file is good.
  int v[kControlCount];
  std::memcpy(v, t.v, sizeof v);
  WorkingState ws = *t.ws;
  // Without combine the copies are reset, not the target, so a later failure still leaves the
  // target alone.
  if (!combine) resetToDefaults({v, &ws});
  const PresetTarget copy{v, &ws};
  for (int b = 0; b < groups; ++b) {
    const auto key = file->text();
    if (!key) return fail(error, path, "a group block is missing");
    int g = -1;
    // A block is named either by its id, starting with g, or by a plain group number. The end
    // check refuses trailing characters, as in "12x".
    if (!key->empty() && (*key)[0] == 'g') {
      for (int i = 0; i < kEffectGroups; ++i)
        if (*key == effectGroup(i).id) g = i;
    } else {
      char* end = nullptr;
      const long n = std::strtol(key->c_str(), &end, 10);
      if (end && *end == 0 && !key->empty() && n >= 0 && n < kEffectGroups) g = int(n);
    }
    if (g < 0) return fail(error, path, "it names an unknown effect group");
    const auto& c = effectGroup(g).ctls;
    const int count = int(c.size());
    const size_t before = file->report().missing.size() + file->report().unreadable.size();
    const int n = file->value(0, 10000, -1);
    if (g >= 7 && g <= 10) {
      // A block of 81 lacks the last two values, and controls 97 and 40 then keep what the copy
      // holds.
      if (n != 81 && n != 83) return fail(error, path, "a selective block has the wrong size");
      for (int r = 0; r < kRanges; ++r) ws.selective[r][g - 7] = file->value(-128, 128, 0);
      for (int r = 0; r < kRanges; ++r) ws.selective[r][4] = file->value(0, 100, 50);
      for (int r = 0; r < kRanges; ++r)
        for (int k = 0; k < 7; ++k) ws.borders[r][k] = file->value(-255, 255, 0);
      if (n == 83) applyValue(copy, 97, file->value()), applyValue(copy, 40, file->value());
      // The Select page's sliders of the ranges show the values.
      const int colours = count - 2;
      // Slider 7 shows range 8, so range 7 has no slider in this loop; the group's last two
      // controls are left out.
      for (int j = 0; j < colours; ++j) applyValue(copy, c[size_t(j)], ws.selective[j == 7 ? 8 : j][g - 7]);
    } else {
      // The n < count test comes first so that the difference is never negative. Curve groups may
      // add whole point pairs up to kMaxPoints; with none, the copy's curve stays.
      if (n < count || (g <= 6 ? (n - count) % 2 != 0 || (n - count) / 2 > kMaxPoints : n != count))
        return fail(error, path, "a group block has the wrong size");
      for (int j = 0; j < count; ++j) applyValue(copy, c[size_t(j)], file->value());
      if (g <= 6 && n > count) {
        ws.cpCount[g] = (n - count) / 2;
        for (int k = 0; k < ws.cpCount[g]; ++k) ws.cp[g][k][0] = file->value(), ws.cp[g][k][1] = file->value();
      }
    }
    if (file->report().missing.size() + file->report().unreadable.size() != before)
      return fail(error, path, "it is cut or holds a value that is no number");
  }
  // Curve points were read without limits, so the repair must come before the copies reach the
  // target. Nothing after this can fail.
  repairWorkingState(ws);
  std::memcpy(t.v, v, sizeof v);
  *t.ws = ws;
  return true;
}

std::string presetFileName(const std::string& name) {
  std::string out;
  // The unsigned type keeps bytes above 127 from counting as control characters. "Cool/Warm Grad"
  // becomes "Cool_Warm Grad".
  for (unsigned char ch : name) out += (ch == '/' || ch == 0 || ch < 32) ? '_' : char(ch);
  if (out.empty() || out == "." || out == "..") out = "Preset";
  if (out.size() > 200) out.resize(200);
  return out;
}

std::string loggedSettingsPath(const std::string& logFolder, const std::string& title) {
  // Both slash kinds end a folder: "shots/a.tif" with folder "logs" gives "logs/a.tif.amp". A
  // title ending in a slash leaves an empty name, which becomes "Preset".
  const size_t slash = title.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? title : title.substr(slash + 1);
  std::string folder = logFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + presetFileName(last) + ".amp";
}

}  // namespace ambrello
