/*
 * Turns the settings record into a flat run of integers, one to a file line, and back, and builds
 * the record a fresh dialog starts from. recordValues fixes the order: controls, two mask sets,
 * the selected range, selective values, hue borders. writeRecordFile puts the header before that
 * run; readRecordFile collects the numbers present, and applyRecordFile clamps and copies them
 * section by section. The line constants repeat the writer's order, so both must change together
 * or values land in the wrong fields.
 */
#include "GRSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "GRControls.h"
#include "QuoLineFile.h"

namespace grisolde {
namespace {

// Line numbers (1-based) of the sections.
constexpr int kFirstMask = 258, kSelected = 270, kFirstSelective = 271, kFirstBorder = 316;

// The controls whose values the mask parameters are, per set.
constexpr int kMaskSetCtl[2][kMaskParams] = {{11, 12, 13, 14, 28, 15}, {62, 63, 65, 9, 28, 15}};

bool takenInPartialLoad(int n) {
  switch (n) {
  case 38: case 39: case 47: case 86: case 130: case 136: case 202: case 204: case 206: case 212: case 214: case 229:
    return false;
  default: return true;
  }
}

}  // namespace

void recordValues(const Record& rec, int out[kRecordLines - 1]) {
  int* p = out;
  for (int n = 0; n < kControls; ++n) *p++ = rec.ctl[n];
  for (const auto& set : rec.maskSets)
    for (int v : set) *p++ = v;
  *p++ = rec.selectedRange;
  for (const auto& range : rec.selective)
    for (int v : range) *p++ = v;
  for (const auto& range : rec.hueBorders)
    for (int v : range) *p++ = v;
}

bool writeRecordFile(const std::string& path, const Record& rec) {
  int values[kRecordLines - 1];
  recordValues(rec, values);
  quo::LineWriter w;
  w.text(kHeader);
  for (int v : values) w.value(v);
  return w.commit(path);
}

std::optional<RecordFile> readRecordFile(const std::string& path) {
  auto in = quo::LineReader::open(path);
  if (!in) return std::nullopt;
  RecordFile out;
  in->text();  // the header is not examined
  while (out.count < kRecordLines - 1 && !in->atEnd()) out.values[out.count++] = in->value();
  return out;
}

bool isFullLoad(std::string_view path, bool previousSettings) {
  return path.size() >= 4 && path.substr(path.size() - 4) == ".ini" && !previousSettings;
}

Applied applyRecordFile(Record& rec, const RecordFile& file, const LoadRules& rules) {
  Applied done;
  auto line = [&](int ln) { return file.values[ln - 2]; };
  auto has = [&](int ln) { return file.count >= ln - 1; };
  if (has(2)) {
    const int mode = clampToControl(kMode, line(2));
    done.modeChanged = mode != rec[kMode];
    rec[kMode] = mode;
  }
  for (int n = 1; n < kControls && has(n + 2); ++n) {
    // Control 0 was taken above so that its change can be reported. The controls skipped here keep
    // their values on full loads too, while takenInPartialLoad counts for partial ones alone.
    if (n >= 240 || (n >= 150 && n <= 158) || n == 129) continue;
    if (n == 101 && rules.loadingGRP) continue;
    if (rules.partial && !takenInPartialLoad(n)) continue;
    const int v = clampToControl(n, line(n + 2));
    // A partial load leaves an equal value alone, so joinChanged is raised only by a real change;
    // a full load copies the value without raising the flag.
    if (n == kJoinContrast && rules.partial) {
      if (v == rec[n]) continue;
      done.joinChanged = true;
    }
    rec[n] = v;
  }
  if (has(kMaskSetsEnd)) {
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < kMaskParams; ++k)
        rec.maskSets[s][k] = clampToControl(kMaskSetCtl[s][k], line(kFirstMask + s * kMaskParams + k));
    done.masks = true;
  }
  if (has(kRecordLines)) {
    rec.selectedRange = std::clamp(line(kSelected), 0, kRanges - 1);
    for (int i = 0; i < kRanges; ++i)
      for (int k = 0; k < kRangeValues; ++k) {
        // Slot 4 of a range runs from 0 to 100, the other slots from -100 to 100; a stored -30 in
        // slot 4 becomes 0.
        const int v = line(kFirstSelective + i * kRangeValues + k);
        rec.selective[i][k] = k == 4 ? std::clamp(v, 0, 100) : std::clamp(v, -100, 100);
      }
    for (int i = 0; i < kRanges; ++i)
      for (int k = 0; k < kRangeBorders; ++k)
        rec.hueBorders[i][k] = std::clamp(line(kFirstBorder + i * kRangeBorders + k), 0, 255);
    done.ranges = true;
  }
  return done;
}

std::string loggedSettingsName(std::string_view title, long clockCount) {
  if (title.empty()) return std::to_string(clockCount);
  std::string name(title);
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

void initialMaskSets(Record& rec) {
  constexpr int kSets[2][kMaskParams] = {{128, 40, 0, 0, 0, 0}, {125, 40, 40, 0, 0, 0}};
  std::memcpy(rec.maskSets, kSets, sizeof kSets);
}

void defaultHueRanges(Record& rec) {
  constexpr int kBorders[kRanges][kRangeBorders] = {
      {223, 244, 11, 32}, {11, 21, 42, 53},   {32, 43, 64, 74},   {53, 74, 96, 117},  {96, 117, 138, 159},
      {138, 159, 181, 202}, {181, 202, 223, 244}, {251, 7, 29, 40}, {16, 27, 49, 60}};
  std::memcpy(rec.hueBorders, kBorders, sizeof kBorders);
}

Record initialRecord() {
  Record rec;
  for (int n = 0; n < kControls; ++n) rec[n] = initialValue(n);
  initialMaskSets(rec);
  defaultHueRanges(rec);
  return rec;
}

}  // namespace grisolde
