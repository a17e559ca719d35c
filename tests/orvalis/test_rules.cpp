// Settings files with their light and colour blocks, and the value rules of the dialog.
#include "OrvalisRules.h"
#include "QuoState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orvalis;

namespace {

// getline drops the final newline without adding an empty entry, but an empty line that ends in a
// newline still counts as one. The line counts below rely on this: with no own-defaults path, the
// last line is blank yet counted.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// c[0] picks the mode, which decides the block that follows the 256 values: lights for 2 and 6,
// colours for 9, none for 5.
Settings withMode(int mode) {
    Settings s;
    s.c[0] = mode;
    s.c[129] = 100;
    s.c[60] = 2000;
    return s;
}

// Centres are stored in ten-thousandths of the shorter side, so x 1500 on 2000 is written as 7500.
// Read for a shorter side of 1000, that gives 750: the light keeps its relative place when the
// image size changes.
TEST(OrvalisSettings, LightBlockLinesAndCentres) {
    Settings s = withMode(6);
    OVLight a;
    a.x = 1500, a.y = 1000;
    s.lights = {a, OVLight{}, OVLight{}};
    s.lights[2].intensity = -120, s.lights[2].reflection = 40;
    const std::string text = formatSettings(s, 2000);  // a 3000 x 2000 image
    const auto l = lines(text);
    // Header, 256 values, light count, three lights of eight lines, then the path line. Index 257
    // is therefore the count and 258 the first light's x.
    ASSERT_EQ(l.size(), 1u + 256 + 1 + 24 + 1);
    EXPECT_EQ(l[0], "Orvalis1.01");
    EXPECT_EQ(l[257], "3");
    EXPECT_EQ(l[258], "7500");
    EXPECT_EQ(l[259], "5000");
    // Read back for the same image and for a 4000 x 1000 one.
    const auto same = parseSettings(text, 2000);
    // The result is dereferenced below, so a failed parse must stop the test here.
    ASSERT_TRUE(same);
    ASSERT_EQ(same->lights.size(), 3u);
    EXPECT_EQ(same->lights[0].x, 1500);
    EXPECT_EQ(same->lights[2].intensity, -120);
    EXPECT_EQ(same->lights[2].reflection, 40);
    const auto other = parseSettings(text, 1000);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->lights[0].x, 750);
}

// Rounding matters here: on 3001, pixel 1 is 3.33 file units, and truncating both ways would bring
// it back as 0. Negative values and ones beyond the side must survive too, since a centre may lie
// outside the image.
TEST(OrvalisSettings, CentresSurviveARoundTrip) {
    for (int minWH : {1, 7, 333, 2000, 3001, 9999, 10000})
        for (int v : {0, 1, 2, 5, 999, 1234, -1, -17, -4321, 99999}) {
            EXPECT_EQ(centreFromFile(centreToFile(v, minWH), minWH), v) << v << " on " << minWH;
        }
}

TEST(OrvalisSettings, ColourBlockAndOwnDefaults) {
    Settings s = withMode(9);
    s.colors[1] = {200, 40, -30, 70};
    s.ownDefaults = "/home/u/presets/mine.ovp";
    const auto l = lines(formatSettings(s, 500));
    // The colour block has no count line. Its 24 lines are sets of four, so colors[1] starts at
    // 257 + 4.
    ASSERT_EQ(l.size(), 1u + 256 + 24 + 1);
    EXPECT_EQ(l[257 + 4], "200");
    EXPECT_EQ(l[257 + 6], "-30");
    const auto back = parseSettings(formatSettings(s, 500), 500);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->hasColors);
    EXPECT_EQ(back->colors[1], s.colors[1]);
    EXPECT_EQ(back->ownDefaults, s.ownDefaults);
    // Other modes carry neither block.
    EXPECT_EQ(lines(formatSettings(withMode(5), 500)).size(), 258u);
}

