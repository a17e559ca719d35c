/*
 * Builds the settings behind each built-in preset from its English name and lays them over a set
 * of control values. buildRow picks a look function by category, and that function reads words and
 * digits in the name and packs group numbers and values into a flat row of ints. table() builds
 * the rows once, and setPreset walks a row, clamps its values into the target's controls and
 * updates the curves and selective values of the working state. The order of control numbers in
 * kGroups ties the two halves together, because values are written and read back by position. The
 * same names also feed the pop-up texts and the German labels.
 */
#include "AmbrelloPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

#include "AmbrelloControls.h"

namespace ambrello {
namespace {

// The order inside a control list is a contract: value j of a row's block goes to the j-th control
// here, so inserting a number in the middle shifts the values the look functions pass. The group's
// index matters too. Groups 0 to 6 may carry curve points, and 7 to 10 mirror their sliders into
// the selective values. Group 15 has no controls, so a block for it would set nothing.
const EffectGroup kGroups[kEffectGroups] = {
    {"gGenTone", "Main - Tone", 5, {19, 20, 25, 26, 22, 38}},
    {"gGenColor", "Main - Color", 4, {44, 45, 46, 48, 79, 128}},
    {"gGenBicolor", "Main - Bicolor", 4, {43, 59, 80, 88, 130, 123, 131}},
    {"gGenRed", "Main - Red", 5, {245, 246, 247, 248, 250}},
    {"gGenGreen", "Main - Green", 5, {251, 252, 253, 254, 256}},
    {"gGenBlue", "Main - Blue", 5, {257, 258, 259, 260, 262}},
    {"gGenSaturation", "Main - Saturation", 4, {81, 82, 83, 133, 58, 269, 168}},
    {"gSelBrightness", "Select - Brightness", 7, {142, 143, 144, 145, 146, 147, 148, 149, 97, 40}},
    {"gSelContrast", "Select - Contrast", 7, {211, 212, 213, 214, 215, 216, 217, 218, 97, 40}},
    {"gSelHue", "Select - Hue", 6, {111, 112, 113, 114, 115, 116, 117, 97, 40}},
    {"gSelSaturation", "Select - Saturation", 7, {102, 103, 104, 105, 106, 107, 108, 109, 97, 40}},
    {"gFX1ColorWarmth", "FX1 - Color Warmth", 2, {132, 34}},
    {"gFX1SummerColor", "FX1 - Summer Color", 2, {54, 55}},
    {"gFX1Polarizer", "FX1 - Polarizer", 4, {24, 42, 286, 56}},
    {"gFX1FalseColor", "FX1 - Colorshift", 2, {270, 50, 51, 52, 53, 47, 291, 292, 293, 36}},
    {"gFX1ColorContrast", "", 3, {}},
    {"gFX1Grad", "FX1 - Grad", 5, {76, 125, 77, 263, 242, 231, 232, 78, 140, 167, 166, 135, 35, 137}},
    {"gFX1NDGrad", "FX1 - ND-Grad", 4, {227, 228, 184, 185, 229, 230, 186, 187, 188, 234}},
    {"gFX2Diffusion", "FX2 - Diffusion", 5, {30, 31, 3, 243, 244, 75, 280, 274, 275, 277, 276}},
    {"gFX2Glow", "FX2 - Glow", 6, {121, 122, 32, 33, 235, 120}},
    {"gFX2Vignette", "FX2 - Vignette", 6, {28, 93, 94, 95, 96, 119, 236}},
    {"gFX2Paper", "FX2 - Paper", 3, {21, 23, 41}},
    {"gFX2Grain", "FX2 - Grain", 3, {70, 71, 134, 72, 74, 73}},
    {"gFX2Frame", "FX2 - Frame", 7, {110, 66, 65, 69, 29, 68, 285, 283, 284, 264, 271, 272, 273, 281, 282, 279}},
    {"gSelBrush", "Mask - Brush", 5, {99, 37, 350, 345, 378, 346, 377, 347}},
    {"gSelMask", "Mask - Mask", 19, {1, 2, 78, 140, 167, 166, 4, 18, 15, 5, 7, 10, 159, 6, 9, 8, 85, 86, 87}},
    {"gSelFade", "Mask - Fade", 4, {101, 203, 204, 241, 205}},
};

// Red sits in the lowest byte, so rgb(1, 2, 3) is 0x030201. Nothing is masked: a component outside
// 0..255 would spill into its neighbours.
constexpr int rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int kGrey = 0x808080;

// --- authoring helpers -----------------------------------------------------------------

uint32_t hashOf(const char* s) {
  // This is 32-bit FNV-1a. The cast to uint8_t keeps bytes above 127 from being sign-extended, so
  // the hash does not depend on whether plain char is signed.
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ uint8_t(*s)) * 16777619u;
  return h;
}
// A value lo..hi picked by the name (and a salt), so rows of one look differ.
int pick(const char* name, int salt, int lo, int hi) {
  // The salt keeps several picks for one name apart. Both ends are included: lo -10 and hi 25 give
  // a modulus of 36 and results from -10 to 25. hi must not be below lo, since hi = lo - 1 would
  // divide by zero. The result is fixed for a given name, so renaming a preset changes its look.
  const uint32_t h = hashOf(name) ^ (uint32_t(salt) * 0x9E3779B9u);
  return lo + int((h >> 7) % uint32_t(hi - lo + 1));
}
// A case-sensitive substring test, not a word test: "Med" is also found in "Medium" and "Low" in
// "Lower". Many of the if chains below depend on their order for this reason.
bool has(const char* name, const char* word) { return std::strstr(name, word) != nullptr; }
// Reads the first run of digits and stops at the first other character, so "ND8" gives 8 and "1.4"
// gives 1. A name without digits gives 0, the same as a literal 0.
int digitsOf(const char* name) {
  for (const char* p = name; *p; ++p)
    if (*p >= '0' && *p <= '9') return std::atoi(p);
  return 0;
}

// A preset row under construction. w[0] counts the blocks, and each block is a group number, a
// value count and the values. warmth(r, 20, 5) on an empty Row leaves {1, 11, 2, 20, 5}.
struct Row {
  std::vector<int> w{0};
  // Values in the group's control order; fewer values leave the rest untouched.
  Row& add(int g, std::vector<int> values, std::vector<int> extra = {}) {
    // setPreset takes whatever lies beyond the group's control count as extra data. Short values
    // are therefore padded with kKeep to the full count first, or the extras would land in
    // controls.
    if (!extra.empty()) values.resize(kGroups[g].ctls.size(), kKeep);
    w.push_back(g);
    w.push_back(int(values.size() + extra.size()));
    w.insert(w.end(), values.begin(), values.end());
    w.insert(w.end(), extra.begin(), extra.end());
    ++w[0];
    return *this;
  }
};

// Tone: intensity, brightness, shadows, highlights, exposure, sat fix (and curve points).
Row& tone(Row& r, int bright, int shadows, int highlights, int exposure = 0, std::vector<int> curve = {}) {
  // curve holds x, y pairs on a 0..159 scale. As group 0 has six controls, the pairs start at the
  // seventh value of the block.
  return r.add(0, {0, bright, shadows, highlights, exposure, 0}, curve);
}
// The parameter order differs from the control order: colour comes second here but goes to the
// last control of group 1.
Row& colourCurve(Row& r, int amount, int colour, int shadows = 0, int highlights = 0) {
  return r.add(1, {0, amount, shadows, highlights, 0, colour});
}
// hi goes to control 123 and lo to control 131, the last two of group 2.
Row& bicolor(Row& r, int amount, int hi, int lo, int shadows = 0, int highlights = 0) {
  return r.add(2, {0, amount, shadows, highlights, 0, hi, lo});
}
Row& saturation(Row& r, int amount, int low = 0, int high = 0, int tonal = 0, int reference = 0) {
  return r.add(6, {0, amount, low, high, 0, tonal, reference});
}
Row& warmth(Row& r, int coolWarm, int greenMag = 0) { return r.add(11, {coolWarm, greenMag}); }
Row& grain(Row& r, int intensity, int size, int colour, int highlights = 0, int midtones = 0, int shadows = 0) {
  return r.add(22, {intensity, size, colour, highlights, midtones, shadows});
}
Row& vignette(Row& r, int intensity, int size, int density, int shape, int colour, int invert = 0) {
  return r.add(20, {intensity, size, density, shape, 0, colour, invert});
}
// c1, c2 and c3 fill the last three controls of group 16. Callers with a two-colour type pass
// kKeep for c2, so the middle colour stays as it was.
Row& grad(Row& r, int type, int intensity, int c1, int c2, int c3, int rotation = 0, int density = 255, int offset = 128) {
  return r.add(16, {type, 0, intensity, 0, 0, 0, 0, offset, density, 0, rotation, c1, c2, c3});
}
// Controls 47 and 36 get kKeep, so this look leaves them at the value they had before the row was
// applied.
Row& colourShift(Row& r, int method, int intensity, int hr, int hg, int hb, int sr = 0, int sg = 0, int sb = 0) {
  return r.add(14, {method, intensity, hr, hg, hb, kKeep, sr, sg, sb, kKeep});
}

// The first entry found in the name wins, so the two-word colours must stand before their parts:
// "Red Violet" would otherwise be caught by "Violet" or "Red". No match gives -1, which no packed
// colour can equal.
int namedColour(const char* n) {
  struct C {
    const char* word;
    int colour;
  };
  static const C kNamed[] = {
      {"Red Violet", rgb(200, 40, 120)}, {"Yellow Green", rgb(170, 220, 50)}, {"Skyblue", rgb(110, 180, 250)},
      {"Tobacco", rgb(150, 100, 50)},    {"Emerald", rgb(20, 170, 110)},      {"Magenta", rgb(220, 50, 200)},
      {"Orange", rgb(250, 140, 30)},     {"Yellow", rgb(245, 225, 40)},       {"Violet", rgb(140, 60, 220)},
      {"Purple", rgb(130, 50, 160)},     {"Mauve", rgb(190, 120, 200)},       {"Green", rgb(60, 190, 60)},
      {"Olive", rgb(120, 130, 40)},      {"Brown", rgb(140, 90, 50)},         {"Sepia", rgb(170, 120, 70)},
      {"Gold", rgb(230, 180, 50)},       {"Aqua", rgb(60, 220, 200)},         {"Teal", rgb(20, 140, 150)},
      {"Cyan", rgb(40, 210, 220)},       {"Blue", rgb(40, 80, 230)},          {"Pink", rgb(250, 140, 180)},
      {"Red", rgb(230, 40, 30)},
  };
  for (const C& c : kNamed)
    if (has(n, c.word)) return c.colour;
  return -1;
}
// The named colours of a name in the order they appear ("Blue-Green-Orange").
std::vector<int> coloursIn(const char* n) {
  // The name is cut at hyphens and spaces and each piece is looked up alone. "Blue-Green-Orange"
  // gives three colours, while "Red Violet" gives red and then violet, because the two-word
  // entries cannot match a single piece. Pieces without a colour word are dropped, so the result
  // may be empty.
  std::vector<std::pair<size_t, int>> found;
  std::string s(n);
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find_first_of("- ", start);
    if (end == std::string::npos) end = s.size();
    const std::string word = s.substr(start, end - start);
    const int c = word.empty() ? -1 : namedColour(word.c_str());
    if (c >= 0) found.push_back({start, c});
    // When the last piece has been taken, end equals the length, so start moves past it and the
    // loop ends.
    start = end + 1;
  }
  std::vector<int> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// --- the rows, category by category ------------------------------------------------------

std::vector<int> filmLook(const char* n, int i) {
  // The tests below are independent and add up, so a name with several of the words collects
  // several changes. The lines that assign warm instead of adding to it must follow the ones that
  // add, or their fixed value would be shifted.
  Row r;
  // A film's tone and colour from its maker, varied by the film's name.
  int warm = pick(n, 1, -10, 25), sat = pick(n, 2, -40, 90), contrast = pick(n, 3, 10, 45);
  int colour = rgb(255, 190, 120);
  if (has(n, "Agfa")) warm += 10, colour = rgb(255, 150, 110);
  if (has(n, "Fuji")) colour = rgb(140, 230, 160), warm -= 8, sat += 30;
  if (has(n, "Koda")) colour = rgb(255, 215, 110), warm += 12;
  if (has(n, "Polaroid") || has(n, "Impossible") || has(n, "Instax")) sat -= 70, contrast -= 25, colour = rgb(240, 210, 170);
  if (has(n, "Lomography")) sat += 60, contrast += 30, colour = rgb(250, 240, 120);
  if (has(n, "Redscale")) colour = rgb(255, 90, 30), warm = 80;
  if (has(n, "Tungsten")) warm = -70;
  if (has(n, "Velvia") || has(n, "Ultra") || has(n, "VS")) sat += 60;
  if (has(n, "Portra") || has(n, "Portrait") || has(n, "Reala") || has(n, "Astia")) sat -= 30, contrast -= 10;
  // Highlights follow at half the contrast plus 0 to 4 from the row's place in its category:
  // contrast 30 at i = 7 gives 15 + 2 = 17.
  tone(r, pick(n, 4, -40, 40), contrast, contrast / 2 + i % 5);
  colourCurve(r, pick(n, 5, 50, 160), colour);
  saturation(r, std::clamp(sat, -250, 250));
  // At exactly 0 the whole block is left out, so the second value of group 11 is not set either.
  if (warm) warmth(r, std::clamp(warm, -100, 100), pick(n, 6, -12, 12));
  return r.w;
}

std::vector<int> grainLook(const char* n, int i) {
  Row r;
  // The speed comes from the number in the name. "Strong" overrides it with 6400, and a name
  // without a number takes 200 to 500 in steps of 50, repeating after seven rows.
  int iso = digitsOf(n);
  if (has(n, "Strong")) iso = 6400;
  if (iso == 0) iso = 200 + 50 * (i % 7);
  // Each doubling of the speed above 100 counts as one stop. 400 gives 2 stops, intensity 74 and
  // size 14. The floor of 25 limits the result to -2 stops, where the clamps give intensity 10 and
  // size 1.
  const double stops = std::log2(std::max(25, iso) / 100.0);
  const int intensity = std::clamp(int(30 + 22 * stops), 10, 200);
  const int size = std::clamp(int(6 + 4 * stops), 1, 40);
  int colour = has(n, "BW") ? 0 : has(n, "Color Grain") ? 100 : pick(n, 7, 40, 90);
  if (has(n, "Polaroid")) colour = 20;
  grain(r, intensity, size, colour, pick(n, 8, -30, 30), pick(n, 9, -30, 30), pick(n, 10, -30, 30));
  return r.w;
}

std::vector<int> filterLook(const char* n, int i) {
  Row r;
  const int step = digitsOf(n);
  // Takes the third character after the bracket, the letter in a form like "(81A)". A name with a
  // bracket needs at least two characters after it, so that p[3] is no further than the
  // terminating zero. Without a bracket the letter is 0.
  const char letter = [&] {
    const char* p = std::strchr(n, '(');
    return p ? p[3] : 0;
  }();
  // The letters do not rise in alphabetical order: C is weakest, then B, A, D and E. Anything else
  // counts as 3, like A. So 80A gives -30 * 3 = -90, 82C gives -12, and 81A gives 8 * 3 + 4 = 28
  // with -6 beside it.
  const int strength = letter == 'A' ? 3 : letter == 'B' ? 2 : letter == 'C' ? 1 : letter == 'D' ? 4 : letter == 'E' ? 5 : 3;
  if (step == 80 || step == 82) {
    warmth(r, -(step == 80 ? 30 : 12) * strength, 0);  // blue conversion filters cool
  } else if (step == 81) {
    warmth(r, 8 * strength + 4, -2 * strength);  // light-balancing filters warm
  } else if (step == 85) {
    warmth(r, 40 + 15 * strength, 0);
    colourCurve(r, 30 + 10 * strength, rgb(255, 150, 60));
  } else if (has(n, "FLW") || has(n, "FLD")) {
    warmth(r, has(n, "FLW") ? 20 : 35, 45);  // fluorescent correction: magenta
  } else if (has(n, "Redhancer")) {
    // Ten values cover the whole control list of group 10: eight colour sliders, then controls 97
    // and 40. setValue also copies the eight into the selective values.
    r.add(10, {60, 20, 0, 0, 0, 0, 30, 0, 0, 0});
  } else if (has(n, "Sunset")) {
    grad(r, 2, 70 + 10 * (i % 3), rgb(250, 120, 40), kKeep, rgb(250, 200, 90));
  } else if (has(n, "Skylight")) {
    warmth(r, has(n, "1B") ? 14 : 8, -10);
  } else if (has(n, "Sunsoft")) {
    warmth(r, 25, -5);
    r.add(18, {30, 20, 50});
  } else if (has(n, "Champagne")) {
    colourCurve(r, 70, rgb(245, 220, 170));
    saturation(r, -40);
  } else {
    // Plain colour filters. namedColour returns -1 for an unknown name and max turns that into 0,
    // which is black. The amount runs through 110, 113, 116 and 119.
    colourCurve(r, 110 + 3 * (i % 4), std::max(0, namedColour(n)));
  }
  return r.w;
}

std::vector<int> neutralLook(const char* n, int i) {
  Row r;
  if (has(n, "Polarizer")) {
    const int s = has(n, "Light") ? 35 : has(n, "Medium") ? 65 : 100;
    // Integer division truncates towards zero: strength 35 gives 17 and -5, strength 100 gives 50
    // and -16.
    r.add(13, {s, s / 2, 0, -s / 6});
  } else if (has(n, "Refl")) {
    const int rot = has(n, "Left") ? 90 : has(n, "Right") ? -90 : 0;
    r.add(17, {0, 1, has(n, "Silver") ? 160 : 110, has(n, "Silver") ? 40 : 10, 0, 0, 128, 150, rot, 100});
  } else if (has(n, "Grad")) {
    // The search starts after the first two characters, so the name must be at least that long.
    // Digits in those two characters do not count.
    const int stops = digitsOf(n + 2);
    const int density = has(n, "Soft") ? 80 : has(n, "Hard") ? 250 : 150;
    // The strength grows with the number in the name: 2 gives -45 * 2 - 2 = -92, 4 gives -139 and
    // 8 gives -233. Without a number it is -45.
    r.add(17, {0, 0, -45 * std::max(1, stops / 2 + 1) - stops, 0, 0, 0, 128, density, 0, 100});
  } else {
    const int stops = digitsOf(n + 2);  // ND1 .. ND8: darker in steps
    // Each comparison adds one step of -20 to the exposure: 1 gives -20, 2 gives -40, 4 gives -60
    // and 8 gives -80.
    tone(r, 0, 0, 0, -20 * (1 + (stops > 1) + (stops > 2) + (stops > 4)));
  }
  (void)i;
  return r.w;
}

std::vector<int> diffusionLook(const char* n, int i) {
  Row r;
  // "Light" wins over a number. A number in a tilt name is a factor for the sizes below, not a
  // level, so it is kept out here and the level stays 1. Level 2 gives an amount of 65.
  const int level = has(n, "Light") ? 0 : digitsOf(n) > 0 && !has(n, "Tilt") ? digitsOf(n) : 1;
  const int amount = 25 + 20 * level;
  if (has(n, "Tilt")) {
    // A tilt name must contain a digit, since strpbrk returns null without one and atof needs a
    // string. atof is used because the factor may have decimals, and a factor of 2 gives 16 and
    // 120.
    const double f = std::atof(std::strpbrk(n, "0123456789"));
    r.add(18, {90, int(8 * f), 100, 0, 0, 2, 1, 128, int(60 * f), 0, 0});
    // Overwrites the last two values of the block just added, those of controls 277 and 276. This
    // works because the block ends the row; an add before it would change what the indexes hit.
    if (has(n, "Left")) r.w.back() = 0, r.w[r.w.size() - 2] = 90;
  } else if (has(n, "Soft Focus")) {
    r.add(18, {amount, 10 + 5 * level, 50, 0, 0});
  } else if (has(n, "Pastel")) {
    r.add(18, {amount, 20 + 5 * level, 80, 40 + 10 * level, -10});
  } else if (has(n, "Softspot")) {
    r.add(18, {amount + 10, 15 + 6 * level, 60, 0, 0, 3, 0, 128, 160, 0, 0});
  } else {
    r.add(18, {amount, 6 + 6 * level, 20, 0, 0});
  }
  (void)i;
  return r.w;
}

std::vector<int> developmentLook(const char* n, int i) {
  Row r;
  struct Dev {
    const char* name;
    int bright, shadows, highlights, exposure;
  };
  // An entry takes effect when it equals the preset's English name character for character, the
  // spelling "Hightlights" included.
  static const Dev kDev[] = {
      {"Low Key", -120, 30, 0, -20},   {"Extra Short", -60, -30, -30, -35}, {"Short", -30, -15, -15, -18},
      {"Extra Long", 60, 30, 30, 35},  {"Long", 30, 15, 15, 18},           {"High Key", 140, -30, 20, 20},
      {"Extra Soft", 0, -60, -60, 0},  {"Soft", 0, -30, -30, 0},           {"Normal", 10, 10, 10, 0},
      {"Special", 40, 35, -25, 0},     {"Extra Hard", 0, 70, 70, 0},       {"Hard", 0, 40, 40, 0},
      {"Darker", -160, 0, 0, 0},       {"Dark", -80, 0, 0, 0},             {"Brighter", 160, 0, 0, 0},
      {"Bright Shadows", 0, -50, 0, 0}, {"Bright Hightlights", 0, 0, 50, 0}, {"Bright", 80, 0, 0, 0},
      {"Very Low Contrast", 0, -80, -80, 0}, {"Low Contrast", 0, -40, -40, 0}, {"Medium Contrast", 0, 25, 25, 0},
      {"Very High Contrast", 0, 90, 90, 0},  {"High Contrast", 0, 55, 55, 0},  {"Dark Shadows", 0, 50, 0, 0},
      {"Dark Hightlights", 0, 0, -50, 0},
  };
  // A substring of equal length is the whole name, so both tests ask for equality. "Extra Short"
  // cannot be taken by "Short", and the order of the entries does not matter.
  for (const Dev& d : kDev)
    if (std::strcmp(n, d.name) == 0 || (has(n, d.name) && std::strlen(n) == std::strlen(d.name))) {
      tone(r, d.bright, d.shadows, d.highlights, d.exposure);
      return r.w;
    }
  // Names outside the table still differ from one another: brightness rises by 10 per row, so i =
  // 3 gives 30.
  tone(r, 10 * i, 0, 0);
  return r.w;
}

std::vector<int> labLook(const char* n, int i) {
  Row r;
  auto c = coloursIn(n);
  if (has(n, "Cross Color")) c = {rgb(250, 200, 80 + 40 * i), rgb(40, 90 + 30 * i, 200)};
  // At most one grey is added, so the name has to yield at least one colour for c[1] to exist.
  if (c.size() < 2) c.push_back(rgb(128, 128, 128));
  const int amount = has(n, "Soft") ? 40 : 120;
  // Brighter highlights take the first colour, darker shadows the second.
  bicolor(r, amount, c[0], c[1], 70 + pick(n, 11, 0, 20));
  return r.w;
}

std::vector<int> saturationLook(const char* n, int i) {
  Row r;
  const int tonal = has(n, "Tonal") ? 1 : 0;
  // "Lower" is tested before "Low" and "Higher" before "High", because the shorter word is part of
  // the longer one. The tonal flag reaches just the boosted, equalized and contrasting looks.
  if (has(n, "Lower")) saturation(r, -180);
  else if (has(n, "Low")) saturation(r, -90);
  else if (has(n, "Higher")) saturation(r, 200);
  else if (has(n, "High")) saturation(r, 100);
  else if (has(n, "Bleaching")) saturation(r, has(n, "Light") ? -60 : has(n, "Medium") ? -120 : -200, 0, 0, 0, 1), tone(r, 0, 20, 20);
  else if (has(n, "Boosted")) saturation(r, 60, -40, 20, tonal);
  else if (has(n, "Equalized")) saturation(r, 30, -60, -60, tonal);
  else if (has(n, "Contrasting")) saturation(r, 40, 50, 50, tonal);
  else saturation(r, 20 * i);
  return r.w;
}

std::vector<int> paperLook(const char* n, int i) {
  Row r;
  // "Super Glossy" has to be tested before "Glossy", which would match it too.
  if (has(n, "Matt")) r.add(21, {40, 0, 64});
  else if (has(n, "Satin")) r.add(21, {55, 20, 64});
  else if (has(n, "Super Glossy")) r.add(21, {100, 90, 100});
  else if (has(n, "Glossy")) r.add(21, {80, 55, 80});
  else if (has(n, "Old Paper")) {
    r.add(21, {50, 15, 64});
    // The number in the name sets the age: 2 gives a colour amount of 90 + 50 = 140 and a
    // saturation of -100 - 40 = -140.
    colourCurve(r, 90 + 25 * digitsOf(n), rgb(220, 190, 140));
    saturation(r, -100 - 20 * digitsOf(n));
  } else {
    // One step drives the three groups together: light gives paper 30, saturation -50 and contrast
    // 15, and the strongest gives 90, -150 and 45.
    const int s = has(n, "Light") ? 1 : has(n, "Med") ? 2 : 3;
    r.add(21, {30 * s, 30, 64});
    saturation(r, -50 * s);
    tone(r, 0, 15 * s, 15 * s);
  }
  (void)i;
  return r.w;
}

std::vector<int> vignetteLook(const char* n, int i) {
  Row r;
  const int colour = has(n, "White") ? rgb(255, 255, 255) : 0;
  // The "Wide Angle" test comes first because the general branch also looks for "Wide". The three
  // named looks ignore colour and pass 0.
  if (has(n, "Wide Angle")) vignette(r, has(n, "2") ? 55 : 35, 170, 200, -100, 0);
  else if (has(n, "Fisheye")) vignette(r, 100, 120, 40, 0, 0);
  else if (has(n, "Dark Corners")) vignette(r, has(n, "2") ? 85 : 60, 200, 120, 60, 0);
  else {
    const int density = has(n, "Wide") ? 230 : has(n, "Hard") ? 40 : has(n, "Medium") ? 120 : 200;
    const int size = has(n, "Wide") ? 210 : 150;
    vignette(r, 100, size, density, has(n, "Oval") ? -100 : 0, colour);
  }
  (void)i;
  return r.w;
}

std::vector<int> frameLook(const char* n, int i) {
  Row r;
  // The slash tells which colour leads. "White/Black" contains "White/" and starts with white,
  // while "Black/White" does not and starts with black. A name without "Black" is white.
  const bool white = !has(n, "Black") || has(n, "White/");
  const int c1 = white ? rgb(255, 255, 255) : 0, c2 = white ? 0 : rgb(255, 255, 255);
  // Intensity, Outside, Inside, Border, colour 1, colour 2, Border Only, Edge, Rectangular,
  // Outer, Middle, Inner edge, Size, Roundness, Softness, seed.
  int outside = 250, inside = 0, border = 0, edge = 0, outer = 0, middle = 0, inner = 0, round = 10, soft = 0;
  int borderOnly = 0, size = 160, intensity = 100;
  // These tests are not exclusive, and a later one overwrites what an earlier one set, so their
  // order is part of the look. A name with "Double" and "Border" first gets border 60 and outside
  // 0, then border 25 and inside 60, and keeps outside 0.
  if (has(n, "Line")) inside = 40, border = 15;
  if (has(n, "Border")) border = 60, outside = 0;
  if (has(n, "Transparent")) intensity = 55;
  if (has(n, "Thin")) outside = 90;
  if (has(n, "Double")) border = 25, inside = 60;
  if (has(n, "Thick")) border = 150;
  if (has(n, "Stamp")) edge = 2, outer = 60;
  if (has(n, "Crumpled") || has(n, "Rough")) edge = 6, outer = 70, middle = has(n, "/") ? 50 : 0;
  if (has(n, "Wavy")) edge = digitsOf(n) == 2 ? 2 : 1, outer = 50;
  if (has(n, "Petal")) edge = 3, outer = 60;
  if (has(n, "Triangle")) edge = 5, outer = 60;
  if (has(n, "Film")) edge = 1 + digitsOf(n) % 5, outer = 30, inside = 30 + 10 * digitsOf(n), border = 20;
  if (has(n, "Zebra")) edge = 2, middle = 70, size = 80, border = 60;
  if (has(n, "Checker")) edge = 1, middle = 70, size = 40, border = 60;
  // Rounded and soft corners come with an edge type (its edges at 0): the frame is then masked.
  if (has(n, "Round")) round = has(n, "Lined") ? 120 : 200, soft = -60, edge = 1;
  if (has(n, "Broken")) edge = 4, middle = 60, border = 40;
  if (has(n, "Elements")) edge = 5, outer = 40, middle = 40;
  if (has(n, "Soft")) round = 60, soft = 80, edge = 1;
  if (has(n, "Big Blocks")) edge = 1, outer = 80, size = 1000;
  if (has(n, "Crincle")) edge = 6, outer = 90, middle = 40;
  if (has(n, "Dotted")) edge = 3, middle = 80, size = 30, border = 50;
  if (has(n, "Border") && has(n, "Rough")) borderOnly = 1;
  // Sixteen values, one for each control of group 23. The last differs from row to row, so similar
  // frames get different seeds: i = 2 gives 174.
  r.add(23, {intensity, outside, inside, border, c1, c2, borderOnly, edge, 0, outer, middle, inner, size, round, soft,
             100 + 37 * i});
  return r.w;
}

std::vector<int> falseColourLook(const char* n, int i) {
  Row r;
  if (has(n, "Infra")) colourShift(r, 3, has(n, "2") ? 100 : 75, 0, 0, 0);
  else if (has(n, "TechniColor")) colourShift(r, 2, has(n, "2") ? 100 : 70, 0, 0, 0);
  else if (has(n, "Pale")) {
    auto c = coloursIn(n);
    // As in labLook, one colour is filled in at most, so the name must supply the first.
    if (c.size() < 2) c.push_back(rgb(160, 140, 120));
    bicolor(r, 100, c[0], c[1], 80);
    saturation(r, -140);
  } else {
    // The remaining names get a repeatable mix from the hash: method 0 or 1, and an intensity of
    // 40 to 94 that repeats after ten rows.
    colourShift(r, pick(n, 12, 0, 1), 40 + 6 * (i % 10), pick(n, 13, -60, 60), pick(n, 14, -60, 60), pick(n, 15, -60, 60),
                pick(n, 16, -20, 40), pick(n, 17, -20, 40), pick(n, 18, -20, 40));
  }
  return r.w;
}

std::vector<int> tripleGradLook(const char* n, int i) {
  Row r;
  // Three colours are needed and further ones are ignored. A missing one is the previous colour
  // with some bits flipped by XOR, which cannot carry from one component into the next. Red (230,
  // 40, 30) gives (206, 60, 34), and flipping that again gives the first red back, so a name with
  // just red runs red, variant, red.
  auto c = coloursIn(n);
  if (has(n, "Gold")) c.insert(c.begin(), rgb(230, 180, 50));
  if (has(n, "Sunset")) c = {rgb(250, 110, 40), rgb(250, 180, 80), rgb(130, 70, 150)};
  while (c.size() < 3) c.push_back(c.empty() ? rgb(128, 128, 128) : c.back() ^ rgb(40, 20, 60));
  const int intensity = has(n, "Dark") ? 100 : has(n, "Portrait") ? 50 : 70 + (i % 4) * 5;
  grad(r, 3, intensity, c[0], c[1], c[2], 0, has(n, "View") ? 180 : 255);
  if (has(n, "Dark")) tone(r, -60, 0, 0);
  return r.w;
}

std::vector<int> nightLook(const char* n, int i) {
  Row r;
  const int dark = has(n, "Dark") ? -200 : has(n, "Midnight") ? -150 : has(n, "Dawn") ? -40 : -90;
  tone(r, dark, 20, 0);
  // i starts at 1 here, as offset 0 of a category is its "None" row. The cool looks thus start at
  // -65 and go down by 5 per row.
  warmth(r, has(n, "Heat") ? 50 : has(n, "Dawn") ? 25 : -60 - 5 * i, has(n, "Blue") ? 20 : 0);
  saturation(r, -60 - 10 * i);
  return r.w;
}

std::vector<int> glowLook(const char* n, int i) {
  Row r;
  const int s = has(n, "Weak") || has(n, "Light") ? 1 : has(n, "Med") ? 2 : 3;
  if (has(n, "Spots")) r.add(19, {30 * s, 6 + 4 * s, 40 + 10 * s, 215, 20 * s, rgb(255, 255, 255)});
  else if (has(n, "White")) r.add(19, {25 * s + 10, 20 + 10 * s, 128, 255, 0, rgb(255, 255, 255)});
  else r.add(19, {25 * s + 10, 20 + 10 * s, 100, 0, 0, 0});
  (void)i;
  return r.w;
}

std::vector<int> maskLook(const char* n, int i) {
  Row r;
  // Method, Invert, (grad) Offset, Density, Elliptical, Rotation, colour Invert, Limit, colour,
  // saturation Invert, Limit, Tone, tone Type, Invert, Limit, Tone, Shadows, Midtones, Highlights.
  std::vector<int> v(19, kKeep);
  v[0] = 2;
  v[1] = 0, v[6] = 0, v[9] = 0, v[13] = 0;
  v[7] = 0, v[10] = 0, v[14] = 0, v[16] = v[17] = v[18] = 0, v[12] = 0;
  if (has(n, "Saturated")) v[10] = 40, v[11] = has(n, "Low") ? 20 : has(n, "Mid") ? 110 : 220;
  else if (has(n, "Tones")) v[14] = 50, v[15] = has(n, "Dark") ? 40 : has(n, "Middle") ? 128 : 215;
  else if (has(n, "Shadows")) v[12] = 1, v[16] = 255;
  else if (has(n, "Midtones")) v[12] = 1, v[17] = 255;
  else if (has(n, "Highlights")) v[12] = 1, v[18] = 255;
  else if (has(n, "Colors") || has(n, "Grays")) v[10] = 30, v[11] = 0, v[9] = has(n, "Colors") ? 1 : 0;
  else v[7] = 90, v[8] = std::max(0, namedColour(n));
  (void)i;
  r.add(25, v);
  return r.w;
}

// Looks built from several groups, keyed by words of the name; the index varies the strength.
std::vector<int> effectLook(const char* n, int i, bool vintage) {
  Row r;
  // Strength repeats after seven rows. The tests below form one chain in which the first hit wins:
  // "Cool/Warm" must come before "Cool" and "Warm", which are both part of it.
  const int k = i % 7;
  if (has(n, "Cross")) {
    bicolor(r, 120 + 8 * k, rgb(250, 240, 120), rgb(40, 90, 200));
    saturation(r, 40 + 10 * k);
    tone(r, 0, 30, 30);
  } else if (has(n, "Infra")) {
    colourShift(r, 3, 60 + 5 * k, 0, 0, 0);
    if (has(n, "Dreamy")) r.add(18, {50, 20, 60});
  } else if (has(n, "Technicolor")) {
    colourShift(r, 2, 50 + 10 * digitsOf(n), 0, 0, 0);
  } else if (has(n, "Cool/Warm") || has(n, "Grad")) {
    auto c = coloursIn(n);
    // A single colour found is thrown away too, so the gradient uses either two colours from the
    // name or this blue and orange pair.
    if (c.size() < 2) c = {rgb(70, 120, 230), rgb(250, 150, 50)};
    grad(r, 2, 60, c[0], kKeep, c[1]);
  } else if (has(n, "Polarizer")) {
    r.add(13, {70, 40, 0, -10});
  } else if (has(n, "Glow")) {
    r.add(19, {60, 30, 60, 255, 20, rgb(255, 250, 235)});
  } else if (has(n, "Tilt")) {
    r.add(18, {90, 25, 100, 0, 0, 2, 1, 128, 80, 0, 0});
  } else if (has(n, "Pinhole") || has(n, "Holga") || has(n, "Lomo") || has(n, "Toy")) {
    vignette(r, 90, 140, 100, 0, 0);
    saturation(r, has(n, "Lomo") ? 120 : -40);
    tone(r, 0, 40, 30);
  } else if (has(n, "Overexposure") || has(n, "High Key")) {
    tone(r, 120, -20, 20, 40);
  } else if (has(n, "Bleach")) {
    saturation(r, -150);
    tone(r, 0, 50, 50);
  } else if (has(n, "Thermal")) {
    colourShift(r, 1, 100, 100, -80, 60, 80, 80, 80);
  } else if (has(n, "Microfilm")) {
    saturation(r, -250);
    tone(r, 0, 80, 80);
    grain(r, 60, 6, 0);
  } else if (has(n, "Pop Art")) {
    saturation(r, 250);
    tone(r, 0, 90, 90);
  } else if (has(n, "Cool")) {
    warmth(r, -40 - 8 * k);
    tone(r, 0, 10, 0);
  } else if (has(n, "Warm") || has(n, "Tungsten") || has(n, "Dawn")) {
    warmth(r, has(n, "Tungsten") ? -80 : 40 + 8 * k, has(n, "Dawn") ? 20 : 0);
  } else {
    // A film or print look: a colour cast, a tone curve and saturation from the name.
    int c = namedColour(n);
    // A name without a colour word gets a hashed one, kept in the warm range by the three limits.
    if (c < 0) c = rgb(pick(n, 20, 150, 255), pick(n, 21, 110, 230), pick(n, 22, 60, 200));
    colourCurve(r, pick(n, 23, 60, 150), c);
    // The six extra numbers are three curve points: the dark end lifted by 0 to 30, the middle
    // moved by up to 12 either way, and the bright end lowered by up to 25.
    tone(r, pick(n, 24, -40, 50), pick(n, 25, -20, 50), pick(n, 26, -30, 40), 0,
         {0, pick(n, 27, 0, 30), 80, 80 + pick(n, 28, -12, 12), 159, 159 - pick(n, 29, 0, 25)});
    saturation(r, vintage ? -pick(n, 30, 40, 160) : pick(n, 31, -50, 120));
  }
  if (vintage) {
    // Age: faded blacks, grain, vignette.
    grain(r, 30 + 4 * k, 10, 30);
    // Those four kinds have already set their vignette above. A second block for the same group
    // would overwrite it, since setPreset applies blocks in order.
    if (!has(n, "Pinhole") && !has(n, "Holga") && !has(n, "Lomo") && !has(n, "Toy")) vignette(r, 40 + 5 * k, 180, 160, -100, 0);
  }
  return r.w;
}

std::vector<int> colourGradLook(int o) {
  Row r;
  // Row first + 2c - 1 is colour c "Up" (linear), first + 2c its "Out" (circular) variant.
  const int c = (o + 1) / 2;
  const bool up = o % 2 == 1;
  const int type = up ? 2 : 6;
  // The first eleven values come from the shape table and the three colours complete the fourteen
  // controls of group 16. Types 2 and 6 match what setPhotoModeGrad works out for shapes 0 and 4:
  // 0 + 2 and 5 + 1. Intensity is raised from the table's 33 to 70.
  std::vector<int> v(kGradValue[up ? 0 : 4], kGradValue[up ? 0 : 4] + 11);
  v[0] = type;
  v[2] = 70;
  v.push_back(kGradColour[c][0]);
  v.push_back(kKeep);
  v.push_back(kGradColour[c][1]);
  r.add(16, v);
  return r.w;
}

std::vector<int> buildRow(int row) {
  const char* n = kPresetNameEN[row];
  const int k = getPresetGroup(row);
  const int i = row - kPresetBound[k];
  // This must come before the switch, because the look functions count on i being at least 1. Row
  // 0 is alone in category 0 and ends here too, so the default branch is reached by category 21.
  if (i == 0) return {-1};  // "None": back to the defaults
  switch (k) {
    case 1: return effectLook(n, i, false);
    case 2: return effectLook(n, i, true);
    case 3: return filmLook(n, i);
    case 4: return grainLook(n, i);
    case 5: return filterLook(n, i);
    case 6: return colourGradLook(i);
    case 7: return neutralLook(n, i);
    case 8: return diffusionLook(n, i);
    case 9: return developmentLook(n, i);
    case 10: return labLook(n, i);
    case 11: return saturationLook(n, i);
    case 12: return paperLook(n, i);
    case 13: return vignetteLook(n, i);
    case 14: return frameLook(n, i);
    case 15: {
      Row r;
      const int s = has(n, "Cool") ? -60 : 60;
      warmth(r, s, has(n, "Green") ? 40 : has(n, "Purple") || has(n, "Red") ? -40 : has(n, "Yellow") ? 25 : 0);
      return r.w;
    }
    case 16: {
      Row r;
      r.add(12, {20 + 16 * i, has(n, "Indian") ? 90 : 30 + 10 * i});
      return r.w;
    }
    case 17: return falseColourLook(n, i);
    case 18: return tripleGradLook(n, i);
    case 19: return nightLook(n, i);
    case 20: return glowLook(n, i);
    default: return maskLook(n, i);
  }
}

// Built on the first call and kept for the life of the program, so references handed out by
// presetValue stay valid. C++ also makes the first initialisation of a local static thread-safe.
const std::vector<std::vector<int>>& table() {
  static const std::vector<std::vector<int>> rows = [] {
    std::vector<std::vector<int>> t(kPresetRows);
    for (int r = 0; r < kPresetRows; ++r) t[size_t(r)] = buildRow(r);
    return t;
  }();
  return rows;
}

void setValue(PresetTarget t, int g, int j, int value) {
  const int n = kGroups[g].ctls[size_t(j)];
  // The clamped value is what the selective table receives below, so slider and working state
  // agree.
  t.v[n] = clampToControl(n, value);
  if (g >= 7 && g <= 10) {
    // The Select page's per-colour sliders hold the selective values of their ranges.
    const int colours = int(kGroups[g].ctls.size()) - 2;
    // The eighth slider belongs to range 8, not 7, so j = 6 writes range 6 and j = 7 writes range
    // 8. The column is the group's distance from 7. The last two controls of the group, 97 and 40,
    // have no range and are skipped.
    if (j < colours) t.ws->selective[j == 7 ? 8 : j][g - 7] = t.v[n];
  }
}

}  // namespace

