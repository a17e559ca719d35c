// The whole render of a piece: the cast types' numbers, bands and threads, the measuring pass,
// Preview off, the comparison views and overlays.
#include "DNMeasure.h"
#include "DNRender.h"
#include "Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Controls of a plain cast correction: nothing but the cast type.
DNControls castOnly(int ct) {
    // The empty braces set all controls to 0, so whatever a test does not switch on stays out of
    // the calculation.
    DNControls c{};
    c[60] = ct;
    // With method 5 dnMeasureCast returns 0, so the tests work with the source and target colours
    // they put into the state themselves.
    c[31] = 5;
    c[229] = 1;
    c[27] = 1;
    c[59] = 1;
    return c;
}

template <class T>
void render(DNRenderState& st, const DNRenderParams& p, Picture<T>& pic, int y0 = 0, int y1 = -1) {
    // The render reads pic.in and writes pic.out, so the input stays available for comparison. The
    // state is passed by reference and keeps what was measured for the next call. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(dnRender<T>(st, p, pic.piece(y0, y1)));
}

// Source (148, 128, 108) against a grey target: offsets -20 (red), 0, +20 (blue).
DNRenderState warmCast() {
    DNRenderState st;
    st.source = dnPack(148, 128, 108);
    st.target = dnPack(128, 128, 128);
    return st;
}

template <class T>
struct CastCase {
    int ct;
    int in;           // grey input level (8-bit)
    int red, blue;    // expected 8-bit results
};

TEST(DunelleRender, CastTypesNumbers) {
    // Weight tables at the levels used: A3[60] = 171, A6[60] = 116, A6[100] = 225, A14[100] = 159.
    const CastCase<std::uint8_t> cases[] = {
        {3, 200, 180, 220}, {3, 60, 47, 73},   {7, 60, 51, 69},    {10, 100, 80, 120},
        {5, 100, 88, 112},  {9, 100, 83, 117}, {8, 100, 80, 120},  {8, 236, 217, 255},
    };
    // The weighted types scale the offset of 20 by the table entry and drop the fraction. At level
    // 60, type 3 has weight 171, about 13.4, so 13 is used: 60 - 13 = 47 and 60 + 13 = 73. Type 5
    // at level 100 has weight 159, about 12.4, giving 88 and 112. At level 236, type 8 clamps blue
    // from 256 to 255.
    for (const auto& k : cases) {
        Picture<std::uint8_t> pic(4, 3);
        pic.fill([&](int, int, int) { return k.in; });
        DNRenderState st = warmCast();
        DNRenderParams p;
        p.c = castOnly(k.ct);
        render(st, p, pic);
        EXPECT_EQ(pic.outAt(1, 1, 0), k.red) << "cast type " << k.ct << " level " << k.in;
        EXPECT_EQ(pic.outAt(1, 1, 1), k.in) << "green is kept without Precise";
        EXPECT_EQ(pic.outAt(1, 1, 2), k.blue) << "cast type " << k.ct << " level " << k.in;
    }
}

TEST(DunelleRender, SpecialCaseSeams) {
    // Offset -20: 236 becomes 217 and 255 stays 255; the 16-bit samples alike.
    const int cases[][2] = {{236, 217}, {255, 255}, {100, 80}, {10, 0}};
    // Plain subtraction would turn 236 into 216, but the seam near white gives 217, and 255 does
    // not move at all. At the dark end 10 - 20 is clamped to 0.
    for (auto& k : cases) {
        Picture<std::uint8_t> p8(2, 2);
        p8.fill([&](int, int, int z) { return z == 0 ? k[0] : 128; });
        DNRenderState st;
        st.source = dnPack(148, 128, 128);
        st.target = dnPack(128, 128, 128);
        DNRenderParams p;
        p.c = castOnly(8);
        render(st, p, p8);
        EXPECT_EQ(p8.outAt(0, 0, 0), k[1]) << k[0];
        Picture<std::uint16_t> p16(2, 2);
        // 16-bit samples are the 8-bit levels times 128, so level 255 is 32640 here and not the
        // full white of 32768. The expected result scales the same way: 217 becomes 27776.
        p16.fill([&](int, int, int z) { return (z == 0 ? k[0] : 128) * 128; });
        DNRenderState st16 = st;
        render(st16, p, p16);
        EXPECT_EQ(p16.outAt(0, 0, 0), k[1] * 128) << k[0];
    }
}