TEST(OrvalisSettings, DamagedAndShortFiles) {
    Settings s = withMode(2);
    s.lights = {OVLight{}, OVLight{}};
    // Lights past the end of the file are an error, not values.
    const auto all = lines(formatSettings(s, 800));
    std::string cut;
    // Stops three values into the second light, while the count line still promises two.
    for (std::size_t i = 0; i < 1 + 256 + 1 + 8 + 3; ++i) cut += all[i] + "\n";
    std::string why;
    EXPECT_FALSE(parseSettings(cut, 800, &why));
    EXPECT_NE(why.find("light"), std::string::npos);
    // A count beyond the bound keeps the first lights and still finds the path after them.
    Settings many = withMode(2);
    many.lights.assign(120, OVLight{});
    many.lights[0].size = 4321;
    many.ownDefaults = "/p.ovp";
    const auto m = parseSettings(formatSettings(many, 800), 800);
    ASSERT_TRUE(m);
    EXPECT_EQ(static_cast<int>(m->lights.size()), kMaxLights);
    EXPECT_EQ(m->lights[0].size, 4321);
    EXPECT_EQ(m->ownDefaults, "/p.ovp");
    // Light values beyond their sliders are clamped, so ovality 101 divides by nothing.
    std::string odd = formatSettings(s, 800);
    auto l = lines(odd);
    // Index 258 starts the first light; its fourth line is ovality and its sixth intensity.
    l[257 + 1 + 3] = "101";
    l[257 + 1 + 5] = "900";
    std::string joined;
    for (auto& x : l) joined += x + "\n";
    const auto c = parseSettings(joined, 800);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lights[0].ovality, 100);
    EXPECT_EQ(c->lights[0].intensity, 255);
    // A few lines give just those values.
    const auto few = parseSettings("Orvalis1.01\n5\n600\n", 800);
    ASSERT_TRUE(few);
    // The header is not counted, so 5 and 600 land in c[0] and c[1].
    EXPECT_EQ(few->count, 2);
    EXPECT_EQ(few->c[1], 600);
}

// Lengths in pixels become ten-thousandths of the shorter side: 100 on 1000 turns into 1000, for
// c[60] and for the light size alike. The centre ends up in pixels, so 321 stays 321.
TEST(OrvalisSettings, OlderFormatConverts) {
    Settings s = withMode(2);
    s.c[129] = 40;
    s.c[60] = 100;  // pixels in the older format
    OVLight l;
    l.x = 321, l.y = 55, l.size = 100;
    s.lights = {l};
    std::string text = formatSettings(s, 1000);
    text.replace(0, std::string(kHeader).size(), kOlderHeader);
    // The older format wrote the centre in pixels.
    auto ls = lines(text);
    // formatSettings wrote the centre scaled, as 3210 and 550, so pixel values have to be put in
    // its place.
    ls[258] = "321", ls[259] = "55";
    std::string joined;
    for (auto& x : ls) joined += x + "\n";
    const auto r = parseSettings(joined, 1000);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->older);
    EXPECT_EQ(r->c[129], 100);
    EXPECT_EQ(r->c[60], 1000);
    EXPECT_EQ(r->lights[0].x, 321);
    EXPECT_EQ(r->lights[0].size, 1000);
}

// Zoom is a divisor, so zooming in lowers it. Steps are single up to 12, then 14 and 16, which is
// why item 11 is zoom 12 but item 12 is zoom 14. At either end the matching button is disabled.
TEST(OrvalisRules, ZoomSteps) {
    struct Case {
        int from;
        bool in;
        int zoom, item;
        bool inOn, outOn;
    };
    const Case cases[] = {
        {16, true, 14, 12, true, true}, {14, true, 12, 11, true, true}, {2, true, 1, 0, false, true},
        {12, false, 14, 12, true, true}, {14, false, 16, 13, true, false}, {16, false, 16, 13, true, false},
        {11, false, 12, 11, true, true}, {1, false, 2, 1, true, true},
    };
    for (const Case& k : cases) {
        const ZoomStep s = k.in ? zoomIn(k.from, false) : zoomOut(k.from, false, false);
        EXPECT_EQ(s.zoom, k.zoom) << k.from << (k.in ? " in" : " out");
        EXPECT_EQ(s.item, k.item) << k.from;
        EXPECT_EQ(s.inEnabled, k.inOn) << k.from;
        EXPECT_EQ(s.outEnabled, k.outOn) << k.from;
    }
    // The flags skip the steps: zooming in jumps to 1, zooming out to 16 or to the fitted view.
    EXPECT_EQ(zoomIn(9, true).zoom, 1);
    EXPECT_EQ(zoomOut(3, true, false).zoom, 16);
    EXPECT_EQ(zoomOut(3, false, true).zoom, ZOOM_FIT);
    EXPECT_EQ(zoomOfItem(12), 14);
    EXPECT_EQ(zoomOfItem(15), ZOOM_FIT);
}

