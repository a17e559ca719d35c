/*
 * Answers two lookups for the icon pages: which Text2 entry labels a tile, and which colour the
 * tile is tinted with. Both are pure functions over constant tables, so they share no state and
 * can be called in any order. The label lookup takes a running index over the whole label table,
 * while the tint lookup takes a page value and a tile position. The tables follow the tile order
 * of their pages, so a moved tile has to move here too.
 */
#include "GRPages.h"

namespace grisolde {
namespace {

// Copies v into all three colour bytes, so v must stay within 0 to 255: 192 gives 0xC0C0C0.
constexpr uint32_t grey(int v) { return uint32_t(v) * 0x010101u; }
constexpr uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Tints of the pages that list them tile by tile (row-major, four columns).
constexpr uint32_t kFilters[12] = {rgb(255, 0, 0),   rgb(255, 196, 0), rgb(255, 255, 0), rgb(192, 255, 0),
                                   rgb(0, 255, 0),   rgb(0, 255, 192), rgb(0, 255, 255), rgb(0, 192, 255),
                                   rgb(0, 0, 255),   rgb(192, 0, 255), rgb(255, 0, 255), rgb(255, 0, 192)};
constexpr uint32_t kSelective[12] = {grey(212),        grey(192),       grey(212),       grey(192),
                                     rgb(255, 0, 0),   rgb(255, 128, 0), rgb(255, 255, 0), rgb(0, 255, 0),
                                     rgb(0, 255, 255), rgb(0, 0, 255),   rgb(255, 0, 255), grey(192)};
constexpr int kND[12] = {224, 192, 128, 192, 224, 192, 128, 128, 128, 224, 192, 128};
constexpr int kDiffusion[12] = {200, 176, 152, 128, 228, 205, 183, 161, 171, 199, 227, 255};
constexpr int kDevelopment[16] = {160, 176, 192, 208, 208, 192, 176, 160, 144, 180, 144, 216, 144, 192, 135, 255};
constexpr int kLab[8] = {160, 196, 138, 192, 192, 212, 228, 160};
constexpr int kPaper[6] = {213, 196, 179, 162, 145, 128};
constexpr uint32_t kTone[20] = {
    rgb(191, 190, 178), rgb(191, 182, 168), rgb(191, 162, 120), rgb(191, 182, 187), rgb(120, 172, 191),
    rgb(191, 189, 182), rgb(191, 154, 120), rgb(143, 190, 191), rgb(191, 173, 153), rgb(179, 191, 178),
    rgb(191, 181, 172), rgb(191, 185, 159), rgb(191, 182, 191), rgb(191, 166, 143), rgb(191, 171, 143),
    rgb(191, 160, 143), rgb(191, 129, 120), rgb(178, 191, 190), rgb(191, 187, 182), rgb(191, 159, 159)};
constexpr uint32_t kSplitColor[16] = {
    rgb(229, 80, 80),   rgb(217, 159, 141), rgb(217, 159, 108), rgb(214, 184, 87),  rgb(196, 217, 184), rgb(141, 204, 217),
    rgb(141, 159, 217), rgb(213, 163, 217), rgb(217, 159, 108), rgb(217, 168, 54),  rgb(87, 142, 217),  rgb(217, 67, 170),
    rgb(179, 204, 102), rgb(217, 108, 195), rgb(212, 195, 53),  rgb(167, 61, 242)};

}  // namespace

int iconLabelEntry(int k) {
  static constexpr int kSplit[8] = {95, 337, 96, 338, 339, 97, 98, 99};
  static constexpr int kSelectiveEntries[12] = {100, 101, 102, 103, 1, 2, 3, 5, 7, 9, 11, 104};
  // The B/W Filters page is labelled as the Convert menu is: Text2 1 to 12.
  if (k < 12) return k + 1;
  if (k < 94) return k + 1;  // 12..93 -> 13..94
  // These eight entries are not consecutive, hence the table: 94 gives 95, but 95 gives 337.
  if (k < 102) return kSplit[k - 94];
  if (k < 114) return kSelectiveEntries[k - 102];
  if (k < 148) return k - 9;  // 114..147 -> 105..138
  return -1;
}

uint32_t tileTint(int page, int c, int r) {
  // This index assumes four columns, which is why the three-column pages 11, 18 and 19 compute
  // from r and c themselves.
  const int i = 4 * r + c;
  switch (page) {
  case 6: return kFilters[i % 12];
  case 7: return grey(kND[i % 12]);
  case 8: return grey(kDiffusion[i % 12]);
  case 9: return grey(kDevelopment[i % 16]);
  case 10: case 15: return grey(kLab[i % 8]);
  case 11: return grey(kPaper[(3 * r + c) % 6]);
  case 12: return kTone[i % 20];
  // White frames get full white, black ones a 192 grey: 12 to 14 are the white ovals and 18 the
  // white vignette.
  case 13: return grey(i <= 5 || i == 12 || i == 13 || i == 14 || i == 18 ? 255 : 192);
  case 16: return kSelective[i % 12];
  case 17: return kSplitColor[i % 16];
  case 18: return grey(128 + 32 * r + 10 * c);
  case 19: return grey(128 + 10 * r + 32 * c);
  default: return grey(255);
  }
}

}  // namespace grisolde
