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

struct ListEntry {
  int group;          // category
  bool isGroup;       // a group title row
  std::string text;   // title "%s (%d)" or the preset's name
  int thumbnail;      // preset number: built-in 0..618, own 619 + i
  int cell;           // cell index the list reports
};
// The list for the category pop-up's value v (0 all, else the category it names), with the own
// presets' names; group titles only when all categories are shown.
std::vector<ListEntry> presetListEntries(int v, const std::vector<std::string>& ownNames);
// Category of the pop-up value v: -1 for all.
int comboGroup(int v);

// The thumbnail of built-in preset `row`: its settings applied to neutral ones and rendered over
// the framed base's picture (the frame kept).
Rgb presetThumbnail(const Rgb& framedBase, int row, int imageScale);

}  // namespace ambrello
