// The built-in presets: row structure, application, and what every row does to a photograph.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AMRender.h"
#include "AmbrelloControls.h"
#include "AmbrelloPresets.h"

using namespace ambrello;

namespace {

struct State {
  AMParams p;
  State() {
    for (int n = 0; n < kValues; ++n) p.v[n] = ctlInit(n);
    defaultWorkingState(p.ws);
    p.threads = 1;
    p.grainSeed = 7;
  }
  PresetTarget target() { return {p.v, &p.ws}; }
};

std::vector<uint8_t> photo(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &px[(size_t(y) * w + x) * 3];
      // Sky, foliage, skin and greys across the frame.
      q[0] = uint8_t(40 + 200 * x / w);
      q[1] = uint8_t(30 + 190 * y / h);
      q[2] = uint8_t((x * 7 + y * 11) % 200 + 30);
    }
  return px;
}

std::vector<uint8_t> rendered(const AMParams& p, const std::vector<uint8_t>& in, int w, int h) {
  std::vector<uint8_t> out = in;
  AMGeometry g;
  g.x1 = g.W = g.Wf = g.FW = w;
  g.y1 = g.H = g.Hf = g.FH = h;
  AMImage<uint8_t> img;
  img.in = in.data();
  img.out = out.data();
  img.inRowBytes = img.outRowBytes = std::ptrdiff_t(w) * 3;
  AMRenderCache cache;
  renderAmbrello(cache, p, g, img);
  return out;
}

}  // namespace

TEST(Presets, RowsHaveTheTableStructure) {
  EXPECT_EQ(kPresetBound[22], 619);
  for (int k = 0; k < kPresetCategories; ++k) {
    EXPECT_EQ(kPresetCategory[k].first, kPresetBound[k]) << k;
    EXPECT_EQ(kPresetBound[k + 1] - kPresetBound[k], kPresetCategory[k].rows) << k;
    EXPECT_NE(std::strstr(kPresetNameEN[kPresetBound[k]], "None"), nullptr) << k;
    EXPECT_EQ(getPresetGroup(kPresetBound[k]), k);
  }
  for (int r = 0; r < kPresetRows; ++r) {
    const auto& w = presetValue(r);
    SCOPED_TRACE(kPresetNameEN[r]);
    if (w[0] == -1) continue;
    ASSERT_GE(w[0], 1);
    size_t at = 1;
    for (int k = 0; k < w[0]; ++k) {
      ASSERT_LT(at + 1, w.size());
      const int g = w[at], c = w[at + 1];
      ASSERT_GE(g, 0);
      ASSERT_LT(g, kEffectGroups);
      ASSERT_GT(effectGroup(g).ctls.size(), 0u);
      at += 2 + size_t(c);
    }
    EXPECT_EQ(at, w.size());
    EXPECT_LE(w.size(), 103u);
  }
}

TEST(Presets, EveryRowChangesAPhotographAndNoTwoOfACategoryAgree) {
  // Mask rows only choose where an effect applies: they are judged on top of a colour look.
  State base;
  ASSERT_TRUE(setPreset(base.target(), kPresetBound[5] + 15, false));  // "Red" filter
  for (int k = 1; k < kPresetCategories; ++k) {
    // Frames need a picture wide enough for their bands and edges.
    const int w = k == 14 ? 240 : 40, h = k == 14 ? 180 : 30;
    const auto in = photo(w, h);
    const auto baseOut = rendered(base.p, in, w, h);
    std::map<std::vector<uint8_t>, int> seen;
    for (int r = kPresetBound[k] + 1; r < kPresetBound[k + 1]; ++r) {
      SCOPED_TRACE(kPresetNameEN[r]);
      State s = k == 21 ? base : State();
      ASSERT_TRUE(setPreset(s.target(), r, false));
      const auto out = rendered(s.p, in, w, h);
      EXPECT_NE(out, k == 21 ? baseOut : in);
      const auto [it, fresh] = seen.emplace(out, r);
      EXPECT_TRUE(fresh) << "same bytes as " << kPresetNameEN[it->second];
    }
  }
}