// The first row of each category, closed by the end of the last one. Category k covers
// kPresetBound[k] up to kPresetBound[k + 1] - 1, so row 60 is offset 2 of category 2. The numbers
// must rise and must be moved together with the name tables when rows are added.
const int kPresetBound[kPresetCategories + 1] = {0,   1,   58,  113, 182, 246, 287, 342, 366, 389, 415, 431,
                                                 445, 456, 478, 524, 531, 537, 565, 582, 590, 600, 619};

// Seven gradient shapes, each giving the first eleven controls of group 16. The first number is a
// base type, to which setPhotoModeGrad adds 1 or 2 for coloured grads. The last is the rotation.
const int kGradValue[7][11] = {
    {0, 0, 33, 0, 128, 0, 0, 128, 255, 0, 0},   {0, 1, 33, 0, 128, 0, 0, 128, 255, 0, 0},
    {0, 1, 33, 0, 128, 0, 0, 128, 255, 0, 90},  {0, 1, 33, 0, 128, 0, 0, 128, 255, 0, -90},
    {5, 0, 33, 0, 128, 0, 0, 128, 255, 0, 0},   {5, 1, 33, 0, 128, 0, 0, 128, 255, 0, 0},
    {1, 0, 33, 0, 128, 0, 64, 128, 144, 0, -90},
};