TEST(OrvalisRules, HoveringALight) {
    OVLight l;
    l.x = 400, l.y = 300;
    const std::vector<OVLight> lights{OVLight{}, l};
    // At zoom 2 the marker stands at (200, 150) on the preview.
    EXPECT_EQ(lightUnder(lights, 209, 150, 2), 1);
    // Nine pixels off on both axes still hits, so the hit area is a square, not a circle of radius
    // ten. An offset of ten misses.
    EXPECT_EQ(lightUnder(lights, 191, 141, 2), 1);
    EXPECT_EQ(lightUnder(lights, 210, 150, 2), -1);
    EXPECT_EQ(lightUnder(lights, 200, 160, 2), -1);
    EXPECT_EQ(lightUnder(lights, 5, 5, 2), 0);
}

TEST(OrvalisRules, AutoMaskAndFineTuneAgree) {
    EXPECT_EQ(radiusForDetails(3), 1000);
    EXPECT_EQ(detailsForRadius(1000), 3);
    EXPECT_EQ(detailsForRadius(1499), 3);
    EXPECT_EQ(detailsForRadius(1500), 4);
    EXPECT_EQ(detailsForRadius(149), 0);
    EXPECT_EQ(detailsForRadius(150), 1);
    // Picking an item sets a slider value, and that value must lead back to the same item, or the
    // two dialogs would disagree.
    for (int item = 0; item < 5; ++item) {
        EXPECT_EQ(detailsForRadius(radiusForDetails(item)), item);
        EXPECT_EQ(depthForThreshold(thresholdForDepth(item)), item);
    }
    for (int item = 0; item < 6; ++item) EXPECT_EQ(colorFilterItem(hueForColorFilter(item)), item);
    for (int item = 0; item < 8; ++item) {
        const AntiHaloValues v = antiHaloForItem(item);
        // The item is recovered from both values together, so no two items may share the same
        // pair.
        EXPECT_EQ(antiHaloItem(v.antiHalo, v.shift), item) << item;
    }
}

TEST(OrvalisRules, RadiusLimits) {
    EXPECT_EQ(radiusLimit(3000, 2000, 0), 4990);
    EXPECT_EQ(radiusLimit(3000, 2000, 80), 4990);
    // Small images keep a range that is not inverted.
    EXPECT_EQ(radiusLimit(32, 32, 80), 80);
    EXPECT_EQ(radiusLimit(1, 1, 0), 0);
}

TEST(OrvalisRules, ColourPicksAndReadOut) {
    const NeutralPick p = neutralPick(100, 120, 80, false);
    // The shifts bring the three channels to one grey: 100 + 12, 120 - 8 and 80 + 32 all give 112.
    EXPECT_EQ(p.shift[0], 12);
    EXPECT_EQ(p.shift[1], -8);
    EXPECT_EQ(p.shift[2], 32);
    EXPECT_EQ(p.method, 3);  // green is the strongest: Linear
    // Each byte is 128 plus the shift, with red lowest: 0x8C is 140, 0x78 is 120, 0xA0 is 160.
    EXPECT_EQ(p.swatch, 0x00A0788C);
    // The swatch and the sliders are one mapping both ways.
    for (int v : {-127, -1, 0, 1, 127}) {
        const auto back = shiftOfSwatch(swatchOfShift(v, -v, 0));
        EXPECT_EQ(back[0], v);
        EXPECT_EQ(back[1], -v);
        EXPECT_EQ(back[2], 0);
    }
    const NeutralPick colour = neutralPick(100, 120, 80, true);
    // A colour pick leaves the method alone, marked by -1.
    EXPECT_EQ(colour.method, -1);
    EXPECT_EQ(swatchOfShift(colour.shift[0], colour.shift[1], colour.shift[2]), colour.swatch);

    // Outside the image the read-out falls back to mid grey but still reports the position.
    const ReadOut outside = readOut(false, 0, 0, 0, 40, 60);
    EXPECT_EQ(outside.rgb, "R: 128, G: 128, B: 128    X:40  Y:60");
    EXPECT_EQ(outside.hsl, "H: 000, S: 000, L: 128");
    EXPECT_EQ(outside.swatch, 0x808080);
    const ReadOut inside = readOut(true, 255, 0, 0, 3, 4);
    EXPECT_EQ(inside.rgb, "R: 255, G: 000, B: 000   X:3  Y:4");
    EXPECT_EQ(inside.swatch, 0x0000FF);
    // 32768 is full scale, so a plain division by 128 would give 256, one too many for a byte.
    EXPECT_EQ(channel8(32768, true), 255);
    EXPECT_EQ(channel8(12800, true), 100);
}

}  // namespace
