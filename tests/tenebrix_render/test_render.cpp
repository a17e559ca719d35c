// The whole render of one piece: modes, depths, threads, cache, hooks and the preview overlays.
#include "TXRender.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Default control values of the filter's dialog, those the render reads.
TXControls defaults() {
    TXControls c;
    // Each pair is a control number and its value. Tests write the mode to control 0, so mode 7
    // runs unless they override it; controls not listed keep what TXControls gives them.
    const int init[][2] = {{0, 7},   {70, 25}, {71, 25}, {72, 25}, {18, 50}, {10, 80}, {12, 50}, {37, 50},
                           {30, 40}, {36, 1},  {19, 1},  {31, 50}, {34, 50}, {35, 50}, {29, 50}, {22, 40},
                           {20, 100}, {21, 100}, {24, 50}, {59, 10}, {229, 1}, {47, 1}};
    for (auto& kv : init) c[kv[0]] = kv[1];
    return c;
}

// A reproducible RGB test image with its output and mask. It owns the buffers and image() passes
// out only pointers into them, so a Picture must outlive its TXImage, and the vectors must not be
// resized in between.
template <class T>
struct Picture {
    int w, h;
    std::vector<T> in, out;
    // One byte a pixel, all zero from the constructor; the render sees it only through
    // image(true).
    std::vector<std::uint8_t> mask;
    Picture(int W, int H, unsigned seed) : w(W), h(H), in(static_cast<std::size_t>(W) * H * 3), mask(static_cast<std::size_t>(W) * H) {
        constexpr int top = txMax<T>();
        std::mt19937 rng(seed);
        // Noise of a tenth of full scale, -25 to 25 when top is 255. Equal sizes and seeds give
        // equal pictures, which lets a test rebuild the input of another render.
        std::uniform_int_distribution<int> d(-top / 10, top / 10);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Red rises with x, green with y and blue along the diagonal, so the channels
                    // differ. With w 97 and top 255, x 48 gives red 48 * 255 / 97 = 126.
                    const int base = (k == 0 ? x * top / w : k == 1 ? y * top / h : (x + y) * top / (w + h));
                    // The clamp works on int, before the cast: a base of 0 with noise -25 would
                    // otherwise wrap to 231 in an 8-bit sample.
                    in[(static_cast<std::size_t>(y) * w + x) * 3 + k] = static_cast<T>(txClamp(base + d(rng), 0, top));
                }
        out = in;
    }
    TXImage<T> image(bool withMask = false) {
        TXImage<T> im;
        // The row step is in bytes, hence sizeof(T); the last value counts samples a pixel.
        im.in = {in.data(), static_cast<std::ptrdiff_t>(w * 3 * sizeof(T)), 3};
        im.out = {out.data(), static_cast<std::ptrdiff_t>(w * 3 * sizeof(T)), 3};
        if (withMask) im.mask = {mask.data(), w, 1};
        return im;
    }
    // The region is the whole picture, and zoom enlarges only the full size around it: 80 by 50 at
    // zoom 2 lies in 160 by 100.
    TXGeometry geometry(int zoom = 1) const {
        TXGeometry g;
        g.x1 = w;
        g.y1 = h;
        g.W = w * zoom;
        g.H = h * zoom;
        g.zoom = zoom;
        g.inputScale = zoom;
        return g;
    }
};

// The render of interleaved samples of `planes` a pixel, rows without padding; the output
// starts as a copy of the input.
template <class T>
std::vector<T> renderSamples(const std::vector<T>& in, int planes, const TXGeometry& g, const TXRenderParams& p) {
    std::vector<T> out = in;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(g.w()) * planes * static_cast<std::ptrdiff_t>(sizeof(T));
    TXImage<T> img;
    img.in = {in.data(), rowBytes, planes};
    img.out = {out.data(), rowBytes, planes};
    // A new state for each call, so no layer cached by an earlier render can influence the result.
    TXRenderState st;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(renderTenebrix<T>(st, p, g, img));
    return out;
}