// The graduated-filter colours: a one-colour name has middle grey, which adds nothing, as its
// second colour, so every colour row is a two-colour grad.
const int kGradColour[28][2] = {
    {kGrey, kGrey}, {rgb(230, 40, 30), kGrey},
    {rgb(250, 140, 30), kGrey},   {rgb(245, 225, 40), kGrey},
    {rgb(60, 190, 60), kGrey},     {rgb(40, 210, 220), kGrey},
    {rgb(40, 80, 230), kGrey},     {rgb(220, 50, 200), kGrey},
    {rgb(150, 100, 50), kGrey},   {rgb(170, 120, 70), kGrey},
    {rgb(230, 180, 50), kGrey},   {rgb(170, 220, 50), kGrey},
    {rgb(20, 170, 110), kGrey},   {rgb(60, 220, 200), kGrey},
    {rgb(110, 180, 250), kGrey}, {rgb(140, 60, 220), kGrey},
    {rgb(200, 40, 120), kGrey},   {rgb(255, 30, 70), kGrey},
    {rgb(255, 120, 0), kGrey},     {rgb(240, 255, 0), kGrey},
    {rgb(60, 255, 40), kGrey},     {rgb(20, 120, 255), kGrey},
    {rgb(70, 120, 230), rgb(250, 150, 50)},   {rgb(70, 120, 230), rgb(230, 50, 40)},
    {rgb(70, 120, 230), rgb(70, 190, 70)},    {rgb(190, 120, 200), rgb(150, 100, 50)},
    {rgb(150, 100, 50), rgb(70, 170, 70)},    {rgb(150, 100, 50), rgb(50, 190, 210)},
};


