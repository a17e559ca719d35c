/*
 * Supplies the preset list with its entries and draws the small pictures beside them. A base,
 * either a picture or a test pattern, gets its frame from dropShadow; presetThumbnail and
 * ownPresetThumbnail then apply a preset to neutral settings and render it inside that frame. The
 * frame's geometry, with the picture at (1, 1) and four pixels more each way, is shared by
 * dropShadow, testPattern and renderInFrame and must change in all three together. An entry's
 * thumbnail number stays the same under every category filter, while its cell number does not.
 */
#include "AmbrelloBrowser.h"

#include <algorithm>
#include <cstdio>

#include "AMRender.h"
#include "AmbrelloControls.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPresets.h"
#include "QuoColor.h"

namespace ambrello {

int thumbSizeFor(int setting) {
  static const int kSizes[5] = {253, 124, 80, 59, 46};
  return setting >= 0 && setting < 5 ? kSizes[setting] : -1;
}

Rgb dropShadow(const Rgb& s) {
  Rgb d;
  d.w = s.w + 4, d.h = s.h + 4;
  d.px.assign(size_t(d.w) * d.h * 3, 0);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      uint8_t* o = d.at(x, y);
      int v = -1;
      // The outer ring is tested first, so it wins at the corners. For a picture 76 wide, column 0
      // is 241, columns 1 to 76 hold the picture, 77 is 185, 78 is 218 and 79 is 241.
      if (y == 0 || x == 0 || x == d.w - 1 || y == d.h - 1) v = 241;
      else if (x == d.w - 2 || y == d.h - 2) v = 218;
      else if (x == d.w - 3 || y == d.h - 3) v = 185;
      if (v >= 0) {
        o[0] = o[1] = o[2] = uint8_t(v);
      } else if (x - 1 < s.w && y - 1 < s.h) {
        const uint8_t* i = s.at(x - 1, y - 1);
        o[0] = i[0], o[1] = i[1], o[2] = i[2];
      }
    }
  return d;
}

Rgb testPattern(int kind, int w, int h) {
  Rgb p;
  p.w = std::max(1, w - 4), p.h = std::max(1, h - 4);
  p.px.assign(size_t(p.w) * p.h * 3, 128);
  if (h < 5) kind = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      uint8_t* o = p.at(x, y);
      int r = 128, g = 128, b = 128;
      switch (kind) {
        case 1: r = g = b = ((x % 20 < 10) == (y % 20 < 10)) ? 255 : 0; break;
        case 2: r = g = b = std::min(255, x * 255 / p.w); break;
        case 3: {
          int rgb[3];
          hsl2rgbTriple(x * 255 / p.w, 255 - y * 255 / p.h, 128, 255, rgb);
          r = rgb[0], g = rgb[1], b = rgb[2];
          break;
        }
        case 4: {
          // In a 120 by 120 picture the holes lie in rows 5 to 15 and 105 to 115; the period is 24
          // and columns 6 to 17 are white, which repeats to five holes a row.
          const bool holes = (p.h / 30 < y && y < 4 * p.h / 30) || (26 * p.h / 30 < y && y < 29 * p.h / 30);
          const int period = std::max(1, p.w / 5);
          r = g = b = holes && ((p.w / 20 + x) % period) >= p.w / 10 ? 255 : 0;
          break;
        }
        default: break;
      }
      o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b);
    }
  return dropShadow(p);
}

const char* presetName(int row, int lang) {
  row = std::clamp(row, 0, kPresetRows - 1);
  return lang ? presetNameDE(row).c_str() : kPresetNameEN[row];
}

const char* presetCategoryName(int k, int lang) {
  const PresetCategory& c = kPresetCategory[std::clamp(k, 0, kPresetCategories - 1)];
  return lang ? c.de : c.en;
}

const char* gradColourName(int c, int lang) {
  c = std::clamp(c, 0, 27);
  return lang ? kGradColorDE[c] : kGradColorEN[c];
}

const char* effectGroupName(int g, int lang) {
  return lang ? kEffectGroupDE[std::clamp(g, 0, kEffectGroups - 1)] : effectGroup(g).name;
}

std::string presetComboItems(int lang, const std::string& showAll) {
  std::string items = showAll;
  for (int k = 0; k < kPresetCategories; ++k) {
    if (k == 0 || k == 3 || k == 15) items += "|--";
    items += std::string("|") + presetCategoryName(k, lang);
  }
  return items;
}

// Undoes the item numbering of presetComboItems, where separators take a number too: items 2 to 4
// are categories 0 to 2, 6 to 17 are 3 to 14, and 19 on are 15 on. Separator 1 gives -1, like item
// 0.
int comboGroup(int v) {
  if (v <= 0) return -1;
  if (v <= 4) return v - 2;
  if (v <= 17) return v - 3;
  return v - 4;
}