TEST(DunelleRender, GreenCastGainsAndPrecise) {
    Picture<std::uint8_t> pic(3, 3);
    pic.fill([](int, int, int z) { return z == 0 ? 50 : z == 1 ? 90 : 60; });
    DNRenderState st;
    // Gains towards the source's own green are 200 / 100 = 2 for red and blue and 1 for green.
    // That takes 50 to 100 and 60 to 120 and leaves green at 90.
    st.source = dnPack(100, 200, 100);
    st.target = dnPack(128, 128, 128);
    DNRenderParams p;
    p.c = castOnly(2);  // Autodetect: green above red and blue
    p.c[31] = 0;        // measured cast: gains towards its green
    render(st, p, pic);
    EXPECT_EQ(pic.outAt(0, 0, 0), 100);
    EXPECT_EQ(pic.outAt(0, 0, 1), 90);
    EXPECT_EQ(pic.outAt(0, 0, 2), 120);
    // Method 5 takes the gains from the target: 128 / 100 and 128 / 200 for green.
    Picture<std::uint8_t> q(3, 3);
    q.fill([](int, int, int z) { return z == 0 ? 50 : z == 1 ? 100 : 60; });
    DNRenderState st2 = st;
    // Now red and blue are multiplied by 1.28 and green by 0.64: 50 becomes 64, 100 becomes 64,
    // and 60 becomes 76.8, which is cut to 76.
    p.c[31] = 5;
    render(st2, p, q);
    EXPECT_EQ(q.outAt(0, 0, 0), 64);
    EXPECT_EQ(q.outAt(0, 0, 1), 64);
    EXPECT_EQ(q.outAt(0, 0, 2), 76);
}

TEST(DunelleRender, NeutralSourceOrOffCorrectsNothing) {
    for (int ct : {0, 3, 8}) {
        Picture<std::uint8_t> pic = castPicture<std::uint8_t>(20, 10);
        DNRenderState st;
        // Type 0 gets a coloured source, so only the type can be what prevents a correction. The
        // other types get a source equal to the target, so their offsets are 0.
        st.source = ct == 0 ? dnPack(148, 128, 108) : dnPack(128, 128, 128);
        st.target = dnPack(128, 128, 128);
        DNRenderParams p;
        p.c = castOnly(ct);
        render(st, p, pic);
        EXPECT_EQ(pic.out, pic.in) << ct;
    }
}

// The full chain: cast, auto contrast, exposure, exposure fix, extras, saturation and dither.
DNControls fullChain(int ct, int fix) {
    // Starts from castOnly, so the preview switches and method 5 stay set. The second parameter
    // goes into control 9, the exposure fix, and decides which way the amount is found.
    DNControls c = castOnly(ct);
    c[20] = 3, c[40] = 20, c[9] = fix, c[8] = 40, c[13] = 20, c[24] = 1, c[55] = 12, c[54] = 3, c[41] = 8, c[51] = 10;
    c[43] = -6, c[52] = 5, c[81] = 30, c[82] = -20, c[21] = 1;
    return c;
}