// Renders the 97 by 61 picture of the given seed from a new state. Calls with the same seed share
// their input, so their outputs can be compared directly.
template <class T>
std::vector<T> render(const TXControls& c, int threads, bool dialog, unsigned seed = 1) {
    Picture<T> pic(97, 61, seed);
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    p.threads = threads;
    p.dialogUp = dialog;
    EXPECT_TRUE(renderTenebrix<T>(st, p, pic.geometry(), pic.image()));
    return pic.out;
}

// A mode for control 0 and the control values to write over the defaults; the name only labels
// failures.
struct ModeCase {
    const char* name;
    int mode;
    std::vector<std::pair<int, int>> extra;
};

// An empty list runs the mode on the defaults alone. Both Adaptive rows use mode 4: the first sets
// control 19 to 0, the second keeps the default 1.
const ModeCase kModes[] = {
    {"Novice", 0, {}},
    {"Global", 2, {{46, 120}, {40, 30}, {44, -40}, {41, 10}, {42, 30}}},
    {"Dynamic", 3, {{15, 30}, {16, 30}, {14, 20}}},
    {"Adaptive", 4, {{19, 0}, {38, 1}, {32, 40}, {33, -30}}},
    {"AdaptiveFast", 4, {}},
    {"Local", 5, {{25, 40}, {46, -50}}},
    {"Expert", 7, {{74, 3}, {76, 4}, {78, 1}, {43, 50}, {51, 60}, {58, 70}, {60, 40}, {62, 40}}},
};

// One thread and eight must give identical samples, for both sample types, with and without the
// dialog; a difference would mean that the division of work shows in the picture.
TEST(TenebrixRender, EveryModeIgnoresThreadCount) {
    for (const auto& m : kModes) {
        TXControls c = defaults();
        c[0] = m.mode;
        for (auto [i, v] : m.extra) c[i] = v;
        for (bool dialog : {false, true}) {
            const auto a8 = render<std::uint8_t>(c, 1, dialog), b8 = render<std::uint8_t>(c, 8, dialog);
            EXPECT_EQ(a8, b8) << m.name << " 8-bit";
            const auto a16 = render<std::uint16_t>(c, 1, dialog), b16 = render<std::uint16_t>(c, 8, dialog);
            EXPECT_EQ(a16, b16) << m.name << " 16-bit";
            // Same size and seed as in render(), so pic.in is the input behind a8. A mode that did
            // nothing would pass the thread checks but fail here.
            Picture<std::uint8_t> pic(97, 61, 1);
            EXPECT_NE(a8, pic.in) << m.name << " changes the image";
        }
    }
}