TEST(Presets, RowsDoWhatTheirNamesSay) {
  auto valueAfter = [](const char* name, int ctl) {
    for (int r = 0; r < kPresetRows; ++r)
      if (std::strcmp(kPresetNameEN[r], name) == 0) {
        State s;
        setPreset(s.target(), r, false);
        return s.p.v[ctl];
      }
    ADD_FAILURE() << name;
    return 0;
  };
  // "Dark Shadows" darkens the shadows and lifts nothing; its Shadows and Highlights differ, so
  // the link is off.
  EXPECT_GT(valueAfter("Dark Shadows", 25), 0);
  EXPECT_EQ(valueAfter("Dark Shadows", 26), 0);
  EXPECT_EQ(valueAfter("Dark Shadows", 20), 0);
  EXPECT_EQ(valueAfter("Dark Shadows", 27), 0);
  // 81A warms, 80A cools.
  EXPECT_GT(valueAfter("Warm (81A)", 132), 0);
  EXPECT_LT(valueAfter("Blue (80A)", 132), 0);
  // ISO 1600 grain is coarser and stronger than ISO 100.
  EXPECT_GT(valueAfter("BW Grain 1600", 71), valueAfter("BW Grain 100", 71));
  EXPECT_GT(valueAfter("BW Grain 1600", 70), valueAfter("BW Grain 100", 70));
  EXPECT_EQ(valueAfter("BW Grain 400", 134), 0);
  // "Triple Grad" rows use three colours.
  EXPECT_EQ(valueAfter("Blue-Green-Orange", 76), 3);
  EXPECT_NE(valueAfter("Blue-Green-Orange", 135), valueAfter("Blue-Green-Orange", 137));
}

TEST(Presets, ApplicationResetsCombinesAndKeeps) {
  State s;
  s.p.v[54] = 40;  // summer colour from an earlier choice
  setPreset(s.target(), kPresetBound[15] + 1, false);  // "Cool" resets first
  EXPECT_EQ(s.p.v[54], 0);
  EXPECT_LT(s.p.v[132], 0);
  s.p.v[54] = 40;
  setPreset(s.target(), kPresetBound[15] + 4, true);  // combine keeps it
  EXPECT_EQ(s.p.v[54], 40);
  EXPECT_GT(s.p.v[132], 0);
  setPreset(s.target(), kPresetBound[21] + 4, false);  // a mask adds to the settings
  EXPECT_EQ(s.p.v[54], 40);
  EXPECT_EQ(s.p.v[1], 2);
  // A "None" row resets everything, curves included.
  s.p.ws.cpCount[0] = 3;
  setPreset(s.target(), kPresetBound[3], false);
  EXPECT_EQ(s.p.v[132], 0);
  EXPECT_EQ(s.p.ws.cpCount[0], 2);
  EXPECT_FALSE(setPreset(s.target(), 619, false));
  EXPECT_FALSE(setPreset(s.target(), -1, false));
}

TEST(Presets, PhotographyModeGrad) {
  State s;
  setPhotoModeGrad(s.target(), 3, 4, false);
  EXPECT_EQ(s.p.v[76], 6);  // circular two colours: 5 + 1
  setPhotoModeGrad(s.target(), -1, 0, true);
  EXPECT_EQ(s.p.v[76], 2);  // direction only: linear two colours, 0 + 2
  EXPECT_EQ(s.p.v[135], kGradColour[3][0]);
  setPhotoModeGrad(s.target(), -1, 6, true);
  EXPECT_EQ(s.p.v[76], 2);
  EXPECT_EQ(s.p.v[166], -90);
}

TEST(Presets, GermanNames) {
  struct Case {
    const char* en;
    const char* de;
  };
  for (const Case c : {Case{"None (Digital)", "Aus"}, Case{"Black Oval Soft", "Schwarz Oval Weich"},
                       Case{"Dark Shadows", "Dunkel Schatten"}, Case{"Fuji Velvia", "Fuji Velvia"},
                       Case{"Red Up", "Rot Hoch"}, Case{"Tungsten Light", "Tungsten Leicht"},
                       Case{"Blue Hour", "Blaue Stunde"}}) {
    bool found = false;
    for (int r = 0; r < kPresetRows; ++r)
      if (std::strcmp(kPresetNameEN[r], c.en) == 0) {
        EXPECT_EQ(presetNameDE(r), c.de);
        found = true;
        break;
      }
    EXPECT_TRUE(found) << c.en;
  }
  for (int r = 0; r < kPresetRows; ++r) {
    EXPECT_FALSE(presetNameDE(r).empty());
    EXPECT_LE(presetNameDE(r).size(), 31u);
  }
}
