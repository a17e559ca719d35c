// What the dialog's events compute, as plain functions: the hue-bar drag of a colour range's
// marks, the stored tolerance, the Presets page menu's bits, the Quick Edit placements and the
// page that shows an effect group.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace ambrello {

// Hue position of a pointer x on a hue bar w points wide (0..255 across the bar).
int huePosition(int x, int w);
// A drag on the hue bar from hue position oldx to p moves the range's four marks: the start
// pair when p is near the shifted inner start, the end pair when near the shifted inner end,
// else all four. Marks wrap around the circle and always stay in 0..255.
std::array<int, 4> dragHueMarks(const std::array<int, 4>& marks, int oldx, int p);

// Tolerance slider value (0..100) to the stored form: above 50 the upper half is compressed.
int storedTolerance(int t);

// The Presets page menu's value (control 313): source of the thumbnails, size step, labels.
struct PresetMenuBits {
  int source = 0;     // 0 image list 0, 1 image list 1, 2 names only
  int sizeStep = 0;   // 0..4
  bool labels = false;
};
PresetMenuBits decodePresetMenu(int value);
int encodePresetMenu(const PresetMenuBits& b);

// The main tab page and the list-bar settings (bar, page; the last one is clicked) that show
// the effect group at position k of the "Show" menu (groups 0..14, then 16..26 as k 15..25).
struct GroupPage {
  int tab = -1;
  std::vector<std::pair<int, int>> bars;
};
GroupPage groupPage(int k);
// The page a "More..." link of photo category k (0..11) opens; popup174 picks Neutral Filter's.
GroupPage photoCategoryPage(int k, int popup174);

// The page of an eyedropper target (1..7 curves, 9..12 Select pages, 14 Glow colour, 16..18
// mask boxes) and of a cross target (1 Grad, 2 ND-Grad, 3 Diffusion, 4 Vignette, 5 and 6 the
// linear and circular mask); maskMethod is the mask method the target needs, -1 for none.
struct TargetPage {
  GroupPage page;
  int maskMethod = -1;
};
TargetPage eyedropperPage(int target, bool controlsTonal);
TargetPage crossPage(int target);

// Quick Edit: where its controls go, relative to the preview's right edge R, top T and the
// tab view's inset I. y of 25 depends on the link box 27 and is computed by the caller.
struct QuickPlace {
  int n, dx, dy;  // x = R + I + dx, y = T + dy
};
inline constexpr QuickPlace kQuickPlaces[] = {
    {20, 85, -20}, {27, 2, -45}, {26, 85, -54}, {132, 85, -79}, {34, 85, -96}, {82, 85, -121}, {83, 85, -138},
};

}  // namespace ambrello