// A grey picture (one plane, or grey and transparency) renders as the RGB picture whose three
// channels are its sample: every channel of that render comes out equal, and the grey sample
// takes it. The transparency is left as it was.
template <class T>
void expectGreyLikeRgb(const TXControls& c, bool dialog, const char* name) {
    const Picture<T> rgb(53, 41, 9);
    const int w = rgb.w, h = rgb.h;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<T> grey(n), rgbIn(3 * n), greyAlpha(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // The green sample serves as the grey value; copied to all three channels it gives the RGB
        // twin.
        grey[i] = rgb.in[3 * i + 1];
        rgbIn[3 * i] = rgbIn[3 * i + 1] = rgbIn[3 * i + 2] = grey[i];
        greyAlpha[2 * i] = grey[i];
        // Transparency runs through 0 to 6, unrelated to the grey values, so a render that wrote
        // to it or swapped the two samples would show up.
        greyAlpha[2 * i + 1] = static_cast<T>(i % 7);
    }
    TXRenderParams p;
    p.c = c;
    p.threads = 3;
    p.dialogUp = dialog;
    p.splitX = 6;
    // All three layouts share p and the geometry, so any overlay falls on the same pixels in each.
    auto renderPlanes = [&](const std::vector<T>& in, int planes) { return renderSamples(in, planes, rgb.geometry(), p); };
    const auto fromRgb = renderPlanes(rgbIn, 3), fromGrey = renderPlanes(grey, 1), fromGreyAlpha = renderPlanes(greyAlpha, 2);
    int mismatches = 0;
    // Stops after five mismatches, as a broken render could otherwise report all 53 * 41 = 2173
    // pixels.
    for (std::size_t i = 0; i < n && mismatches < 5; ++i) {
        const T v = fromRgb[3 * i];
        const bool ok = fromRgb[3 * i + 1] == v && fromRgb[3 * i + 2] == v && fromGrey[i] == v &&
                        fromGreyAlpha[2 * i] == v && fromGreyAlpha[2 * i + 1] == greyAlpha[2 * i + 1];
        if (!ok) {
            ++mismatches;
            // Unary plus promotes a sample to int, so that 8-bit values print as numbers and not
            // as characters.
            ADD_FAILURE() << name << (dialog ? " preview" : "") << ", " << 8 * sizeof(T) << "-bit, pixel " << i << ": rgb "
                          << +fromRgb[3 * i] << "," << +fromRgb[3 * i + 1] << "," << +fromRgb[3 * i + 2] << " grey "
                          << +fromGrey[i] << " grey+alpha " << +fromGreyAlpha[2 * i] << "," << +fromGreyAlpha[2 * i + 1];
        }
    }
    // The three renders would also agree if none did anything; this rules that out.
    EXPECT_NE(fromGrey, grey) << name;
}

TEST(TenebrixRender, GreyPicturesRenderLikeRgbWithEqualChannels) {
    for (const auto& m : kModes) {
        TXControls c = defaults();
        c[0] = m.mode;
        for (auto [i, v] : m.extra) c[i] = v;
        for (bool dialog : {false, true}) {
            expectGreyLikeRgb<std::uint8_t>(c, dialog, m.name);
            expectGreyLikeRgb<std::uint16_t>(c, dialog, m.name);
        }
    }
    // The preview's overlays: split line, blown highlights, Multi's side-by-side halves.
    TXControls c = defaults();
    c[46] = 300;
    c[206] = 1;
    for (int split : {2, 4}) {
        c[39] = split;
        for (int multi : {0, 1}) {
            c[136] = multi;
            expectGreyLikeRgb<std::uint8_t>(c, true, "split view");
            expectGreyLikeRgb<std::uint16_t>(c, true, "split view");
        }
    }
}

// Starts from a bare TXControls, not defaults(). The first render pulls the outer channels of the
// coloured pixel one step together, 200 to 199 and 50 to 51, and keeps the grey pixel at 90. With
// control 64 at 100 even that shift is gone.
TEST(TenebrixRender, GlobalContrastNeutral) {
    TXControls c;
    c[0] = 2;
    c[229] = 1;
    Picture<std::uint8_t> pic(2, 1, 1);
    // The samples are replaced before image() is called, so the pointers it takes refer to these
    // two pixels.
    pic.in = {200, 100, 50, 90, 90, 90};
    pic.out = pic.in;
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_EQ(pic.out, (std::vector<std::uint8_t>{199, 100, 51, 90, 90, 90}));
    p.c[64] = 100;
    pic.out = pic.in;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_EQ(pic.out, pic.in);
}