const std::vector<int>& presetSeparators(int k) {
  // Offsets within categories 3..20 after which a separator follows (6: offsets of the colours).
  static const std::vector<int> kSeparators[18] = {
      {0},       {0, 7, 13}, {0, 14, 21, 31}, {0, 7, 16}, {0, 3, 7, 17}, {0, 12, 16}, {0, 6, 12, 16, 21},
      {0, 3, 9}, {0, 4, 7},  {0, 4, 7},       {0, 5, 12}, {0, 6, 12},    {0},         {0},
      {0},       {0},        {0, 3},          {0}};
  static const std::vector<int> kNone;
  // Categories outside 3..20 get an empty list. Both results are static, so a caller may keep the
  // reference.
  return k >= 3 && k <= 20 ? kSeparators[k - 3] : kNone;
}

// Fills rowOf in step with the items, so a chosen position can be looked up directly. Separators
// take a place too and are stored as -1: category 4 starts with 182, -1, 183. Categories outside
// 3..14 give an empty text and an empty rowOf.
std::string photoPopupItems(int k, std::vector<int>* rowOf, bool german) {
  std::string items;
  rowOf->clear();
  if (k < 3 || k > 14) return items;
  const auto& seps = presetSeparators(k);
  // Category 6 lists its 28 colours rather than its 55 rows, since each colour but the first has
  // two rows there. rowOf then holds the colour index, the form setPhotoModeGrad takes.
  const int count = k == 6 ? 28 : kPresetCategory[k].rows;
  for (int o = 0; o < count; ++o) {
    if (!items.empty()) items += '|';
    const int row = kPresetBound[k] + o;
    items += k == 6 ? (german ? kGradColorDE[o] : kGradColorEN[o]) : german ? presetNameDE(row).c_str() : kPresetNameEN[row];
    rowOf->push_back(k == 6 ? o : kPresetBound[k] + o);
    // The second test keeps a separator from ending the list.
    if (std::find(seps.begin(), seps.end(), o) != seps.end() && o + 1 < count) {
      items += "|--";
      rowOf->push_back(-1);
    }
  }
  return items;
}