std::vector<ListEntry> presetListEntries(int v, const std::vector<std::string>& own, int lang) {
  const int ownCount = int(own.size());
  const int only = comboGroup(v);
  std::vector<ListEntry> out;
  auto items = [&](int g, bool titled) {
    if (titled) {
      char title[96];
      const int count = g == 0 ? ownCount : kPresetCategory[g].rows - 1;
      std::snprintf(title, sizeof title, "%s (%d)", presetCategoryName(g, lang), count);
      out.push_back({g, true, title, -1, -1});
    }
    if (g == 0) {
      out.push_back({0, false, presetName(0, lang), 0, 0});
      for (int i = 0; i < ownCount; ++i) out.push_back({0, false, own[size_t(i)], kPresetRows + i, i + 1});
      return;
    }
    // With all categories shown, own presets take cells 1 to ownCount and push the built-in ones
    // back: with 3 own presets, row 10 is cell 13. Within a single category the cells count from
    // 0. onPresetList reverses both numberings, so they must change together.
    for (int p = kPresetBound[g], k = 0; p < kPresetBound[g + 1]; ++p, ++k)
      out.push_back({g, false, presetName(p, lang), p, titled ? ownCount + p : k});
  };
  if (only < 0) {
    for (int g = 0; g < kPresetCategories; ++g) items(g, true);
  } else {
    items(std::clamp(only, 0, kPresetCategories - 1), false);
  }
  return out;
}

// The base carries over from one preset to the next, so presets must be walked in order from 0. In
// category 7 the first row is grey, the next three use the hue field, and grey returns at the
// fifth.
int patternBaseAt(int p, int current) {
  enum { kGrey = 0, kChecker = 1, kRamp = 2, kHue = 3, kFilm = 4 };
  auto first = [](int k) { return kPresetBound[k]; };
  if (p == first(3)) return kFilm;
  if (p == first(4) || p == first(7) || p == first(7) + 4 || p == first(12) || p == first(13) || p == first(18) ||
      p == first(19) || p == kPresetRows)
    return kGrey;
  if (p == first(8)) return kChecker;
  if (p == first(9) || p == first(20)) return kRamp;
  if (p == first(7) + 1 || p == first(11) || p == first(16) || p == first(17) || p == first(21)) return kHue;
  return current;
}

namespace {

// Settings as a thumbnail starts from them: every control at its initial value, identity curves.
struct Neutral {
  AMParams p;
  Neutral() {
    for (int n = 0; n < kValues; ++n) p.v[n] = ctlInit(n);
    defaultWorkingState(p.ws);
  }
  // The target points into this object, which must outlive its use.
  PresetTarget target() { return {p.v, &p.ws}; }
};

// The settings rendered over the picture inside the frame; the frame's pixels are never touched.
Rgb renderInFrame(const Rgb& base, AMParams& p, int imageScale) {
  Rgb out = base;
  p.zoom = std::max(1, imageScale);
  AMGeometry g;
  g.W = g.x1 = base.w - 4, g.H = g.y1 = base.h - 4;
  // The full size is the picture's times the zoom, so 76 pixels at scale 20 stand for an image
  // 1520 wide.
  g.Wf = g.W * p.zoom, g.Hf = g.H * p.zoom, g.FW = g.Wf, g.FH = g.Hf;
  // Leaves before at(1, 1) is touched when the base has no picture inside its frame.
  if (g.x1 <= g.x0 || g.y1 <= g.y0) return out;
  AMImage<uint8_t> img;
  img.in = base.at(1, 1);
  img.out = out.at(1, 1);
  img.inRowBytes = img.outRowBytes = std::ptrdiff_t(base.w) * 3;
  AMRenderCache cache;
  renderAmbrello(cache, p, g, img);
  return out;
}

}  // namespace

Rgb presetThumbnail(const Rgb& base, int row, int imageScale, bool patterns) {
  if (row < 0 || row >= kPresetRows || presetValue(row)[0] < 1) return base;
  Neutral n;
  setPreset(n.target(), row, false);
  const int k = getPresetGroup(row);
  if (k == 21 && row != kPresetBound[21]) n.p.v[16] = 1;  // masks show themselves
  if (patterns && k == 6) n.p.v[140] /= 2;
  if (patterns && k == 7) n.p.v[187] /= 2;
  return renderInFrame(base, n.p, imageScale);
}

bool ownPresetThumbnail(const Rgb& base, const std::string& path, int imageScale, Rgb* out) {
  Neutral n;
  std::string error;
  if (!openPreset(path, false, n.target(), &error)) {
    *out = base;
    return false;
  }
  *out = renderInFrame(base, n.p, imageScale);
  return true;
}

}  // namespace ambrello