// Preview renders that reuse cached layers give the bytes of a fresh render.
TEST(TenebrixRender, CachedLayersMatchFreshRenders) {
    TXControls c = defaults();
    c[25] = 30;
    Picture<std::uint8_t> pic(80, 50, 2);
    TXRenderState st;
    TXRenderParams p;
    p.dialogUp = true;
    p.threads = 3;
    // Renders from the untouched input and returns a copy. Two calls in one EXPECT_EQ share pic
    // and p and may run in either order, so each call sets the controls and the output anew.
    auto once = [&](const TXControls& cc, TXRenderState& s) {
        p.c = cc;
        pic.out = pic.in;
        EXPECT_TRUE(renderTenebrix<std::uint8_t>(s, p, pic.geometry(), pic.image()));
        return pic.out;
    };
    once(c, st);
    // All three layers must be held now, or the steps below would compare fresh renders with fresh
    // renders.
    EXPECT_TRUE(st.layerCurrent(0) && st.layerCurrent(1) && st.layerCurrent(2));
    // Mix-only change, then a change of the Local intensity that the Shadows step reads.
    for (auto [ctl, v] : {std::pair{70, 60}, std::pair{72, 80}, std::pair{12, 10}, std::pair{30, 90}}) {
        // Changes add up: control 70 is still 60 when 72 becomes 80. Only st carries layers from
        // step to step; fresh begins empty and gives the reference.
        c[ctl] = v;
        TXRenderState fresh;
        EXPECT_EQ(once(c, st), once(c, fresh)) << "control " << ctl;
    }
    // Edge mixes and the mixed plane that Stretch needs, beside a cached tolerance layer.
    c[19] = 0;
    c[74] = 3;
    c[41] = 10;
    // Fills the cache for the new controls first, so that each step below differs from it in one
    // control.
    once(c, st);
    for (auto [ctl, v] : {std::pair{71, 70}, std::pair{76, 4}, std::pair{22, 20}, std::pair{42, 40}}) {
        c[ctl] = v;
        TXRenderState fresh;
        EXPECT_EQ(once(c, st), once(c, fresh)) << "control " << ctl;
    }
}

// The preview keeps its planes for the next render; the final render gives them back, also
// when the user aborts it, and a render after that starts afresh with the same result.
TEST(TenebrixRender, FinalRenderReleasesItsPlanes) {
    TXControls c = defaults();
    Picture<std::uint8_t> pic(80, 50, 2);
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    p.dialogUp = true;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    // At least 12000 bytes, three for each of the 80 * 50 pixels.
    EXPECT_GE(st.bytesHeld(), 3u * 80 * 50);
    EXPECT_TRUE(st.layerCurrent(0));
    // The state filled by the preview now goes into a final render, which must empty it. The
    // second final render starts from that empty state and has to match.
    p.dialogUp = false;
    pic.out = pic.in;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    const auto first = pic.out;
    EXPECT_EQ(st.bytesHeld(), 0u);
    EXPECT_FALSE(st.layerCurrent(0) || st.layerCurrent(1) || st.layerCurrent(2));
    pic.out = pic.in;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_EQ(pic.out, first);
    int polls = 0;
    // Lets three polls pass and aborts at the fourth, so the release is also tested on the path
    // that returns false.
    p.hooks.testAbort = [&] { return ++polls > 3; };
    EXPECT_FALSE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_EQ(st.bytesHeld(), 0u);
}

// An uninterrupted render counts the abort polls and gives the reference. New states are then
// stopped part-way and rendered again; the retry matches only if no half-built layer is taken for
// a finished one.
TEST(TenebrixRender, AbortedPreviewLeavesNoStaleLayer) {
    TXControls c = defaults();
    c[25] = 20;
    Picture<std::uint8_t> pic(80, 50, 2);
    TXRenderParams p;
    p.c = c;
    p.dialogUp = true;
    // One thread keeps the order and number of polls repeatable, so a count from the first render
    // marks the same place in the later ones.
    p.threads = 1;
    // With a limit this high the hook only counts.
    int calls = 0, limit = 1 << 30;
    p.hooks.testAbort = [&] { return ++calls > limit; };
    {
        TXRenderState st;
        EXPECT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    }
    const int total = calls;
    const auto fresh = pic.out;
    for (int at : {total / 5, total / 2, total * 4 / 5}) {
        TXRenderState st;
        calls = 0;
        // If the full render polls 100 times, the first pass sets 20 here and the abort comes at
        // poll 21.
        limit = at;
        pic.out = pic.in;
        EXPECT_FALSE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image())) << at;
        // At least one layer must be out of date after the abort; layers finished before it may
        // stay current.
        EXPECT_FALSE(st.layerCurrent(0) && st.layerCurrent(1) && st.layerCurrent(2)) << at;
        limit = 1 << 30;
        pic.out = pic.in;
        EXPECT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
        EXPECT_EQ(pic.out, fresh) << "after an abort at " << at;
    }
}