// A number outside the range gives the nearest valid group instead of failing.
const EffectGroup& effectGroup(int g) { return kGroups[std::clamp(g, 0, kEffectGroups - 1)]; }

// Clamps like effectGroup, so a row of -1 gives row 0, whose content is the reset mark. setPreset
// checks the range itself before it comes here.
const std::vector<int>& presetValue(int row) { return table()[size_t(std::clamp(row, 0, kPresetRows - 1))]; }

// Finds the last category that starts at or before the row: 112 is in category 2 and 113 in 3. A
// negative row gives 0 and a row past the end gives the last category.
int getPresetGroup(int row) {
  int k = 0;
  for (int c = 1; c < kPresetCategories; ++c)
    if (kPresetBound[c] <= row) k = c;
  return k;
}

const std::string& presetNameDE(int row) {
  static const std::vector<std::string> names = [] {
    struct W {
      const char* en;
      const char* de;
    };
    // Longer phrases first, so that "Light" in "Tungsten Light" is not taken alone.
    static const W kWords[] = {
        {"Bad White Balance", "Falscher Weißabgleich"}, {"Highlight Glow", "Lichterglühen"},
        {"High Contrast", "Hoher Kontrast"},  {"Low Contrast", "Niedriger Kontrast"},
        {"Medium Contrast", "Mittlerer Kontrast"}, {"Very", "Sehr"}, {"Color Infra Red", "Farb-Infrarot"},
        {"Infra Red", "Infrarot"}, {"Infrared", "Infrarot"}, {"Cross Process", "Crossentwicklung"},
        {"Push Process", "Push-Entwicklung"}, {"Bleach Bypass", "Bleichbad-Überbrückung"},
        {"Black", "Schwarz"}, {"White", "Weiß"}, {"Red", "Rot"}, {"Green", "Grün"}, {"Blue", "Blau"},
        {"Yellow", "Gelb"}, {"Brown", "Braun"}, {"Gray", "Grau"}, {"Grays", "Grautöne"}, {"Colors", "Farben"},
        {"Color", "Farbe"}, {"Cool", "Kühl"}, {"Warm", "Warm"}, {"Light", "Leicht"}, {"Medium", "Mittel"},
        {"Med.", "Mittel"}, {"Med", "Mittel"}, {"Strong", "Stark"}, {"Weak", "Schwach"}, {"Soft", "Weich"},
        {"Hard", "Hart"}, {"Dark", "Dunkel"}, {"Bright", "Hell"}, {"Darker", "Dunkler"}, {"Brighter", "Heller"},
        {"Shadows", "Schatten"}, {"Hightlights", "Lichter"}, {"Highlights", "Lichter"}, {"Midtones", "Mitteltöne"},
        {"Tones", "Töne"}, {"Middle", "Mittlere"}, {"Old", "Alt"}, {"Film", "Film"}, {"Grain", "Korn"},
        {"Paper", "Papier"}, {"Frame", "Rahmen"}, {"Edge", "Kante"}, {"Border", "Rand"}, {"Line", "Linie"},
        {"Round", "Rund"}, {"Rough", "Rau"}, {"Thick", "Dick"}, {"Thin", "Dünn"}, {"Double", "Doppelt"},
        {"Simple", "Einfach"}, {"Oval", "Oval"}, {"Circ.", "Kreis"}, {"Wide Angle Lens", "Weitwinkel"},
        {"Wide", "Weit"}, {"Corners", "Ecken"}, {"Glow", "Glühen"}, {"Spots", "Flecken"}, {"Saturated", "Gesättigt"},
        {"Lower", "Niedriger"}, {"Low", "Niedrig"}, {"Higher", "Höher"}, {"High", "Hoch"}, {"Summer", "Sommer"},
        {"Mild", "Mild"}, {"Hot", "Heiß"}, {"Indian", "Indian"}, {"Autumn", "Herbst"}, {"Spring", "Frühling"},
        {"Night", "Nacht"}, {"After Sunset", "Nach Sonnenuntergang"}, {"Sunset", "Sonnenuntergang"},
        {"Twilight", "Zwielicht"}, {"Midnight", "Mitternacht"}, {"Dawn", "Morgengrauen"}, {"Blue Hour", "Blaue Stunde"},
        {"Up", "Hoch"}, {"Out", "Raus"}, {"Left", "Links"}, {"Right", "Rechts"}, {"Down", "Runter"},
        {"Frontal", "Frontal"}, {"Reflector", "Reflektor"}, {"Silver Refl.", "Silberrefl."}, {"Mask", "Maske"},
    };
    std::vector<std::string> out(kPresetRows);
    for (int r = 0; r < kPresetRows; ++r) {
      std::string en = kPresetNameEN[r];
      // The word anywhere in the name makes the whole label "Aus".
      if (en.find("None") != std::string::npos) {
        out[size_t(r)] = "Aus";
        continue;
      }
      std::string de;
      size_t i = 0;
      // At each position the longest matching entry is taken, and text without a match is copied
      // one character at a time. "Very Low Contrast" becomes "Sehr Niedriger Kontrast", as "Low
      // Contrast" beats "Low".
      while (i < en.size()) {
        const W* best = nullptr;
        for (const W& w : kWords) {
          const size_t n = std::strlen(w.en);
          if (i + n > en.size() || en.compare(i, n, w.en) != 0) continue;
          // A match must end at a word boundary, so "Gray" is refused in "Grays" and the longer
          // entry is used. The start is not checked, but the comparison is case-sensitive and the
          // entries begin with capitals, so the "light" in "Skylight" stays. The cast is needed
          // because isalpha is undefined for negative values.
          const bool boundary = i + n == en.size() || !std::isalpha(static_cast<unsigned char>(en[i + n]));
          if (boundary && (!best || n > std::strlen(best->en))) best = &w;
        }
        if (best) {
          de += best->de;
          i += std::strlen(best->en);
        } else {
          de += en[i++];
        }
      }
      // The limit of 31 counts bytes, so an umlaut stored as UTF-8 uses two of them.
      out[size_t(r)] = de.size() > 31 ? de.substr(0, 31) : de;
    }
    return out;
  }();
  return names[size_t(std::clamp(row, 0, kPresetRows - 1))];
}

