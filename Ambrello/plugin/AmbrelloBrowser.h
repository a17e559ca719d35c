// The preset browser's data: thumbnail sizes, the shadow frame, the test-pattern bases, the
// list entries with their cell indices, and the thumbnail of a preset rendered by the kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambrello {

// Side of a thumbnail with its frame for size setting 0..4 (253, 124, 80, 59, 46); -1 otherwise.
int thumbSizeFor(int setting);

// An RGB picture, 3 bytes a pixel.
struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * 3]; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 3]; }
};

// The picture (w - 4 by h - 4) framed: a light line round it, a two-step shadow right and below.
Rgb dropShadow(const Rgb& picture);
// Test-pattern bases: 0 grey, 1 checkerboard, 2 ramp, 3 hue field, 4 film strip; w by h pixels.
Rgb testPattern(int kind, int w, int h);

// Texts of the preset tables in a language (0 English, otherwise German), UTF-8.
const char* presetName(int row, int lang);
const char* presetCategoryName(int k, int lang);
const char* gradColourName(int c, int lang);
const char* effectGroupName(int g, int lang);
// The category pop-up's (349) items: `showAll`, then the 22 categories with separators before
// categories 0, 3 and 15.
std::string presetComboItems(int lang, const std::string& showAll);

struct ListEntry {
  int group;          // category
  bool isGroup;       // a group title row
  std::string text;   // title "%s (%d)" or the preset's name
  int thumbnail;      // preset number: built-in 0..618, own 619 + i
  int cell;           // cell index the list reports
};
// The list for the category pop-up's value v (0 all, else the category it names), with the own
// presets' names; group titles only when all categories are shown. Texts in language `lang`.
std::vector<ListEntry> presetListEntries(int v, const std::vector<std::string>& ownNames, int lang = 0);
// Category of the pop-up value v: -1 for all.
int comboGroup(int v);

// The test-pattern base in use from preset p on, in a rendering that had `current` before it
// (rendering starts with grey, 0): film strip, grey, checkerboard, ramp or hue field by category.
int patternBaseAt(int p, int current);

// The thumbnail of built-in preset `row`: its settings applied to neutral ones and rendered over
// the framed base's picture (the frame kept), the context's scale `imageScale` so that
// size-dependent effects match the image. On test patterns (`patterns`) the colour grads and the
// neutral filters are rendered at half density. A row without effect groups gives the base.
Rgb presetThumbnail(const Rgb& framedBase, int row, int imageScale, bool patterns = false);
// The thumbnail of an own preset file; a file that is refused gives the base (false).
bool ownPresetThumbnail(const Rgb& framedBase, const std::string& path, int imageScale, Rgb* out);

}  // namespace ambrello