TEST(TenebrixRender, StretchAtMaximumNeverBlackens) {
    TXControls c;
    c[0] = 2;
    c[229] = 1;
    c[41] = 128;
    for (bool dialog : {true, false}) {
        Picture<std::uint8_t> pic(64, 64, 3);
        TXRenderState st;  // without dialog: no preview stored points before
        TXRenderParams p;
        p.c = c;
        p.dialogUp = dialog;
        ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
        long sum = 0;
        for (auto v : pic.out) sum += v;
        // 64 * 64 * 3 * 40 = 491520, so the mean sample must be above 40; a black picture would
        // sum to 0.
        EXPECT_GT(sum, 64L * 64 * 3 * 40) << dialog;
    }
}

TEST(TenebrixRender, SelectionOnlyInThePreview) {
    TXControls c = defaults();
    c[0] = 2;
    // A strong change, so that an unchanged preview can only be due to the mask.
    c[46] = 200;
    for (bool dialog : {true, false}) {
        Picture<std::uint8_t> pic(30, 20, 4);  // mask all 0: nothing selected
        TXRenderState st;
        TXRenderParams p;
        p.c = c;
        p.dialogUp = dialog;
        // Set in both passes: the expected results differ by dialogUp alone.
        p.selectionPreview = true;
        ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image(true)));
        if (dialog) EXPECT_EQ(pic.out, pic.in);
        else EXPECT_NE(pic.out, pic.in);  // the host blends the selection of the final render
    }
}

// The call texts are streamed: GCC 12 warns falsely (-Wrestrict) on chains of string + at -O2.
template <class... T>
std::string cat(const T&... parts) {
    // The fold writes the parts from left to right into one stream: "val ", 44, " ", 30 becomes
    // "val 44 30".
    std::ostringstream o;
    (o << ... << parts);
    return o.str();
}