void resetToDefaults(PresetTarget t) {
  // The mode, the split view and the zoom are how the dialog shows the picture, not settings.
  for (int n = 1; n < kScriptedControls; ++n)
    if (n != 39 && n != 129) t.v[n] = ctlInit(n);
  const auto borders = t.ws->borders;
  // The curves and the selective values are copied one by one instead of assigning the whole
  // state, so that the rest of it, such as the hue borders, survives a reset.
  WorkingState fresh;
  defaultWorkingState(fresh);
  std::memcpy(t.ws->cpCount, fresh.cpCount, sizeof fresh.cpCount);
  std::memcpy(t.ws->cp, fresh.cp, sizeof fresh.cp);
  std::memcpy(t.ws->selective, fresh.selective, sizeof fresh.selective);
  (void)borders;
}

bool setPreset(PresetTarget t, int row, bool combine) {
  // A row out of range is the one case that returns false, and it leaves the target untouched.
  if (row < 0 || row >= kPresetRows) return false;
  const std::vector<int>& w = presetValue(row);
  // A "None" row resets the settings even when combine is set.
  if (w[0] == -1) {
    resetToDefaults(t);
    return true;
  }
  // Mask presets, category 21, are laid over the current settings like a combined preset, so
  // choosing a mask does not undo the look it is meant for.
  if (!combine && getPresetGroup(row) != 21) resetToDefaults(t);
  size_t at = 1;
  // Walks the blocks with at as the read position. For {1, 11, 2, 20, 5} it reads group 11 and
  // count 2, then sets control 132 to 20 and control 34 to 5. A bad group number or a count that
  // runs past the row stops the walk, and blocks applied before it stay.
  for (int k = 0; k < w[0] && at + 1 < w.size(); ++k) {
    const int g = w[at], c = w[at + 1];
    at += 2;
    if (g < 0 || g >= kEffectGroups || at + size_t(c) > w.size()) break;
    const EffectGroup& eg = kGroups[g];
    const int count = int(eg.ctls.size());
    // Compares the values meant for controls 25 and 26. When they differ, control 27 is cleared;
    // when they are equal it keeps its state.
    if (g == 0 && c >= 4 && w[at + 2] != w[at + 3]) t.v[27] = 0;
    // A Select group starts from fresh hue borders and neutral side controls even when presets are
    // combined. This has to precede the value loop, which may set controls 97 and 40 again.
    if (g >= 7 && g <= 10) {
      initSelectBorders(*t.ws);
      for (int r = 0; r < 7; ++r) t.ws->selective[r][4] = 50;
      t.v[97] = 0, t.v[40] = 0;
    }
    for (int j = 0; j < c && j < count; ++j)
      if (w[at + size_t(j)] != kKeep) setValue(t, g, j, w[at + size_t(j)]);
    // Numbers beyond the group's controls are not slider values. A tone block with 12 numbers has
    // 6 extra, which are three curve points.
    const int extra = c - count;
    if (extra > 0 && g <= 6) {
      // Points are scaled from 0..159 to 0..kCurveMax. The multiplication comes first, because 80
      // / 159 in integers would be 0. An odd number at the end is dropped, and points beyond
      // kMaxPoints are ignored.
      int pts[kMaxPoints][2];
      int n = std::min(extra / 2, kMaxPoints);
      for (int p = 0; p < n; ++p)
        pts[p][0] = w[at + size_t(count + 2 * p)] * kCurveMax / 159, pts[p][1] = w[at + size_t(count + 2 * p + 1)] * kCurveMax / 159;
      repairCurve(pts, n);
      t.ws->cpCount[g] = n;
      std::memcpy(t.ws->cp[g], pts, sizeof pts);
    } else if (extra > 0 && g >= 7 && g <= 10) {
      for (int r = 0; r < extra && r < kRanges; ++r) t.ws->selective[r][4] = w[at + size_t(count + r)];
    }
    // Moves by the stored count, not by the number of controls written, so the next block is found
    // even when this one carried extras.
    at += size_t(c);
  }
  return true;
}