template <class T>
void bandsAndThreads() {
    const int casts[] = {2, 3, 4, 5, 7, 8, 9, 10};
    for (int ct : casts)
        for (int fix : {3, 9}) {
            DNRenderState st = warmCast();
            DNRenderParams p;
            p.c = fullChain(ct, fix);
            // Without dither and shadow weighting the passes go through their tables.
            if (fix == 9) p.c[24] = p.c[81] = p.c[82] = 0;
            // This is the size of the whole image and stays the same when a later call passes only
            // a band of its rows.
            p.imageW = 150, p.imageH = 230;
            // A dialog render of the whole image measures the points and the amount.
            Picture<T> preview = castPicture<T>(150, 230);
            p.dialogUp = true;
            p.threads = 1;
            render(st, p, preview);
            Picture<T> preview8 = castPicture<T>(150, 230);
            // Copied after the first render, so the second one starts from the same measured
            // values and differs only in its thread count.
            DNRenderState st8 = st;
            p.threads = 8;
            render(st8, p, preview8);
            EXPECT_EQ(preview.out, preview8.out) << "dialog render, cast type " << ct;
            // Guards the comparisons against passing merely because no render changed anything.
            EXPECT_NE(preview.out, preview.in);
            // The final render, in one piece and in bands of 100 rows.
            p.dialogUp = false;
            Picture<T> one = castPicture<T>(150, 230), bands = castPicture<T>(150, 230);
            // Both final renders start from what the dialog render measured. State b is then
            // shared by all the bands, so an earlier band must not alter what a later one uses.
            DNRenderState a = st, b = st;
            p.threads = 1;
            render(a, p, one);
            p.threads = 8;
            // The bands are rows 0 to 99, 100 to 199 and 200 to 229. The short last one covers a
            // piece of a different height from the others.
            for (int y = 0; y < 230; y += 100) render(b, p, bands, y, std::min(230, y + 100));
            EXPECT_EQ(one.out, bands.out) << "cast type " << ct << " fix " << fix;
            // The final render has to keep the dialog's amount. A band holds only part of the
            // rows, so an amount measured from it could differ from band to band and leave visible
            // steps.
            EXPECT_EQ(a.fix, st.fix);
        }
}

TEST(DunelleRender, SameBytesInBandsAndOnAnyThreadCount8) { bandsAndThreads<std::uint8_t>(); }
TEST(DunelleRender, SameBytesInBandsAndOnAnyThreadCount16) { bandsAndThreads<std::uint16_t>(); }

TEST(DunelleRender, OneSweepOfTheFinalRenderEqualsThePreviewsThreeSweeps) {
    // Without measured values the dialog's three sweeps and the final render's one must agree.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> set;
    };
    const Case cases[] = {
        {"exposure", {{8, 120}, {13, -30}}},
        {"extras and exposure", {{8, -150}, {41, 20}, {51, -10}, {43, 12}, {52, 30}, {55, -40}, {54, 9}}},
        {"saturation in the cast pass", {{55, 35}, {54, 2}}},
        {"Sat Fix and dither", {{8, 60}, {49, 1}, {24, 1}, {41, -10}}},
        {"black and white before", {{39, 1}, {83, 1}, {8, 30}}},
    };
    for (const Case& k : cases)
        for (int ct : {4, 8}) {
            DNRenderParams p;
            p.c = castOnly(ct);
            for (auto& [n, v] : k.set) p.c[n] = v;
            p.imageW = 64, p.imageH = 48;
            Picture<std::uint8_t> a = castPicture<std::uint8_t>(64, 48), b = castPicture<std::uint8_t>(64, 48);
            // Two separate states, so the final render cannot profit from anything the dialog
            // render left behind.
            DNRenderState sa = warmCast(), sb = warmCast();
            p.dialogUp = true;
            render(sa, p, a);
            p.dialogUp = false;
            render(sb, p, b);
            EXPECT_EQ(a.out, b.out) << k.name << ", cast type " << ct;
            EXPECT_NE(a.out, a.in) << k.name;
        }
}

TEST(DunelleRender, PreviewOffShowsTheInput) {
    Picture<std::uint8_t> pic = castPicture<std::uint8_t>(40, 30);
    DNRenderState st = warmCast();
    DNRenderParams p;
    p.c = fullChain(3, 3);
    // The full chain is set up, so this switch alone must hold back the changes. The output starts
    // as a copy of the input, so the check holds whether the render copies the pixels through or
    // leaves them alone.
    p.c[229] = 0;
    p.dialogUp = true;
    render(st, p, pic);
    EXPECT_EQ(pic.out, pic.in);
}