// Records hook calls as text, in call order. The lambdas keep a pointer to this object, so it must
// stay in place and outlive every render that uses its hooks.
struct HookLog {
    std::vector<std::string> calls;
    TXRenderHooks hooks() {
        TXRenderHooks h;
        h.setHostCursor = [this](bool watch) { calls.push_back(watch ? "watch" : "arrow"); };
        h.setPreviewCursor = [this](int i) { calls.push_back(cat("preview ", i)); };
        h.setCtlState = [this](int ctl, int s) { calls.push_back(cat("state ", ctl, " ", s)); };
        h.setCtlText = [this](int ctl, const std::string& t) { calls.push_back(cat("text ", ctl, " ", t)); };
        h.setCtlVal = [this](int ctl, int v) { calls.push_back(cat("val ", ctl, " ", v)); };
        // Answers without logging: table 25, entry 93 gives "t25.93", which a test can recognise
        // inside a control's text.
        h.languageText = [](int table, int n) { return cat("t", table, ".", n); };
        h.triggerEvent = [this](int e) { calls.push_back(cat("event ", e)); };
        h.clearHistogram = [this] { calls.push_back("clear"); };
        h.refreshPreview = [this] { calls.push_back("refresh"); };
        return h;
    }
    // Compares whole entries, so "state 252 2" does not match "state 252 20".
    bool has(const std::string& s) const { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
};

TEST(TenebrixRender, CursorRestoredWithAndWithoutDialog) {
    for (bool dialog : {false, true}) {
        HookLog log;
        Picture<std::uint8_t> pic(20, 10, 5);
        TXRenderState st;
        TXRenderParams p;
        p.c = defaults();
        p.dialogUp = dialog;
        p.hooks = log.hooks();
        ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
        ASSERT_FALSE(log.calls.empty());
        // The watch must come before every other hook call; the arrow may come anywhere in the
        // log.
        EXPECT_EQ(log.calls.front(), "watch");
        EXPECT_TRUE(log.has("arrow"));
        if (dialog) {
            EXPECT_TRUE(log.has("preview 0"));
            EXPECT_TRUE(log.has("state 252 2"));
            EXPECT_TRUE(log.has("clear"));
        }
    }
}

TEST(TenebrixRender, JoinedCurveAndHistogramEvents) {
    HookLog log;
    Picture<std::uint8_t> pic(20, 10, 5);
    TXRenderState st;
    TXRenderParams p;
    p.c = defaults();
    p.c[40] = 30;
    p.c[44] = 10;
    // Joins the two curve controls: 40 holds 30 and 44 holds 10, so the render must report 44 as
    // moved to 30.
    p.c[45] = 1;
    p.c[9] = 1;
    p.dialogUp = true;
    p.hooks = log.hooks();
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_TRUE(log.has("val 44 30"));
    EXPECT_TRUE(log.has("event 1"));
    EXPECT_TRUE(log.has("event 0"));
}

TEST(TenebrixRender, SplitLineAndBlownHighlights) {
    TXControls c = defaults();
    c[0] = 2;
    c[46] = 300;
    c[39] = 2;
    c[206] = 1;
    c[9] = 2;
    Picture<std::uint16_t> pic(16, 8, 6);
    pic.in[0] = pic.in[1] = pic.in[2] = 32768;  // already white: never counted as blown
    pic.out = pic.in;
    HookLog log;
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    p.dialogUp = true;
    p.hooks = log.hooks();
    ASSERT_TRUE(renderTenebrix<std::uint16_t>(st, p, pic.geometry(), pic.image()));
    // Column 8 is the middle of 16 pixels, and the index picks its first channel. The line
    // alternates by row: 0 on even rows, 32640 on odd ones.
    for (int y = 0; y < 8; ++y) EXPECT_EQ(pic.out[(y * 16 + 8) * 3], (y & 1) ? 32640 : 0) << y;
    EXPECT_EQ(pic.out[0], 32768);
    bool titled = false;
    // rfind from position 0 tests only the start of the entry, so the text after the colon is left
    // open.
    for (const auto& s : log.calls) titled |= s.rfind("text 206 t25.93: ", 0) == 0;
    EXPECT_TRUE(titled);
}

TEST(TenebrixRender, PreviewOffKeepsInput) {
    TXControls c = defaults();
    c[229] = 0;
    // Asks for the split line, which must not be drawn either while control 229 is 0.
    c[39] = 2;
    Picture<std::uint8_t> pic(20, 10, 7);
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    p.dialogUp = true;
    ASSERT_TRUE(renderTenebrix<std::uint8_t>(st, p, pic.geometry(), pic.image()));
    EXPECT_EQ(pic.out, pic.in);
}

}  // namespace