// c is a colour index of kGradColour, up to 27, and d a shape of kGradValue. A negative value
// leaves that part as it is. Colour 0 is the "None" row, so it resets the settings and ignores d.
void setPhotoModeGrad(PresetTarget t, int c, int d, bool combine) {
  const int first = kPresetBound[6];
  if (c == 0) {
    setPreset(t, first, combine);
    return;
  }
  // Offset 2 * c is the circular variant of the colour, so control 76 holds type 6 afterwards
  // unless a shape replaces it.
  if (c > 0) setPreset(t, first + 2 * c, combine);
  if (d >= 0 && d < 7) {
    // The type must be read before the loop, whose first step overwrites control 76. After a
    // colour it is 6, so shape 0 gives 0 + 2 = 2, shape 4 gives 5 + 1 = 6 and shape 6 gives 1 + 1
    // = 2. With another type the table's base type is used unchanged. The loop stops before the
    // three colour controls, so the chosen colours stay, while the intensity goes back to the
    // table's 33.
    const int type = t.v[76];
    const int add = type == 2 || type == 6 ? (d < 4 ? 2 : 1) : 0;
    for (int j = 0; j < 11; ++j) setValue(t, 16, j, kGradValue[d][j]);
    t.v[76] = clampToControl(76, kGradValue[d][0] + add);
  }
}

}  // namespace ambrello
