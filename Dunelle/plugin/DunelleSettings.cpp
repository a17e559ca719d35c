/*
 * Writes Settings as plain lines and reads them back, and works out which zoom divisor follows
 * from a pop-up value or a step. Writer and reader share one fixed order of lines, so both must
 * change together. The zoom functions keep no state: the caller passes the current divisor and
 * gets the next one with its pop-up value and button states.
 */
#include "DunelleSettings.h"

#include <algorithm>

#include "QuoLineFile.h"

namespace dunelle {

std::string settingsText(const Settings& s) {
  quo::LineWriter w;
  w.text(kHeader).value(s.method);
  for (int v : s.source) w.value(v);
  for (int v : s.target) w.value(v);
  w.value(s.zoomFlag);
  // Short lists are padded with 0, which keeps the line count fixed: 1 header, 1 method, 6 colour
  // values, 1 flag, 120 controls and 1 path make 130.
  for (int i = 0; i < kValues; ++i) w.value(i < static_cast<int>(s.values.size()) ? s.values[i] : 0);
  w.text(s.ownDefaults);
  return w.contents();
}

bool writeSettingsFile(const std::string& path, const Settings& s) {
  return quo::writeFileAtomically(path, settingsText(s));
}

std::optional<Settings> readSettingsFile(const std::string& path) {
  auto r = quo::LineReader::open(path);
  if (!r) return std::nullopt;
  Settings s;
  const std::string header = r->text().value_or("");
  s.oldFormat = header.compare(0, sizeof kHeader - 1, kHeader) != 0;
  s.method = r->value();
  if (s.method == 0) s.method = 5;
  for (int& v : s.source) v = r->value() & 255;
  for (int& v : s.target) v = r->value() & 255;
  s.zoomFlag = r->value();
  while (!r->atEnd() && static_cast<int>(s.values.size()) < kValues) {
    int v = r->value();
    if (s.oldFormat && s.values.size() == 28) v = v == 0 ? 1 : 0;
    s.values.push_back(v);
  }
  if (auto line = r->text()) {
    s.hasOwnDefaults = true;
    // An over-long line still sets hasOwnDefaults but leaves the path empty.
    if (line->size() < kPathMax) s.ownDefaults = *line;
  }
  return s;
}

bool keptOnPresetLoad(int n) {
  static constexpr int kept[] = {28, 27, 87, 29, 11, 34, 17, 93, 89, 25, 12, 79};
  return std::find(std::begin(kept), std::end(kept), n) != std::end(kept);
}

int zoomFlag(int zoom, int imageWidth, int imageHeight, int X, int Y) {
  const int fit = std::clamp(X > Y ? imageWidth / 522 : imageHeight / 489, 1, 16);
  return zoom > fit ? 1 : 0;
}

namespace {

constexpr int kFit = -888;

// Pop-up value of a divisor 1..12, 14 or 16.
int itemOf(int z) { return z == 16 ? 13 : z == 14 ? 12 : z - 1; }

ZoomStep at(int z) { return {z, itemOf(z), z < 16, z > 1}; }

}  // namespace

ZoomStep zoomFromItem(int item) {
  if (item == 15) return {kFit, 15, true, true};
  item = std::clamp(item, 0, 13);
  // Divisors 13 and 15 are skipped, so item 12 gives 12 + 1 + 1 = 14 and item 13 gives 13 + 1 + 1
  // + 1 = 16.
  const int z = item + 1 + (item > 11 ? 1 : 0) + (item == 13 ? 1 : 0);
  return at(z);
}

ZoomStep zoomOut(int divisor, bool shift, bool control) {
  if (control) return at(16);
  if (shift) return {kFit, 15, true, true};
  int z = divisor + 1;
  if (z == 13 || z == 15) ++z;
  // Fit comes in as -888; the resulting -887 is raised to 1 here.
  z = std::max(z, 1);
  return at(std::min(z, 16));
}

ZoomStep zoomIn(int divisor, bool shift, bool control) {
  if (shift || control) return at(1);
  int z = divisor - 1;
  if (z == 13 || z == 15) --z;
  z = std::max(z, 1);
  if (z >= 17) z = 16;
  return at(z);
}

}  // namespace dunelle