// FNV-1a of every output byte: pins the whole render, so that faster passes must give the same
// image. The picture has a flat block (empty local ranges), an odd width (vector tails) and
// 3 or 4 samples a pixel.
template <class T>
std::uint64_t renderHash(const TXControls& c, int planes, bool dialog) {
    Picture<T> pic(331, 203, 5);
    // Fills every sample with four fifths of full scale, 204 in 8 bits. The loops overwrite the
    // first three of each pixel, so a fourth keeps this value.
    std::vector<T> in(pic.in.size() / 3 * planes, static_cast<T>(txMax<T>() * 4 / 5));
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            for (int k = 0; k < 3; ++k) {
                // The block is 130 by 80 pixels, with all three channels at a third of full scale,
                // 85 in 8 bits.
                const bool flat = y >= 40 && y < 120 && x >= 100 && x < 230;
                const std::size_t i = static_cast<std::size_t>(y) * pic.w + x;
                in[i * planes + k] = flat ? static_cast<T>(txMax<T>() / 3) : pic.in[i * 3 + k];
            }
    TXRenderParams p;
    p.c = c;
    p.threads = 4;
    p.dialogUp = dialog;
    const std::vector<T> out = renderSamples(in, planes, pic.geometry(), p);
    std::uint64_t hash = 1469598103934665603ull;
    const auto* b = reinterpret_cast<const unsigned char*>(out.data());
    // Runs over bytes, not samples, so a 16-bit hash depends on the byte order in memory. The
    // product wraps at 64 bits by design of the hash.
    for (std::size_t i = 0; i < out.size() * sizeof(T); ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    return hash;
}

TEST(TenebrixRender, OutputBytesPinned) {
    // Controls are written over the defaults, and each sample type has its own hash. A change
    // meant to alter pixels needs new numbers here; a failing check prints the computed one.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> controls;
        int planes;
        bool dialog;
        std::uint64_t hash8, hash16;
    };
    const Case cases[] = {
        {"Novice", {{0, 0}}, 3, false, 5914074897953247929ull, 5646404437907020925ull},
        {"Expert edges", {{0, 7}, {74, 3}, {76, 4}, {78, 4}}, 3, false, 1681174459966213692ull, 8618912068014419065ull},
        {"Expert blends", {{0, 7}, {74, 1}, {76, 2}, {78, 3}, {70, 80}, {72, 150}}, 3, false, 16916591408831422571ull, 16112541500967255379ull},
        {"Expert saturation methods", {{0, 7}, {59, -30}, {54, 3}, {64, 20}}, 3, false, 6907104468111728728ull, 5818065781275378950ull},
        {"Adaptive narrow", {{0, 4}, {38, 1}, {32, 40}, {33, -30}, {34, 90}}, 3, false, 6904704562841661466ull, 6276577706693128239ull},
        {"Local shadows", {{0, 5}, {25, 40}, {46, -50}}, 3, false, 9622583952155443840ull, 745101849552735425ull},
        {"Local compress", {{0, 5}, {20, 30}, {21, 170}, {24, 90}}, 3, false, 12836635202044634008ull, 14751732692684480095ull},
        {"Novice stretch", {{0, 0}, {41, 10}, {42, 30}}, 3, false, 1684632660353982907ull, 18317135946624572254ull},
        {"Expert with alpha", {{0, 7}, {59, 40}, {54, 2}}, 4, false, 7499737181184029140ull, 5325185381819250098ull},
        {"Expert preview", {{0, 7}, {39, 2}, {206, 1}}, 3, true, 2734670955993137545ull, 17550815809292966931ull},
        // The tolerance search: short radii tried neighbour by neighbour, long ones through the
        // search trees, with and without the edge mask.
        {"Adaptive tolerance", {{0, 4}, {19, 0}}, 3, false, 8785563558710802094ull, 12993539279725096395ull},
        {"Adaptive tolerance no mask", {{0, 4}, {19, 0}, {36, 0}, {31, 20}}, 3, false, 12813699804159418985ull, 396632087690160186ull},
        {"Adaptive tolerance long radius", {{0, 4}, {19, 0}, {30, 300}}, 3, false, 16978922115956292351ull, 1860360577126464161ull},
        {"Expert tolerance preview", {{0, 7}, {19, 0}, {30, 150}, {36, 0}}, 3, true, 854353063598770895ull, 5006372480942718189ull},
    };
    for (const Case& k : cases) {
        // Each case starts from the defaults again, so the order of the cases has no effect.
        TXControls c = defaults();
        for (auto [i, v] : k.controls) c[i] = v;
        EXPECT_EQ(renderHash<std::uint8_t>(c, k.planes, k.dialog), k.hash8) << k.name << " 8-bit";
        EXPECT_EQ(renderHash<std::uint16_t>(c, k.planes, k.dialog), k.hash16) << k.name << " 16-bit";
    }
}