TEST(DunelleRender, MeasuringPassWritesNothingAndMeasuresTheCorrectedImage) {
    for (int fix : {3, 9}) {
        DNControls c = fullChain(2, fix);
        c[31] = 1;
        DNRenderParams p;
        p.c = c;
        p.dialogUp = true;
        p.imageW = 90, p.imageH = 70;
        // The measuring pass: no dialog updates, nothing written.
        Picture<std::uint8_t> pic = castPicture<std::uint8_t>(90, 70);
        DNRenderState silent;
        // A nonzero request makes the render measure the cast by the method in control 31. The
        // render resets it to 0 once the colour is adopted, so the same request is not served
        // twice.
        silent.measureRequest = 9999;
        p.dialogUI = false;
        p.writeOutput = false;
        bool adopted = false;
        p.hooks.adopted = [&] { adopted = true; };
        render(silent, p, pic);
        EXPECT_EQ(pic.out, pic.in);
        EXPECT_TRUE(adopted);
        EXPECT_EQ(silent.measureRequest, 0);
        // The adopted source must be the colour measured directly on the untouched input with
        // method 1, not one taken from corrected pixels.
        EXPECT_EQ(silent.source, dnMeasureCast(pic.piece(), 1, false));
        // The same render writing its output measures the same amount and points.
        Picture<std::uint8_t> shown = castPicture<std::uint8_t>(90, 70);
        DNRenderState dialog;
        dialog.measureRequest = 9999;
        p.writeOutput = true;
        render(dialog, p, shown);
        EXPECT_NE(shown.out, shown.in);
        // The contrast points and the fix amount depend on the corrected pixels. They must come
        // out the same when these are calculated but not written, or a silent measuring pass would
        // prepare different values from the visible render.
        EXPECT_EQ(silent.fix, dialog.fix) << fix;
        EXPECT_EQ(silent.lo, dialog.lo);
        EXPECT_EQ(silent.hi, dialog.hi);
    }
}

TEST(DunelleRender, WhitesOf16BitHaveTheirOwnCell) {
    Picture<std::uint16_t> pic = castPicture<std::uint16_t>(30, 12);
    DNRenderState st;
    DNRenderParams p;
    p.c = castOnly(0);
    p.c[20] = 3, p.c[40] = 20;
    p.dialogUp = true;
    render(st, p, pic);
    // Rows 0 and 1 are white across all 30 columns, which gives 60. Columns 0 to 2 are black in
    // the other ten rows, which gives 30. castPicture tests for white after black, so the corner
    // pixels count as white.
    EXPECT_EQ(st.hist[0][32768], 2 * 30);
    EXPECT_EQ(st.hist[0][0], 3 * 10);
}

TEST(DunelleRender, SplitLineIsOpaqueIn16Bit) {
    for (int planes : {3, 4}) {
        Picture<std::uint16_t> pic(20, 10, planes);
        pic.fill([](int, int, int z) { return z == 3 ? 100 : 9000; });
        DNRenderState st;
        DNRenderParams p;
        p.c = castOnly(0);
        p.c[25] = 2;
        p.dialogUp = true;
        render(st, p, pic);
        for (int y = 0; y < 10; ++y) {
            // The line alternates by row between black and 255 * 128 = 32640. On four planes the
            // last one must rise from 100 to 32768 on the line, while the pixel beside it keeps
            // both its colour and its 100.
            EXPECT_EQ(pic.outAt(10, y, 0), (y & 1) ? 32640 : 0);
            if (planes == 4) {
                EXPECT_EQ(pic.outAt(10, y, 3), 32768);
            }
        }
        EXPECT_EQ(pic.outAt(9, 3, 0), 9000);
        if (planes == 4) {
            EXPECT_EQ(pic.outAt(9, 3, 3), 100);
        }
    }
}

TEST(DunelleRender, ComparisonViewsOnTinyPreviews) {
    const int views[] = {2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 16};
    // Each size is below seven pixels, so a seventh of the width is 0 in whole numbers. There is
    // no expected picture: the test is that the render returns true and survives, also with the
    // split point at 3, 2 outside the smallest pictures.
    for (int view : views)
        for (int size : {1, 2, 5, 6})
            for (int multi : {0, 1}) {
                Picture<std::uint8_t> pic = castPicture<std::uint8_t>(size, size);
                DNRenderState st = warmCast();
                DNRenderParams p;
                p.c = castOnly(3);
                p.c[25] = view, p.c[12] = multi;
                p.dialogUp = true;
                p.splitX = 3, p.splitY = 2;
                render(st, p, pic);
            }
}

TEST(DunelleRender, ExposureStripesLegend) {
    Picture<std::uint8_t> pic = castPicture<std::uint8_t>(120, 60);
    DNRenderState st;
    DNRenderParams p;
    p.c = castOnly(0);
    p.c[25] = 16;
    p.dialogUp = true;
    render(st, p, pic);
    const int percent[] = {63, 82, 100, 135, 170, 240};
    for (int k = 0; k < 6; ++k) {
        std::vector<int> curve(256);
        dnCurve(percent[k], 0, 255, 255, curve.data());
        // Six stripes share 120 columns, 20 each, and the sample sits 7 columns into its stripe.
        // Row 1 of the input is pure white, so finding the curve's value for 128 there shows that
        // the legend was drawn over the picture.
        const int x = k * 20 + 7;
        EXPECT_EQ(pic.outAt(x, 1, 0), curve[128]) << k;
        EXPECT_EQ(pic.outAt(x, 1, 2), curve[128]) << k;
    }
}

TEST(DunelleRender, CastTypeStripesLeftOfTheSplitAreStandard) {
    // The split point in the middle: everything left of it is the first stripe, Standard.
    Picture<std::uint8_t> view = castPicture<std::uint8_t>(70, 20), plain = castPicture<std::uint8_t>(70, 20);
    DNRenderState a = warmCast(), b = warmCast();
    DNRenderParams p;
    p.c = castOnly(3);
    p.dialogUp = true;
    render(a, p, plain);
    p.c[25] = 7;
    // Columns 0 to 34 lie left of the split point and must match the plain render with cast type
    // 3, which is the first stripe's type.
    p.splitX = 35;
    render(b, p, view);
    for (int x = 0; x < 35; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(view.outAt(x, y, 0), plain.outAt(x, y, 0)) << x << "," << y;
}

TEST(DunelleRender, BlackAndWhiteReachesTheFinalRender) {
    Picture<std::uint8_t> pic = castPicture<std::uint8_t>(30, 20);
    DNRenderState st = warmCast();
    DNRenderParams p;
    p.c = castOnly(3);
    p.c[39] = 1;
    render(st, p, pic);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(pic.outAt(x, y, 0), pic.outAt(x, y, 1));
            ASSERT_EQ(pic.outAt(x, y, 1), pic.outAt(x, y, 2));
        }
}

TEST(DunelleRender, ReadoutsOfAMarquee) {
    Picture<std::uint8_t> pic(40, 30);
    pic.fill([](int, int, int z) { return z == 0 ? 148 : z == 1 ? 128 : 108; });
    DNRenderState st = warmCast();
    DNRenderParams p;
    p.c = castOnly(10);
    p.c[31] = 0;
    p.c[27] = 0;  // without Instant Preview the hint judges the marquee's colour
    p.dialogUp = true;
    p.marqueeCount = 1;
    const double m[4] = {5, 30, 5, 25};
    // The order is left, right, top, bottom. This marquee is far above the 64-pixel minimum, while
    // the small one below spans only 4 by 4.
    std::copy(m, m + 4, p.m1);
    int entry = 0;
    std::vector<double> values;
    // Keeps the last entry number and values sent to the readout, so they can be checked after the
    // render returns.
    p.hooks.setCtlTextFormat = [&](int ctl, int e, const std::vector<double>& v) {
        EXPECT_EQ(ctl, 94);
        entry = e, values = v;
    };
    p.hooks.text = [](int e) { return std::to_string(e); };
    render(st, p, pic);
    // The cast (40 of 255) is removed completely inside the marquee.
    EXPECT_EQ(entry, 184);
    ASSERT_EQ(values.size(), 3u);
    // The cast is the spread between the highest and lowest channel, 148 - 108 = 40, as a
    // percentage of 255: about 15.7. Type 10 moves red and blue by 20 each to 128, so the spread
    // afterwards is 0 and 100 percent is removed.
    EXPECT_NEAR(values[0], 40 / 255.0 * 100, 1e-9);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 100);
    EXPECT_EQ(st.hintEntry, 214);
    // A marquee smaller than 64 pixels asks for a larger one.
    const double small[4] = {5, 9, 5, 9};
    std::copy(small, small + 4, p.m1);
    Picture<std::uint8_t> again = pic;
    // The copy also carries the corrected output of the first render, so it is put back to the
    // input before rendering again.
    again.out = again.in;
    render(st, p, again);
    EXPECT_EQ(st.hintEntry, 213);
}

}  // namespace

namespace {

TEST(DunelleRender, DraggingTheSplitPointKeepsTheColours) {
    Picture<std::uint8_t> pic = castPicture<std::uint8_t>(40, 30);
    const std::uint32_t handSet = dnPack(170, 120, 90);
    // The four combinations differ only in the kind of drag and the number of marquees. State and
    // picture are made anew in each round, because a measured source would otherwise carry over
    // into the next.
    for (int drag : {101, 100}) {
        for (int count : {0, 1}) {
            DNRenderState st;
            st.source = handSet;
            st.target = dnPack(120, 120, 120);
            DNRenderParams p;
            p.c = castOnly(3);
            p.c[27] = 1;
            p.dialogUp = true;
            p.dragState = drag;
            p.marqueeCount = count;
            p.m1[1] = 10, p.m1[3] = 10;
            Picture<std::uint8_t> q = pic;
            render(st, p, q);
            // Only drawing a marquee that exists measures it.
            if (drag == 100 && count == 1) {
                EXPECT_NE(st.source, handSet);
            } else {
                EXPECT_EQ(st.source, handSet) << drag << " " << count;
            }
        }
    }
}

}  // namespace

namespace {

TEST(DunelleRender, GreyPicturesRenderAsThreeEqualChannels) {
    // A grey picture and the same picture as RGB: the grey result is the RGB result's luminance.
    for (bool dialog : {false, true}) {
        Picture<std::uint8_t> grey(30, 20, 1), rgb(30, 20, 3);
        // The steps run past 255 and wrap, so dark and bright levels both occur. At x = 29, y = 19
        // the sum 289 becomes 33.
        auto level = [](int x, int y) { return (x * 8 + y * 3) % 256; };
        grey.fill([&](int x, int y, int) { return level(x, y); });
        rgb.fill([&](int x, int y, int) { return level(x, y); });
        DNRenderParams p;
        p.c = fullChain(3, 9);
        p.c[24] = 0;
        p.dialogUp = dialog;
        // Both start from the same warm cast, which pushes the RGB channels apart. The grey
        // picture has only one plane to store, so its result has to be the luminance of the three
        // corrected values.
        DNRenderState a = warmCast(), b = warmCast();
        render(a, p, grey);
        render(b, p, rgb);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(grey.outAt(x, y, 0), dnLuma(rgb.outAt(x, y, 0), rgb.outAt(x, y, 1), rgb.outAt(x, y, 2)))
                    << x << "," << y << (dialog ? " dialog" : "");
    }
}

}  // namespace

namespace {

TEST(DunelleRender, ReusedStateRendersLikeAFreshOne) {
    // Tables cached between renders must follow every setting that made them.
    const std::vector<std::pair<int, int>> changes[] = {
        {{60, 10}}, {{8, -120}}, {{13, 60}}, {{41, 12}, {51, 30}}, {{21, 0}}, {{55, 40}}, {{40, 0}, {8, 0}, {9, 0}},
    };
    for (bool dialog : {false, true})
        for (const auto& change : changes) {
            DNRenderParams p;
            p.c = fullChain(3, 9);
            // With these off the passes use their tables, which is what makes the cache matter in
            // this test.
            p.c[24] = p.c[81] = p.c[82] = 0;
            p.dialogUp = dialog;
            DNRenderState reused = warmCast();
            Picture<std::uint16_t> first = castPicture<std::uint16_t>(40, 30);
            render(reused, p, first);
            for (auto& [n, v] : change) p.c[n] = v;
            // The copy is taken after the first render and before the second, so both states hold
            // the same measured values. Only the cache is then emptied, and a difference in the
            // output can only come from a table kept although its setting changed.
            DNRenderState fresh = reused;
            fresh.cache = DNRenderState::Cache{};
            Picture<std::uint16_t> a = castPicture<std::uint16_t>(40, 30), b = castPicture<std::uint16_t>(40, 30);
            render(reused, p, a);
            render(fresh, p, b);
            EXPECT_EQ(a.out, b.out) << change[0].first << (dialog ? " dialog" : "");
        }
}

}  // namespace
