#include "GRRender.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "GRMasks.h"
#include "GRNoise.h"
#include "GRRows.h"
#include "GRTables.h"
#include "QuoBlur.h"
#include "QuoCellOps.h"
#include "QuoColor.h"
#include "QuoRows.h"
#include "QuoScratch.h"
#include "QuoThreads.h"

namespace grisolde {

bool colorizeOn(const Record& r) {
    const int k = r[kColorize];
    return (k == 2 || k == 3 || k == 5 || k == 6) && r[kSaturation] > -100;
}
bool labOn(const Record& r) { return r[kLab] > 1 && r[kLabIntensity] > 0; }
bool toneTableOn(const Record& r) {
    return r[kBrighten] != 0 || r[kAmplify] != 0 || r[kSContrast] != 0 || r[kHContrast] != 0;
}
bool softenOn(const Record& r) {
    const int k = r[kSoften];
    return (k == 2 || k == 3 || k == 4 || k == 6 || k == 7) && r[kSoftIntensity] > 0;
}
bool maskViewOn(const Record& r) {
    const int k = r[kMaskKind];
    return (r[kViewN] || r[kViewP]) && k >= 2 && k <= 7;
}

namespace {

inline int y601(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }
inline int y709(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }
inline int avg3(int r, int g, int b) { return (r + g + b) / 3; }

bool grainOn(int k) { return (k >= 2 && k <= 5) || (k >= 7 && k <= 10); }
bool isMaskKind(int k) { return k == kLinear || k == kCircular || k == kColorMask || k == kSaturationMask ||
                                k == kBrightnessMask; }

// The grey of a filter colour: the colour's components weigh the channels; a sum of 0 gives the
// average.
struct FilterWeights {
    int fr = 0, fg = 0, fb = 0;
    Divider sum;
    FilterWeights() = default;
    FilterWeights(int r, int g, int b) : fr(r), fg(g), fb(b), sum(std::int64_t(r) + g + b) {}
    int grey(int r, int g, int b) const {
        if (sum.d == 0) return avg3(r, g, b);
        return sum.div(std::int64_t(fr) * r + std::int64_t(fg) * g + std::int64_t(fb) * b);
    }
};

}  // namespace

// Tables a render fills for its settings, kept in the state with the settings they were filled
// for, so that the next render of the same settings takes them as they are.
struct RenderTables {
    struct Key {
        std::vector<int> values;
        bool ready = false;  // filled in full for `values`
        // Whether the table holds the tables of v; else it is taken for v, to be filled.
        bool holds(std::vector<int> v) {
            if (ready && v == values) return true;
            values = std::move(v);
            ready = false;
            return false;
        }
    };
    Key toneKey, tintKey[9], curveKey[201], curveIntKey[201], noiseKey, maskKey, chainKey, fieldKey;
    Table tone;
    std::array<Table, 9> tint;
    std::array<Table, 201> curves;  // Selective contrast curves by contrast -100..100
    std::array<std::vector<int>, 201> curveInts;  // their int copies, for the row kernels
    std::vector<std::uint8_t> noise;          // one-value grain samples by that value
    std::vector<std::uint16_t> fieldNoise;    // the grain field's draws by that value
    std::vector<std::uint8_t> mask;           // the colour mask by hue and saturation
    std::vector<std::array<std::uint16_t, 3>> chain;
    std::vector<int> fieldDelta;  // 32769 entries, filled afresh by every grain render
};

RenderState::RenderState() = default;
RenderState::~RenderState() = default;

namespace {

// The state's planes, one slot each.
enum Slot { kPass1Slot, kMultigradeSlot, kKeptMaskSlot, kSoftPlanesSlot, kSoftMaskSlot, kFieldSlot, kDrawsSlot };
static_assert(kDrawsSlot < RenderState::kSlots);

// Cells that a pass writes in full before any are read, held by the render's state.
template <class C>
struct Cells {
    C* cells = nullptr;
    void make(RenderState& state, Slot slot, std::int64_t n) {
        cells = static_cast<C*>(state.plane(slot, static_cast<std::size_t>(n) * sizeof(C)));
    }
    C* data() const { return cells; }
    explicit operator bool() const { return cells != nullptr; }
    C& operator[](std::int64_t i) const { return cells[i]; }
};

struct Px {
    int r, g, b;     // working colour
    int r0, g0, b0;  // input at the source position
};

template <class T>
struct Renderer {
    static constexpr bool k16 = sizeof(T) == 2;
    static constexpr int s = k16 ? 128 : 1, max = 255 * s, mid = 128 * s;
    static constexpr int hslScale = k16 ? 32640 : 255;

    RenderState& state;
    RenderTables& kept;
    const RenderParams& P;
    const Record& c;
    const Geometry& G;
    const Image<T>& img;
    const std::array<int, 1024>& sine = sineTable();
    int w = 0, h = 0, threads = 1;

    // Set-up values.
    int R15 = 0, G15 = 0, B15 = 0, L15 = 0;
    FilterWeights filter, highlight;  // Color Filter / Split B/W shadows, Split B/W highlights
    Divider mixer;                    // the Channel Mixer's Preserve divisor
    bool colorize = false, lab = false, tone = false, multigrade = false, soften = false, maskView = false;
    bool runMultigrade = false, runSoften = false, multiPass = false;
    int kind = 0;
    bool ndGrad = false;
    int labLo = 0, labHi = 0;
    Linear linear;
    Radial circular, vignette;
    ColorMask colorMask;
    bool vignetteOn = false, frameOn = false;
    bool closing = false;  // any stage after the chain: grain, mask blend, vignette, frame, selection
    int vigTransparency = 0, vigColor[3] = {};
    FrameBox frame;
    int frameTransparency = 0, frameInvert = 0, frameColor[3] = {};
    std::vector<RenderTables::Key*> filling;  // keys of the tables this render fills
    const Table& toneT = kept.tone;
    const std::array<Table, 9>& tint = kept.tint;
    struct Range {
        bool used = false;
        int o = 0, e = 0, p = 0;
        Divider boost;                   // 101 - p
        int borders[4] = {};
        std::array<std::uint8_t, 256> weight{};  // hueWeight by hue, for the eight hue ranges
        const Table* curve = nullptr;  // shared by the ranges of one contrast
    } ranges[kRanges];
    bool selective = false, selExpert = false;
    std::array<std::uint8_t, 256> hueRanges{};  // by hue: the used hue ranges of weight >= 1, a bit each
    Ramp splitRamp, tintRamp, labRamp;  // the transitions of Split B/W, Split Toning and the lith band
    // The Lab effect, Colorize and the tone table turn a grey pixel into a colour that depends on
    // its level alone: by level, when a render has enough pixels to pay for the table.
    const std::array<std::uint16_t, 3>* chain = nullptr;  // by level, when tabulated
    int chainLevelsCount = 0;
    int grain = 0, grainI = 0, grainSize = 0;
    bool colourGrain = false, grainTone = false;
    std::array<std::uint8_t, 256> w14{};
    Cells<std::uint16_t> field;        // grain field, a w x h plane for each grain plane, blurred
    int fieldRadius = 0;
    std::vector<int>& fieldDelta = kept.fieldDelta;  // by field value (0..32768): the grain it gives
    std::array<int, QUO_MAX_THREADS> fieldLo{}, fieldHi{}, planeLo{}, planeHi{};  // spans by worker
    Cells<std::uint8_t> draws;         // per-pixel grain samples of the last pass, in pixel order
    int grainPlanes = 1;
    int grainDraws = 1;                // sequence values one sample takes
    const std::uint8_t* drawTable = nullptr;      // one-value samples by that value, for many draws
    const std::uint16_t* fieldByValue = nullptr;  // the field's draws by that value
    Cells<T> pass1, mgLayer;           // arrays 10 and 11; outside the effect rectangle 0
    Cells<std::uint8_t> keptMask;      // the colour mask by pixel, from pass 1 for the later passes
    Cells<T> softPlanes;               // the colour soften blurs, one plane a channel
    Cells<T> softMask;                 // the one-plane soften layer of kinds 6 and 7
    T* layer = nullptr;                // the soften layer: softPlanes or softMask
    int layerPlanes = 1;
    std::array<int, 256> weights{};    // w14 as ints, for the row kernels
    SoftenRun<T> softRun;              // the soften pass's switches, when it runs by runs
    bool softenByRuns = false;
    ConvertRun convertArgs;            // pass 1's, likewise
    bool pass1ByRuns = false;
    SelectiveRun selectiveArgs;        // the used ranges, with int copies of their tables
    std::array<std::array<int, 256>, 8> rangeWeights{};
    std::vector<int> curveCopies;  // contrasts (+100) whose int copies this render makes
    // Split view.
    int L = 0, R = 0, Tp = 0, B = 0;
    int split = 0;
    bool multi = false;
    int dx = 0, dy = 0;

    Renderer(RenderState& st, const RenderParams& p, const Geometry& g, const Image<T>& i)
        : state(st), kept(st.tables()), P(p), c(p.rec), G(g), img(i), w(g.w()), h(g.h()), threads(std::clamp(p.threads, 1, QUO_MAX_THREADS)) {}

    // --- pixels ---------------------------------------------------------------------------

    void readIn(int x, int y, int& r, int& g, int& b) const {
        const T* q = img.in.at(x - G.x0, y - G.y0);
        if (img.in.planes >= 3) r = q[0], g = q[1], b = q[2];
        else r = g = b = q[0];
    }
    [[gnu::always_inline]] void writeOut(int x, int y, int r, int g, int b) const {
        T* q = img.out.at(x - G.x0, y - G.y0);
        const int top = k16 ? 32768 : 255;
        q[0] = T(std::clamp(r, 0, top));
        if (img.out.planes >= 3) q[1] = T(std::clamp(g, 0, top)), q[2] = T(std::clamp(b, 0, top));
    }
    static int clampMax(int v) { return v < 0 ? 0 : v > max ? max : v; }
    static void clamp(Px& p) { p.r = clampMax(p.r), p.g = clampMax(p.g), p.b = clampMax(p.b); }
    std::int64_t at(int x, int y) const { return std::int64_t(y - G.y0) * w + (x - G.x0); }

    // --- set-up ---------------------------------------------------------------------------

    void setUp() {
        const auto sw = static_cast<std::uint32_t>(c[kMaskColor]);
        R15 = Rval(sw), G15 = Gval(sw), B15 = Bval(sw);
        L15 = rgb2hsl(R15, G15, B15, 2, 255);
        colorMask = ColorMask::make(L15, R15, G15, B15, c[kLimit]);
        const int sat = 2 * c[kContrast] + 256;
        int fw[3], hl[3];
        hsl2rgbTriple(c[kHue], sat, 128, 255, fw);
        hsl2rgbTriple(c[kHighlightHue], sat, 128, 255, hl);
        filter = FilterWeights(fw[0], fw[1], fw[2]);
        highlight = FilterWeights(hl[0], hl[1], hl[2]);
        mixer = Divider(std::int64_t(c[kHue]) + c[kGreen] + c[kBlue] + 600);

        colorize = colorizeOn(c), lab = labOn(c), tone = toneTableOn(c);
        multigrade = c[kMultigrade] != 0, soften = softenOn(c), maskView = maskViewOn(c);
        runMultigrade = multigrade && !maskView, runSoften = soften && !maskView;
        multiPass = runMultigrade || runSoften;
        kind = c[kMaskKind];
        if (kind == kColorMask && std::int64_t(w) * h > 4 * 65536 && colorMask.limit >= 1) {
            if (!keep(kept.maskKey, {colorMask.l, colorMask.rr, colorMask.gr, colorMask.br, colorMask.limit})) {
                kept.mask.resize(256 * 256);
                addTable(256, 16, [this](int a, int b) { colorMask.tabulate(kept.mask.data(), a, b); });
            }
            colorMask.useTable(kept.mask.data());
        }
        ndGrad = kind == kLinear && c[kNDGrad];

        const int* v = c.maskSets[kVignetteSet];
        const int* f = c.maskSets[kFrameSet];
        vignetteOn = kind == kVignette || c[kLockVignette];
        frameOn = kind == kFrame || c[kLockFrame];
        vigTransparency = v[4], frameTransparency = f[4], frameInvert = f[3];
        const auto vc = static_cast<std::uint32_t>(v[5]), fc = static_cast<std::uint32_t>(f[5]);
        vigColor[0] = Rval(vc) * s, vigColor[1] = Gval(vc) * s, vigColor[2] = Bval(vc) * s;
        frameColor[0] = Rval(fc) * s, frameColor[1] = Gval(fc) * s, frameColor[2] = Bval(fc) * s;

        if (c[kLab] == 3) {
            const int T0 = c[kLabThreshold];
            labLo = std::max(0, (T0 - c[kLabShadows] * T0 / 128) * s);
            labHi = std::min(max, ((255 - T0) * c[kLabHighlights] / 128 + T0) * s);
            labRamp = Ramp(labLo, labHi, max);
        }
        splitRamp = Ramp((c[kSplitThreshold] - c[kSplitTransition]) * s, (c[kSplitThreshold] + c[kSplitTransition]) * s, max);
        tintRamp = Ramp((c[kTintThreshold] - c[kTintTransition]) * s, (c[kTintThreshold] + c[kTintTransition]) * s, max);
        linear = Linear::make(G.Y, c[kOffset], c[kDensity], c[kRotation]);
        circular = Radial::make(G.X, G.Y, c[kOffset], c[kDensity], c[kOvality], c[kRotation]);
        if (vignetteOn) vignette = Radial::make(G.X, G.Y, v[0], v[1], v[2], v[3]);

        setUpSelective();
        // The curve tables, each a few thousand powers in 16-bit, are filled in parts in the
        // render's first stage.
        const int N = tableSize(k16);
        if (colorize && c[kColorize] == 3) {
            const TintShifts ts{c[kTintRed], c[kTintGreen], c[kTintBlue], c[kTintContrast], c[kTonality],
                                c[kTintPreserve] != 0};
            for (int row = 0; row < 9; ++row) {
                const TintCurve curve(ts, row, k16);
                if (!curve.used || keep(kept.tintKey[row], {k16, row, curve.x, curve.C})) continue;
                Table& t = kept.tint[std::size_t(row)];
                t.resize(std::size_t(N));
                addTable(N, kTablePart, [&t, curve](int a, int b) { curve.fill(t.data(), a, b); });
            }
        }
        if (tone && !keep(kept.toneKey, {k16, c[kBrighten], c[kSContrast], c[kHContrast], c[kAmplify]})) {
            kept.tone.resize(std::size_t(N));
            addTable(N, kTablePart, [this, curve = ToneCurve(c[kBrighten], c[kSContrast], c[kHContrast], c[kAmplify], k16)](
                                        int a, int b) { curve.fill(kept.tone.data(), a, b); });
        }
        if (selExpert)
            for (auto& rg : ranges)
                if (rg.used && rg.e != 0) {
                    const int e = rg.e + 100;
                    Table& t = kept.curves[std::size_t(e)];
                    if (!keep(kept.curveKey[e], {k16, c[kBrighten]})) {
                        t.resize(std::size_t(N));
                        addTable(N, kTablePart, [&t, curve = SelectiveCurve{selectiveExponent(rg.e, c[kBrighten]), k16}](
                                                    int a, int b) { curve.fill(t.data(), a, b); });
                    }
                    rg.curve = &t;
                }
        setUpGrain();
        setUpChain();
        if (frameOn) frame = FrameBox::make(G.X, G.Y, f[0], f[1], f[2]);
        setUpSplit();
        closing = grain || (isMaskKind(kind) && !ndGrad) || vignetteOn || frameOn ||
                  (P.selectionPreview && img.mask.data);
    }

    void setUpSelective() {
        const int mode = c[kSelective];
        selective = mode == 2 || mode == 3;
        selExpert = mode == 3;
        if (!selective) return;
        const int used = selExpert ? kRanges : 7;
        for (int i = 0; i < used; ++i) {
            Range& rg = ranges[i];
            rg.o = std::clamp(c.selective[i][0], -100, 100);
            if (selExpert) {
                rg.e = std::clamp(c.selective[i][1], -100, 100);
                rg.p = std::clamp(c.selective[i][4], 0, 100);
            } else {
                rg.p = c[kBoost] ? 50 : 0;
            }
            for (int k = 0; k < 4; ++k) rg.borders[k] = c.hueBorders[i][k] & 255;
            rg.used = rg.o != 0 || rg.e != 0;
            rg.boost = Divider(101 - rg.p);
            if (rg.used && i < 8)
                for (int hue = 0; hue < 256; ++hue) {
                    rg.weight[hue] = std::uint8_t(hueWeight(hue, rg.borders));
                    if (rg.weight[hue] >= 1) hueRanges[hue] |= std::uint8_t(1u << i);
                }
        }
    }

    void setUpChain() {
        // Enhanced-partial colorize reads the photograph's saturation, not the grey.
        if (!(lab || colorize || tone) || (colorize && c[kColorize] == 5)) return;
        const int levels = (k16 ? 32768 : 255) + 1;
        if (std::int64_t(w) * h < 4 * std::int64_t(levels)) return;
        const int ctl[] = {kLab, kAmount, kAmountB, kDouble, kLabIntensity, kColorize, kSaturation, kTintRed, kTintGreen,
                           kTintBlue, kTintContrast, kTonality, kTintPreserve, kTintThreshold, kTintTransition, kBrighten,
                           kSContrast, kHContrast, kAmplify};
        std::vector<int> key = {k16, lab, colorize, tone, labLo, labHi};
        for (int n : ctl) key.push_back(c[n]);
        if (!keep(kept.chainKey, std::move(key))) {
            kept.chain.resize(std::size_t(levels));
            chainFill = true;
        }
        chain = kept.chain.data();
        chainLevelsCount = levels;
    }
    // Levels from .. to - 1 of the chain table, once the curve tables are filled.
    void chainLevels(int from, int to) {
        for (int v = from; v < to; ++v) {
            Px q{v, v, v, v, v, v};
            chainStages(q);
            kept.chain[std::size_t(v)] = {std::uint16_t(T(q.r)), std::uint16_t(T(q.g)), std::uint16_t(T(q.b))};
        }
    }

    void setUpGrain() {
        grain = c[kGrain];
        if (!grainOn(grain)) {
            grain = 0;
            return;
        }
        grainI = c[kGrainIntensity];
        grainSize = c[kGrainSize];
        colourGrain = grain >= 7;
        grainPlanes = colourGrain ? 3 : 1;
        grainDraws = drawsPerSample(grainType());
        if (grainDraws == 1 && std::int64_t(w) * h * grainPlanes > 4 * 32768) {
            if (!keep(kept.noiseKey, {grainType(), grainI / 2})) {
                noiseFill = true;
                kept.noise.resize(32768);
                kept.fieldNoise.resize(32768);
                addTable(32768, 4096, [this, type = grainType()](int a, int b) {
                    noiseByValue(128, type, grainI / 2, kept.noise.data(), a, b);
                    for (int v = a; v < b; ++v) kept.fieldNoise[std::size_t(v)] = kept.noise[std::size_t(v)] > 127 ? 32768 : 0;
                });
            }
            drawTable = kept.noise.data();
            fieldByValue = kept.fieldNoise.data();
        }
        grainTone = c[kGrainHighlights] || c[kGrainShadows] || c[kGrainMidtones];
        w14 = grainWeights();
        fieldRadius = grainBlurRadius(grainSize, G.zoom);
        fieldDelta.resize(32769);
        fieldLo.fill(INT_MAX), fieldHi.fill(INT_MIN), planeLo.fill(INT_MAX), planeHi.fill(INT_MIN);
    }

    // Grain samples, one per cell and plane, each at its own place in the sequence: sample j of a
    // run of them starting at sequence value `first` begins at value first + j * grainDraws.
    // Row y fills out[0 .. w * planes) from sample (y - y0) * w * planes on.
    template <class F>
    void drawRow(std::uint64_t first, int y, F&& store) const {
        const GrainRng::Step next = GrainRng::power(std::uint64_t(grainDraws));
        const std::int64_t j0 = at(G.x0, y) * grainPlanes;
        GrainRng slot(P.grainSeed);
        slot.skip(first + std::uint64_t(j0) * std::uint64_t(grainDraws));
        for (int x = G.x0; x < G.x1; ++x)
            for (int z = 0; z < grainPlanes; ++z) {
                GrainRng g = slot;
                store(x, z, draw(g));
                slot.apply(next);
            }
    }

    // The grain field: one draw per cell and plane, blurred; stretched to 0..32768 as the first
    // plane spans it, a field value gives the grain (f / 256 - 64) * intensity / 100.
    void fieldRow(int y) {
        const std::int64_t cells = std::int64_t(w) * h;
        if (fieldByValue) {
            // One value a sample: the row comes from the sequence by value.
            GrainRng slot(P.grainSeed);
            slot.skip(std::uint64_t(at(G.x0, y) * grainPlanes));
            std::uint16_t* rows[3] = {};
            for (int z = 0; z < grainPlanes; ++z) rows[z] = field.data() + z * cells + at(G.x0, y);
            slot.fill(w, grainPlanes, fieldByValue, rows);
        } else {
            drawRow(0, y, [&](int x, int z, int n) { field[z * cells + at(x, y)] = n > 127 ? 32768 : 0; });
        }
    }
    // The blurred field's span over row y: the first plane's, and every plane's for the extent
    // of the table; by worker, met once every row is through.
    void fieldSpanRow(int worker, int y) {
        const std::int64_t cells = std::int64_t(w) * h;
        const std::uint16_t* f = field.data() + at(G.x0, y);
        int l0 = planeLo[std::size_t(worker)], h0 = planeHi[std::size_t(worker)];
        for (int x = 0; x < w; ++x) l0 = std::min(l0, int(f[x])), h0 = std::max(h0, int(f[x]));
        int la = std::min(fieldLo[std::size_t(worker)], l0), ha = std::max(fieldHi[std::size_t(worker)], h0);
        for (int z = 1; z < grainPlanes; ++z)
            for (int x = 0; x < w; ++x) la = std::min(la, int(f[z * cells + x])), ha = std::max(ha, int(f[z * cells + x]));
        planeLo[std::size_t(worker)] = l0, planeHi[std::size_t(worker)] = h0;
        fieldLo[std::size_t(worker)] = la, fieldHi[std::size_t(worker)] = ha;
    }
    // Part k of `parts` of the grain by field value, over the span of every plane.
    void fieldDeltaPart(int k, int parts) {
        const int mn = *std::min_element(planeLo.begin(), planeLo.end()), mx = *std::max_element(planeHi.begin(), planeHi.end());
        const int lo = *std::min_element(fieldLo.begin(), fieldLo.end()), hi = *std::max_element(fieldHi.begin(), fieldHi.end());
        const Divider range(mx - mn);
        const std::int64_t n = std::int64_t(hi) - lo + 1;
        for (int f = lo + int(k * n / parts), e = lo + int((k + 1) * n / parts); f < e; ++f) {
            const int stretched = mx == mn ? 0 : std::uint16_t(range.div((std::int64_t(f) - mn) * 32768));
            fieldDelta[std::size_t(f)] = (stretched / 256 - 64) * grainI / 100;
        }
    }

    int grainType() const {
        switch (grain) {
        case 2: return 0;
        case 3: return 1;
        case 4: return 2;
        case 5: return 3;
        default: return grain - 2;
        }
    }
    // One grain sample n of the current type (for colour grain, one channel's).
    int draw(GrainRng& g) const {
        if (drawTable) return drawTable[g.next15()];
        switch (grain) {
        case 3: return noise(g, 128, 1, 50);
        case 4: return noise(g, 128, 2, 100);
        default: return noise(g, 128, grainType(), grainI / 2);
        }
    }
    int deltaOf(int n) const {
        switch (grain) {
        case 3: return (n - 128) * grainI / 100;
        case 4: return (n - 128) * grainI / 300;
        default: return n - 128;
        }
    }

    void setUpSplit() {
        L = G.x0, R = G.x1, Tp = G.y0, B = G.y1;
        split = P.dialogUp ? c[kSplitView] : 0;
        multi = P.dialogUp && c[kMulti];
        if (!multi) dx = int(P.splitX / G.zoom), dy = int(P.splitY / G.zoom);
        const int midX = G.x0 + (G.x1 - G.x0) / 2 + dx, midY = G.y0 + (G.y1 - G.y0) / 2 + dy;
        switch (split) {
        case 2: case 7: L = midX; break;
        case 3: case 8: R = midX; break;
        case 4: case 9: Tp = midY; break;
        case 5: case 10: B = midY; break;
        default: break;
        }
    }

    bool inside(int x, int y) const { return x >= L && x < R && y >= Tp && y < B; }

    // Where pixel (x, y) takes its input: with Multi both halves show the same part.
    void source(int x, int y, int& xs, int& ys) const {
        xs = x, ys = y;
        if (!multi) return;
        if (split == 4 || split == 5 || split == 9 || split == 10) {
            const int half = (G.y1 - G.y0) / 2;
            ys = G.y0 + (half > 0 ? (y - G.y0) % half : 0) + int((P.splitY - G.y0) / (2.0 * G.zoom));
        } else if (split == 2 || split == 3 || split == 7 || split == 8) {
            const int half = (G.x1 - G.x0) / 2;
            xs = G.x0 + (half > 0 ? (x - G.x0) % half : 0) + int((P.splitX - G.x0) / (2.0 * G.zoom));
        }
        xs = std::clamp(xs, G.x0, G.x1 - 1), ys = std::clamp(ys, G.y0, G.y1 - 1);
    }

    // A pixel outside the effect rectangle: the untouched colour, or its Y709 grey.
    void outside(int x, int y) const {
        const bool grey = split >= 7;
        if (!grey && !((split >= 2 && split <= 5) && multi)) return;
        int xs, ys, r, g, b;
        source(x, y, xs, ys);
        readIn(xs, ys, r, g, b);
        if (grey) r = g = b = y709(r, g, b);
        writeOut(x, y, r, g, b);
    }

    // --- masks ----------------------------------------------------------------------------

    // Which mask kinds a pass computes; the others give 0.
    enum class MaskPass { kPass1Multi, kPass1, kSoften };

    // i: the pixel's cell, for the colour mask pass 1 kept.
    int maskValue(MaskPass pass, double mdx, double mdy, const Px& p, std::int64_t i = -1) const {
        std::int64_t raw = 0;
        const bool circleAllowed = c[kMaskColorOn] || !c[kVigBlur];
        switch (pass == MaskPass::kPass1Multi ? (ndGrad ? kLinear : 0) : kind) {
        case kLinear:
            if (pass != MaskPass::kSoften || !ndGrad) raw = linear.raw(mdx, mdy);
            break;
        case kCircular:
            if (pass == MaskPass::kSoften || circleAllowed) raw = circular.clamped(mdx, mdy);
            break;
        case kColorMask:
            raw = keptMask && i >= 0 ? int(keptMask[i]) : colorMask.clamped(p.r0 / s, p.g0 / s, p.b0 / s);
            break;
        case kSaturationMask: {
            const int v = std::max({std::abs(p.r0 - p.g0), std::abs(p.r0 - p.b0), std::abs(p.g0 - p.b0)}) / s;
            raw = toneBand(v, c[kTone], c[kLimit]);
            break;
        }
        case kBrightnessMask: raw = toneBand(y709(p.r0, p.g0, p.b0) / s, c[kTone], c[kLimit]); break;
        default: break;
        }
        int m = int(std::clamp<std::int64_t>(raw, 0, 255));
        return c[kInvert] ? 255 - m : m;
    }

    int vignetteValue(double mdx, double mdy) const {
        return vignette.clamped(mdx, mdy);
    }

    // --- pass-1 stages ----------------------------------------------------------------------

    void colorContrast(Px& p) const {
        const int k = c[kColorContrast] / 2;
        const int Y = y601(p.r, p.g, p.b);
        const int Lm = (k * (3 * p.r - p.g - p.b) + (100 - k) * Y) / 100;
        withLuma(p, p.r, p.g, p.b, Lm);
    }

    // The colour (r, g, b) with its luminance replaced by L, clamped.
    static void withLuma(Px& p, int r, int g, int b, int L) {
        const int Cb = (500 * b - 331 * g - 169 * r) / 500, Cr = (500 * r - 418 * g - 82 * b) / 500;
        p.r = L + 1402 * Cr / 2000, p.g = L - (714 * Cr + 346 * Cb) / 2000, p.b = L + 1771 * Cb / 2000;
        clamp(p);
    }

    // The grey of the conversion method; false for the separator values, which keep the colour.
    bool method(const Px& p, int& v) const {
        const int r = p.r, g = p.g, b = p.b, ct = c[kContrast];
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
        switch (c[kMethod]) {
        case 0: {
            const int Y = y709(r, g, b);
            if (ct == 0) v = Y;
            else if (ct > 0) v = ((255 - 16 * ct) * Y + 16 * ct * p.g0) / 255;
            else {
                const int wt = -16 * ct - 8;
                v = (wt * avg3(r, g, b) + (255 - wt) * Y) / 255;
            }
            return true;
        }
        case 1: {
            const int Lm = (mx + mn) / 2;
            v = ct == 0 ? Lm : ((ct + 1) * (r + g + b - mx - mn) + (63 - ct) * Lm) / 64;
            return true;
        }
        case 3: v = filter.grey(r, g, b); return true;
        case 4: {
            const int kr = c[kHue], kg = c[kGreen], kb = c[kBlue];
            int X;
            if (!c[kPreserve]) {
                X = (kr * r + kg * g + kb * b) / 100;
            } else {
                X = mixer.d == 0 ? avg3(r, g, b) : mixer.div((kr + 200) * r + (kg + 200) * g + (kb + 200) * b);
            }
            v = int(((std::int64_t(ct) + 128) * X - (std::int64_t(ct) + 64) * avg3(p.r0, p.g0, p.b0)) / 64);
            return true;
        }
        case 6: v = infraRed(p); return true;
        case 7: {
            const int vA = filter.grey(r, g, b), vB = highlight.grey(r, g, b);
            const int T0 = c[kSplitThreshold], W = c[kSplitTransition];
            const int lo = (T0 - W) * s, hi = (T0 + W) * s, a0 = avg3(p.r0, p.g0, p.b0);
            if (a0 < lo) v = vA;
            else if (a0 > hi) v = vB;
            else {
                const int wt = splitRamp.at(a0);
                v = int((std::int64_t(vB) * wt + std::int64_t(vA) * (max - wt)) / max);
            }
            return true;
        }
        default: return false;
        }
    }

    int infraRed(const Px& p) const {
        const int Y = y601(p.r, p.g, p.b), Rg = c[kRange], ct = c[kContrast];
        std::int64_t S;
        if (Rg <= 127) {
            const int t = 192 - Rg / 2 + ct;
            const std::int64_t A = std::int64_t(128 - t) * Y;
            const std::int64_t P1 = ((2 * p.g0 - p.b0) * std::int64_t(t) + A) / 128;
            const std::int64_t Q = ((p.r0 + p.g0 - p.b0) * std::int64_t(t) + A) / 128;
            S = Rg * Q + (128 - Rg) * P1;
        } else {
            const int u = (255 - Rg) * 48 / 128, t = u + 80 + ct;
            const std::int64_t A = std::int64_t(48 - u - ct) * Y;
            const std::int64_t P1 = ((p.r0 + p.g0 - p.b0) * std::int64_t(t) + A) / 128;
            const std::int64_t Q = ((3 * p.r0 - p.g0 - p.b0) * std::int64_t(t) + A) / 128;
            S = (Rg - 128) * Q + (256 - Rg) * P1;
        }
        return S < -127 ? 0 : int(S / 128);
    }

    // Conversion with Brightness and the ND grad; m is the linear mask value when ND Grad is on.
    void convert(Px& p, int m) const {
        int v;
        if (!method(p, v)) return;
        int v2 = v;
        if (const int Bt = c[kBrightness]; Bt != 0) {
            const int mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
            v2 = ((2 * Bt + 129) * mx + (126 - 2 * Bt) * mn) / 255 + v - (mx + mn) / 2;
        }
        if (ndGrad) {
            if (!c[kMaskColorOn]) {
                p.r = p.g = p.b = (v2 * m + v * (255 - m)) / 255;
            } else {
                p.r = (p.r0 * (255 - m) + v2 * m) / 255;
                p.g = (p.g0 * (255 - m) + v2 * m) / 255;
                p.b = (p.b0 * (255 - m) + v2 * m) / 255;
            }
        } else {
            p.r = p.g = p.b = v2;
        }
        clamp(p);
    }

    // The channels' weights of the eight hue ranges.
    static constexpr int kR[8] = {100, 66, 50, -50, -100, -50, 50, 100};
    static constexpr int kG[8] = {-50, 33, 50, 100, 50, -50, -100, -50};
    static constexpr int kB[8] = {-50, -100, -100, -50, 50, 100, 50, -50};

    // hsl: the input's on scale 255.
    void selectiveStage(Px& p, const int hsl[3]) const {
        const int r8 = p.r0 / s, g8 = p.g0 / s, b8 = p.b0 / s;
        const int hue = hsl[0];
        // Offsets and curves treat the channels alike, so a grey pixel stays grey.
        const bool grey = p.r == p.g && p.g == p.b;
        auto apply = [&](const Range& rg, std::int64_t W) {
            if (W <= 0) return;
            if (rg.o != 0) {
                const int add = int(std::int64_t(rg.o) * s * W / 255);
                p.r += add, p.g += add, p.b += add;
            }
            if (rg.curve) {
                auto bend = [&](int& ch) { ch = int((lookup(*rg.curve, ch) * W + ch * (255 - W)) / 255); };
                bend(p.r);
                if (grey) p.g = p.b = p.r;
                else bend(p.g), bend(p.b);
            }
        };
        for (unsigned set = hueRanges[hue & 255]; set != 0; set &= set - 1) {
            const int i = std::countr_zero(set);
            const Range& rg = ranges[i];
            const int wt = rg.weight[hue & 255];
            apply(rg, rg.boost.div(kR[i] * p.r0 / s + kG[i] * p.g0 / s + kB[i] * p.b0 / s) * wt / 255);
        }
        if (const Range& rg = ranges[8]; rg.used) {
            const int mn = std::min({r8, g8, b8}), mx = std::max({r8, g8, b8});
            apply(rg, (mn * (rg.p + 100) + mx * rg.p) / 100);
        }
        clamp(p);
    }

    int labChannel(int effect, int ch, int A, int a, int q) const {
        switch (effect) {
        case 2:
            if (A >= 1 && A <= 254) {
                const std::int64_t t = std::min<std::int64_t>(std::int64_t(ch) * 255 / A, max);
                return int(t * ((255 - A) * ch / 255 + A * s) / max);
            }
            return ch;
        case 3:
            if (a < labLo) return 0;
            if (a > labHi) return max;
            return labRamp.at(ch);
        case 4:
            if (A > 0) return ch - q + A * s / 2;
            return ch;
        case 5:
            if (A == 255) return max - ch;
            if (A >= 1 && A <= 254) return ch > (255 - A) * s ? (max - ch) * 255 / A : ch * 255 / (255 - A);
            return ch;
        case 6:
            if (!k16) return (sine[((A + ch) * 4 + 256) & 1020] + 512) / 4;
            return (sine[(ch / 32 + 256 + 4 * A) & 1023] + 512) * 32;
        default: return ch;
        }
    }

    void labStage(Px& p) const {
        const Px saved = p;
        const int effect = c[kLab];
        auto apply = [&](int A) {
            const int a = avg3(p.r, p.g, p.b);
            const int step = A * s, q = step > 0 ? a % step : 0;
            p.r = labChannel(effect, p.r, A, a, q);
            p.g = labChannel(effect, p.g, A, a, q);
            p.b = labChannel(effect, p.b, A, a, q);
        };
        apply(c[kAmount]);
        if (c[kDouble] && (effect == 5 || effect == 6)) apply(c[kAmountB]);
        if (const int I = c[kLabIntensity]; I < 100) {
            p.r = (p.r * I + saved.r * (100 - I)) / 100;
            p.g = (p.g * I + saved.g * (100 - I)) / 100;
            p.b = (p.b * I + saved.b * (100 - I)) / 100;
        }
        clamp(p);
    }

    static int tintMix(int ch, int saved, int Sa) { return int((std::int64_t(ch) * (Sa + 100) - std::int64_t(saved) * Sa) / 100); }

    // Inlined, so that the pixel stays in registers in the pass that calls it.
    [[gnu::always_inline]] void colorizeStage(Px& p) const {
        const Px saved = p;
        const int Sa = c[kSaturation];
        int out[3];
        switch (c[kColorize]) {
        case 2:
            hsl2rgbTriple(c[kTintRed] * s, 64 * s, avg3(p.r, p.g, p.b), hslScale, out);
            p.r = out[0], p.g = out[1], p.b = out[2];
            if (Sa != 0) p.r = tintMix(p.r, saved.r, Sa), p.g = tintMix(p.g, saved.g, Sa), p.b = tintMix(p.b, saved.b, Sa);
            break;
        case 3: {
            const int t = c[kTonality];
            auto tone3 = [&](int ch, int i) {
                const Table &hiT = tint[i], &midT = tint[3 + i], &shT = tint[6 + i];
                if (t == -100) return lookup(shT, ch);
                if (t == 0) return lookup(midT, ch);
                if (t == 100) return lookup(hiT, ch);
                if (t < 0) return (lookup(midT, ch) * (t + 100) - lookup(shT, ch) * t) / 100;
                return (lookup(hiT, ch) * t + lookup(midT, ch) * (100 - t)) / 100;
            };
            p.r = tintMix(tone3(p.r, 0), saved.r, Sa);
            p.g = tintMix(tone3(p.g, 1), saved.g, Sa);
            p.b = tintMix(tone3(p.b, 2), saved.b, Sa);
            break;
        }
        case 5: {
            const int S = rgb2hsl(p.r0, p.g0, p.b0, 1, hslScale);
            hsl2rgbTriple(c[kTintRed] * s, S, avg3(saved.r, saved.g, saved.b), hslScale, out);
            auto half = [&](int ch, int sv) { return int((std::int64_t(ch) * (Sa + 100) + std::int64_t(sv) * (100 - Sa)) / 200); };
            p.r = half(out[0], saved.r), p.g = half(out[1], saved.g), p.b = half(out[2], saved.b);
            break;
        }
        case 6: {
            const int Lm = avg3(saved.r, saved.g, saved.b), S2 = c[kTintGreen];
            int A[3], D[3];
            hsl2rgbTriple(c[kTintRed] * s, 64 * s, Lm, hslScale, A);
            hsl2rgbTriple(c[kTintBlue] * s, 64 * s, Lm, hslScale, D);
            const int sv[3] = {saved.r, saved.g, saved.b};
            for (int i = 0; i < 3; ++i) {
                if (Sa != 0) A[i] = tintMix(A[i], sv[i], Sa);
                if (S2 != 0) D[i] = tintMix(D[i], sv[i], S2);
            }
            const int lo = (c[kTintThreshold] - c[kTintTransition]) * s, hi = (c[kTintThreshold] + c[kTintTransition]) * s;
            for (int i = 0; i < 3; ++i) {
                if (Lm < lo) out[i] = D[i];
                else if (Lm > hi) out[i] = A[i];
                else {
                    const int wt = tintRamp.at(Lm);
                    out[i] = int((std::int64_t(A[i]) * wt + std::int64_t(D[i]) * (max - wt)) / max);
                }
            }
            p.r = out[0], p.g = out[1], p.b = out[2];
            break;
        }
        default: break;
        }
        clamp(p);
    }

    // --- closing stages -------------------------------------------------------------------------

    template <int D>
    void applyGrain(Px& p, int x, int y) const {
        const std::int64_t i = at(x, y);
        int d[3];
        for (int z = 0; z < 3; ++z) {
            const int plane = colourGrain ? z : 0;
            if (!colourGrain && z > 0) {
                d[z] = d[0];
                continue;
            }
            const int fd = fieldDelta[field[plane * std::int64_t(w) * h + i]];
            if (grainSize >= 10) {
                d[z] = fd;
            } else {
                const int drawn = deltaOf(draws[i * grainPlanes + plane]);
                d[z] = grainSize > 0 ? (fd * grainSize + (10 - grainSize) * drawn) / 10 : drawn;
            }
        }
        if (grainTone) {
            const int Y = y601(p.r, p.g, p.b), y8 = Y / s;
            auto w = [&](int k) { return int(w14[std::clamp(k, 0, 255)]); };
            const int wt = Y < mid ? w(y8) : w(255 - y8);
            const int k = Y < mid ? c[kGrainShadows] : c[kGrainHighlights];
            const int k1 = (k + 100) * wt / 50;
            const int k2 = (c[kGrainMidtones] + 100) * ((w(y8 - 64) + w(191 - y8)) / 2) / 50;
            for (int& dz : d) {
                const int dA = k1 * dz / D, dB = k2 * dz / D;
                dz = std::abs(dB) >= std::abs(dA) ? dB : dA;
            }
        }
        int* ch[3] = {&p.r, &p.g, &p.b};
        for (int z = 0; z < 3; ++z) {
            int& v = *ch[z];
            if (c[kUniform]) v += d[z] * s;
            else if (v < mid) v = (2 * d[z] + 256) * v / 255;
            else v = max - int((127 - d[z]) * std::int64_t(max - v) * 2 / 255);
        }
        clamp(p);
    }

    // Outside the mask the plain grey (or, with Color, the photograph) shows.
    void blend(Px& p, int m) const {
        if (!isMaskKind(kind) || ndGrad) return;
        if (kind == kCircular && !c[kMaskColorOn] && c[kVigBlur]) return;
        const int o[3] = {p.r0, p.g0, p.b0};
        mix(p, m, o, !c[kMaskColorOn]);
    }

    // (c m + o (255 - m)) / 255, with o the fall-back colour or its average grey.
    static void mix(Px& p, int m, const int o[3], bool grey) {
        if (grey) {
            const int a = avg3(o[0], o[1], o[2]) * (255 - m);
            p.r = (p.r * m + a) / 255, p.g = (p.g * m + a) / 255, p.b = (p.b * m + a) / 255;
        } else {
            p.r = (p.r * m + o[0] * (255 - m)) / 255;
            p.g = (p.g * m + o[1] * (255 - m)) / 255;
            p.b = (p.b * m + o[2] * (255 - m)) / 255;
        }
    }

    void blendSoften(Px& p, int m, int x, int y) const {
        if (!isMaskKind(kind) || ndGrad) return;
        int o[3];
        if (c[kMaskColorOn]) o[0] = p.r0, o[1] = p.g0, o[2] = p.b0;
        else {
            const T* q = &pass1[at(x, y) * 3];
            o[0] = q[0], o[1] = q[1], o[2] = q[2];
        }
        mix(p, m, o, !c[kMaskColorOn] && !(kind == kCircular && c[kVigBlur]));
    }

    void applyVignette(Px& p, int vm) const {
        int* ch[3] = {&p.r, &p.g, &p.b};
        const int T0 = vigTransparency;
        for (int z = 0; z < 3; ++z) {
            int& v = *ch[z];
            const int target = T0 != 0 ? (v * T0 + vigColor[z] * (100 - T0)) / 100 : vigColor[z];
            v = (v * vm + target * (255 - vm)) / 255;
        }
    }

    void applyFrame(Px& p, int x, int y) const {
        const int zone = frame.zone(x, y, G.X, G.Y);
        if (zone == 0) return;
        int* ch[3] = {&p.r, &p.g, &p.b};
        const int T0 = frameTransparency;
        for (int z = 0; z < 3; ++z) {
            int& v = *ch[z];
            if (zone == 2) v = frameInvert ? max - frameColor[z] : frameColor[z];
            else if (T0 == 0) v = frameInvert ? 0 : max;
            else v = frameInvert ? v * T0 / 100 : (v * T0 + max * (100 - T0)) / 100;
        }
    }

    // Grain, mask blend, vignette, frame and the write of a finished pixel.
    template <int D>
    void finish(Px& p, int x, int y, double mdx, double mdy, int m, bool softenBlend) const {
        if (!closing) {
            writeOut(x, y, p.r, p.g, p.b);
            return;
        }
        if (grain) applyGrain<D>(p, x, y);
        if (softenBlend) blendSoften(p, m, x, y);
        else blend(p, m);
        clamp(p);
        if (vignetteOn) applyVignette(p, vignetteValue(mdx, mdy));
        if (frameOn) applyFrame(p, x, y);
        clamp(p);
        if (P.selectionPreview && img.mask.data) {
            const int a = img.mask.at(x - G.x0, y - G.y0);
            if (a < 255) {
                int r, g, b;
                readIn(x, y, r, g, b);
                p.r = (r * (255 - a) + p.r * a) / 255;
                p.g = (g * (255 - a) + p.g * a) / 255;
                p.b = (b * (255 - a) + p.b * a) / 255;
            }
        }
        writeOut(x, y, p.r, p.g, p.b);
    }

    // --- passes ---------------------------------------------------------------------------------

    Px input(int x, int y) const {
        int xs, ys;
        source(x, y, xs, ys);
        Px p;
        readIn(xs, ys, p.r0, p.g0, p.b0);
        p.r = p.r0, p.g = p.g0, p.b = p.b0;
        return p;
    }

    void pass1Row(int y) {
        // The render's switches as locals: 8-bit stores may alias the members, which the loop
        // would otherwise read again for every pixel.
        const bool keep = bool(keptMask), sel = selective, anyChain = lab || colorize || tone, contrast = c[kColorContrast] != 0;
        const bool multiPass_ = multiPass, multigrade_ = runMultigrade, closing_ = closing, masked = isMaskKind(kind);
        const double mdy = y - G.Y / 2;
        for (int x = G.x0; x < G.x1; ++x) {
            if (!inside(x, y)) {
                outside(x, y);
                if (multiPass_) {
                    storePass1(x, y, Px{}, true);
                    if (multigrade_) mgLayer[at(x, y)] = 0;
                }
                continue;
            }
            const double mdx = x - G.X / 2;
            Px p{};
            if (!(maskView && kind == kLinear)) p = input(x, y);
            if (maskView) {
                const int m = maskValue(MaskPass::kPass1, mdx, mdy, p);
                const int grey = (c[kViewP] ? 255 - m : m) * s;
                writeOut(x, y, grey, grey, grey);
                continue;
            }
            const int m = masked ? maskValue(multiPass_ ? MaskPass::kPass1Multi : MaskPass::kPass1, mdx, mdy, p) : 0;
            if (contrast) colorContrast(p);
            convert(p, m);
            afterConversion(p, at(x, y), sel, keep, anyChain);
            if (multiPass_) {
                storePass1(x, y, p, !multigrade_);
                if (multigrade_) mgLayer[at(x, y)] = cellOf(y601(p.r, p.g, p.b));
                continue;
            }
            if (closing_) finish<52>(p, x, y, mdx, mdy, m, false);
            else writeOut(x, y, p.r, p.g, p.b);
        }
    }

    void setUpPass1Runs() {
        ConvertRun& a = convertArgs;
        a.colorContrast = c[kColorContrast], a.method = c[kMethod], a.contrast = c[kContrast], a.brightness = c[kBrightness];
        a.mixer[0] = c[kHue], a.mixer[1] = c[kGreen], a.mixer[2] = c[kBlue], a.preserve = c[kPreserve];
        a.mixerSum = int(std::clamp<std::int64_t>(mixer.d, INT_MIN, INT_MAX));
        a.range = c[kRange];
        a.filter[0] = filter.fr, a.filter[1] = filter.fg, a.filter[2] = filter.fb;
        a.highlight[0] = highlight.fr, a.highlight[1] = highlight.fg, a.highlight[2] = highlight.fb;
        a.splitLo = (c[kSplitThreshold] - c[kSplitTransition]) * s, a.splitHi = (c[kSplitThreshold] + c[kSplitTransition]) * s;
        a.ndGrad = ndGrad, a.ndColour = c[kMaskColorOn] != 0;
        pass1ByRuns = !maskView && !multi && a.fits();
        if (!pass1ByRuns || !selective) return;
        SelectiveRun& sr = selectiveArgs;
        for (int i = 0; i < kRanges; ++i) {
            const Range& rg = ranges[i];
            if (!rg.used) continue;
            SelectiveRange& q = sr.ranges[sr.count++];
            q.o = rg.o;
            if (rg.curve) {
                // Ranges of one contrast share their curve's copy, made once the table is filled.
                const int e = rg.e + 100;
                std::vector<int>& copy = kept.curveInts[std::size_t(e)];
                if (!keep(kept.curveIntKey[e], {k16, c[kBrighten]})) {
                    copy.resize(rg.curve->size());
                    curveCopies.push_back(e);
                }
                q.curve = copy.data();
                q.curveSize = int(rg.curve->size());
            }
            if (i < 8) {
                std::copy(rg.weight.begin(), rg.weight.end(), rangeWeights[std::size_t(i)].begin());
                q.weight = rangeWeights[std::size_t(i)].data();
                q.kR = kR[i], q.kG = kG[i], q.kB = kB[i];
                q.boost = 101 - rg.p;
                q.bit = 1u << i;
            } else {
                q.p = rg.p;
            }
        }
    }

    // Pixels x0 .. x1 - 1 of row y, outside the effect rectangle.
    void outsideRun(int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
            outside(x, y);
            if (multiPass) {
                storePass1(x, y, Px{}, true);
                if (runMultigrade) mgLayer[at(x, y)] = 0;
            }
        }
    }

    // Pass 1 by runs of a row; the same bytes as pass1Row.
    void pass1Runs(int y) {
        int xa = std::max(L, G.x0), xb = std::min(R, G.x1);
        if (y < Tp || y >= B || xa >= xb) xa = xb = G.x1;
        outsideRun(y, G.x0, xa);
        outsideRun(y, xb, G.x1);
        const bool keep = bool(keptMask), sel = selective, anyChain = lab || colorize || tone, masked = isMaskKind(kind);
        const double mdy = y - G.Y / 2;
        const std::int64_t cells = std::int64_t(w) * h;
        alignas(32) int r0[kRun], g0[kRun], b0[kRun], m[kRun], r[kRun], g[kRun], b[kRun], hue[kRun], sat[kRun], lum[kRun];
        alignas(32) int rs[kRun], gs[kRun], bs[kRun];
        ConvertRun a = convertArgs;
        a.r0 = r0, a.g0 = g0, a.b0 = b0, a.mask = m, a.r = r, a.g = g, a.b = b;
        SelectiveRun sr = selectiveArgs;
        sr.hue = hue, sr.r0 = r0, sr.g0 = g0, sr.b0 = b0, sr.r = r, sr.g = g, sr.b = b;
        for (int x = xa; x < xb; x += kRun) {
            const int n = std::min(kRun, xb - x);
            const std::int64_t i = at(x, y);
            quoSplitRow(img.in.at(x - G.x0, y - G.y0), img.in.planes, true, n, r0, g0, b0);
            std::copy_n(r0, n, r), std::copy_n(g0, n, g), std::copy_n(b0, n, b);
            if (masked) {
                if (multiPass && !ndGrad) {
                    std::fill_n(m, n, c[kInvert] ? 255 : 0);
                } else {
                    const MaskPass mp = multiPass ? MaskPass::kPass1Multi : MaskPass::kPass1;
                    for (int j = 0; j < n; ++j)
                        m[j] = maskValue(mp, double(x + j - G.X / 2), mdy, Px{r0[j], g0[j], b0[j], r0[j], g0[j], b0[j]});
                }
            } else {
                std::fill_n(m, n, 0);
            }
            a.n = n;
            convertRun(a, k16);
            unsigned present = 0;
            if (sel || keep) {
                // Selective B/W and the colour mask of the later passes read the input's hue.
                for (int j = 0; j < n; ++j) hue[j] = r0[j] / s, sat[j] = g0[j] / s, lum[j] = b0[j] / s;
                rgb2hslRow(hue, sat, lum, n, 255);
                for (int j = 0; j < n; ++j) {
                    const int hsl[3] = {hue[j], sat[j], lum[j]};
                    if (keep) keptMask[i + j] = std::uint8_t(colorMask.clamped(hsl));
                    present |= hueRanges[unsigned(hue[j]) & 255];
                }
            }
            if (sel) {
                std::copy_n(r, n, rs), std::copy_n(g, n, gs), std::copy_n(b, n, bs);
                sr.n = n, sr.present = present;
                if (!selectiveRun(sr, k16))
                    for (int j = 0; j < n; ++j) {
                        Px p{rs[j], gs[j], bs[j], r0[j], g0[j], b0[j]};
                        const int hsl[3] = {hue[j], 0, 0};
                        selectiveStage(p, hsl);
                        r[j] = p.r, g[j] = p.g, b[j] = p.b;
                    }
            }
            if (anyChain || (!multiPass && closing))
                for (int j = 0; j < n; ++j) {
                    Px p{r[j], g[j], b[j], r0[j], g0[j], b0[j]};
                    chainOf(p, anyChain);
                    if (!multiPass && closing) finish<52>(p, x + j, y, double(x + j - G.X / 2), mdy, m[j], false);
                    r[j] = p.r, g[j] = p.g, b[j] = p.b;
                }
            if (multiPass) {
                StoreRun<T> st;
                st.n = n, st.r = r, st.g = g, st.b = b, st.pass1 = &pass1[i * 3];
                if (!runMultigrade && softPlanes)
                    for (int z = 0; z < 3; ++z) st.planes[z] = softPlanes.data() + z * cells + i;
                if (runMultigrade) st.layer = &mgLayer[i];
                storeRun(st);
            } else if (!closing) {
                quoJoinRow(img.out.at(x - G.x0, y - G.y0), img.out.planes, n, r, g, b);
            }
        }
    }

    // Pass 1 after the conversion: Selective B/W and the colour mask kept for the later passes
    // (both read the input's hue), then the chain.
    [[gnu::always_inline]] void afterConversion(Px& p, std::int64_t cell, bool sel, bool keep, bool anyChain) {
        if (sel || keep) {
            int hsl[3];
            rgb2hslTriple(p.r0 / s, p.g0 / s, p.b0 / s, 255, hsl);
            if (keep) keptMask[cell] = std::uint8_t(colorMask.clamped(hsl));
            if (sel) selectiveStage(p, hsl);
        }
        chainOf(p, anyChain);
    }
    // The chain, by level for a grey when tabulated.
    [[gnu::always_inline]] void chainOf(Px& p, bool anyChain) const {
        if (chain && p.r == p.g && p.g == p.b && unsigned(p.r) < unsigned(chainLevelsCount)) {
            const std::array<std::uint16_t, 3>& q = chain[unsigned(p.r)];
            p.r = q[0], p.g = q[1], p.b = q[2];
        } else if (anyChain) {
            chainStages(p);
        }
    }

    void chainStages(Px& p) const {
        if (lab) labStage(p);
        if (colorize) colorizeStage(p);
        if (tone) p.r = lookup(toneT, p.r), p.g = lookup(toneT, p.g), p.b = lookup(toneT, p.b);
    }

    static T cellOf(int v) { return T(std::clamp(v, 0, k16 ? 65535 : 255)); }
    // last: the colour the pixel takes into soften, which is also its soften layer's.
    void storePass1(int x, int y, const Px& p, bool last) {
        const std::int64_t i = at(x, y);
        T* q = &pass1[i * 3];
        q[0] = cellOf(p.r), q[1] = cellOf(p.g), q[2] = cellOf(p.b);
        if (last && softPlanes) {
            const std::int64_t cells = std::int64_t(w) * h;
            softPlanes[i] = q[0], softPlanes[cells + i] = q[1], softPlanes[2 * cells + i] = q[2];
        }
    }

    // The pixels of row y inside the effect rectangle, with the input read (when asked) and the
    // pass-1 colour.
    template <class F>
    void laterPassRow(int y, F&& pixel, bool readInput = true) {
        const double mdy = y - G.Y / 2;
        for (int x = G.x0; x < G.x1; ++x) {
            if (!inside(x, y)) continue;
            Px p = readInput ? input(x, y) : Px{};
            const std::int64_t i = at(x, y);
            pixel(p, x, i, double(x - G.X / 2), mdy, int(pass1[i * 3]), int(pass1[i * 3 + 1]), int(pass1[i * 3 + 2]));
        }
    }

    void multigradeRow(int y) {
        const int M = c[kMultigrade];
        laterPassRow(y, [&](Px& p, int x, std::int64_t i, double mdx, double mdy, int r1, int g1, int b1) {
            const int Y = y601(r1, g1, b1);
            withLuma(p, r1, g1, b1, clampMax(Y + (Y - int(mgLayer[i])) * M * 2 / 100));
            if (runSoften) storePass1(x, y, p, true);
            else finish<32>(p, x, y, mdx, mdy, maskValue(MaskPass::kPass1, mdx, mdy, p, i), false);
        }, !runSoften);  // before soften the new colour alone is kept
    }

    // Multigrade before soften by runs of a row; the same bytes as multigradeRow.
    void multigradeRuns(int y) {
        const int xa = std::max(L, G.x0), xb = std::min(R, G.x1);
        if (y < Tp || y >= B || xa >= xb) return;
        MultigradeRun<T> a;
        a.M = c[kMultigrade];
        const std::int64_t cells = std::int64_t(w) * h;
        for (int x = xa; x < xb; x += kRun) {
            const std::int64_t i = at(x, y);
            a.n = std::min(kRun, xb - x);
            a.pass1 = &pass1[i * 3];
            a.layer = &mgLayer[i];
            if (softPlanes)
                for (int z = 0; z < 3; ++z) a.planes[z] = softPlanes.data() + z * cells + i;
            multigradeRun(a);
        }
    }

    // The soften layer: the pass-1 colour (kinds below 6, in softPlanes) or the input's
    // thresholded grey; blurred in the region.
    void setUpSoftenLayer() {
        if (c[kSoften] < 6) {
            layerPlanes = 3;
            layer = softPlanes.data();
        } else {
            layerPlanes = 1;
            softMask.make(state, kSoftMaskSlot, std::int64_t(w) * h);
            layer = softMask.data();
        }
    }
    int softenRadius() const { return (2 * c[kSoftRadius] + G.zoom) / (2 * G.zoom) * 10; }
    void softMaskRow(int y) {
        const int k = c[kSoften], t = c[kSoftThreshold] * s, limit = k == 6 ? max - t : t;
        int wgt[3];
        hsl2rgbTriple(c[kSoftFilter], 128, 128, 255, wgt);
        const int d = wgt[0] + wgt[1] + wgt[2];
        for (int x = G.x0; x < G.x1; ++x) {
            int r, g, b;
            readIn(x, y, r, g, b);
            const std::int64_t sum = std::int64_t(wgt[0]) * r + std::int64_t(wgt[1]) * g + std::int64_t(wgt[2]) * b;
            const std::int64_t v = sum / (d == 0 ? INT_MAX : d);
            layer[at(x, y)] = T(v > limit ? max : 0);
        }
    }

    int softened(int k, int c1, int l, int I) const {
        int v;
        switch (k) {
        case 2: {
            const int kk = c1 / 2 + 64 * s;
            v = c1 < mid ? int(2LL * kk * l / max) : max - int(2LL * (max - l) * (max - kk) / max);
            break;
        }
        case 3: {
            const std::int64_t A = max - std::int64_t(max - c1) * (max - l) / max;
            const std::int64_t Bq = max - (max - std::int64_t(l) * c1 / max) * (max - l) / max;
            v = int((A * l / max + Bq) / 2);
            break;
        }
        case 4: {
            const int wt = I * 90 / 100;
            return (c1 * (100 - wt) + l * wt) / 100;
        }
        case 6: v = max - int(std::int64_t(max - l) * (max - c1) / max); break;
        default: v = int(std::int64_t(l) * c1 / max); break;
        }
        return I < 100 ? (c1 * (100 - I) + v * I) / 100 : v;
    }

    void softenRow(int y) {
        const int k = c[kSoften], I = c[kSoftIntensity];
        laterPassRow(y, [&](Px& p, int x, std::int64_t i, double mdx, double mdy, int r1, int g1, int b1) {
            const std::int64_t cells = std::int64_t(w) * h;
            const int lr = layer[i];
            const int lg = layerPlanes == 3 ? layer[cells + i] : lr, lb = layerPlanes == 3 ? layer[2 * cells + i] : lr;
            if ((k == 2 || k == 3) && r1 == g1 && g1 == b1) {
                p.r = p.g = p.b = softened(k, r1, lr, I);
            } else {
                p.r = softened(k, r1, lr, I), p.g = softened(k, g1, lg, I), p.b = softened(k, b1, lb, I);
            }
            finish<32>(p, x, y, mdx, mdy, maskValue(MaskPass::kSoften, mdx, mdy, p, i), true);
        });
    }

    // The mask values of the soften pass for pixels x .. x + n - 1 of row y.
    void softenMaskRun(int x, int y, int n, const int* r0, const int* g0, const int* b0, int* m) const {
        const double mdy = y - G.Y / 2;
        switch (kind) {
        case kLinear:
            for (int j = 0; j < n; ++j) m[j] = int(std::clamp<std::int64_t>(linear.raw(double(x + j - G.X / 2), mdy), 0, 255));
            break;
        case kCircular: circular.clampedRow(x - G.X / 2, mdy, n, m); break;
        case kColorMask: {
            const std::uint8_t* k = &keptMask[at(x, y)];
            for (int j = 0; j < n; ++j) m[j] = k[j];
            break;
        }
        case kSaturationMask:
            for (int j = 0; j < n; ++j) {
                const int v = std::max({std::abs(r0[j] - g0[j]), std::abs(r0[j] - b0[j]), std::abs(g0[j] - b0[j])}) / s;
                m[j] = std::clamp(toneBand(v, c[kTone], c[kLimit]), 0, 255);
            }
            break;
        default:
            for (int j = 0; j < n; ++j) m[j] = std::clamp(toneBand(y709(r0[j], g0[j], b0[j]) / s, c[kTone], c[kLimit]), 0, 255);
            break;
        }
        if (c[kInvert])
            for (int j = 0; j < n; ++j) m[j] = 255 - m[j];
    }

    // The soften pass by runs of a row; the same bytes as softenRow.
    void setUpSoftenRuns() {
        SoftenRun<T>& a = softRun;
        a.kind = c[kSoften], a.intensity = c[kSoftIntensity], a.threeLayers = layerPlanes == 3;
        a.closing = closing;
        a.grain = grain != 0;
        if (a.grain) {
            a.colourGrain = colourGrain, a.uniform = c[kUniform] != 0, a.tone = grainTone;
            a.grainSize = grainSize, a.grainIntensity = grainI, a.grainKind = grain;
            a.shadows = c[kGrainShadows], a.highlights = c[kGrainHighlights], a.midtones = c[kGrainMidtones];
            a.fieldDelta = fieldDelta.data();
            for (int i = 0; i < 256; ++i) weights[std::size_t(i)] = w14[std::size_t(i)];
            a.weights = weights.data();
        }
        a.blend = isMaskKind(kind) && !ndGrad;
        a.inputBlend = c[kMaskColorOn] != 0;
        a.greyMix = !c[kMaskColorOn] && !(kind == kCircular && c[kVigBlur]);
        a.vignette = vignetteOn, a.vigTransparency = vigTransparency;
        a.frame = frameOn, a.frameTransparency = frameTransparency, a.frameInvert = frameInvert;
        for (int z = 0; z < 3; ++z) a.vigColor[z] = vigColor[z], a.frameColor[z] = frameColor[z];
        softenByRuns = !multi && a.fits();
    }

    void softenRuns(int y) {
        const int xa = std::max(L, G.x0), xb = std::min(R, G.x1);
        if (y < Tp || y >= B || xa >= xb) return;
        alignas(32) int r0[kRun], g0[kRun], b0[kRun], m[kRun], vm[kRun], zone[kRun], r[kRun], g[kRun], b[kRun];
        SoftenRun<T> a = softRun;
        a.r0 = r0, a.g0 = g0, a.b0 = b0, a.mask = m, a.vig = vm, a.zone = zone, a.r = r, a.g = g, a.b = b;
        const bool needInput = a.blend && (a.inputBlend || kind == kSaturationMask || kind == kBrightnessMask);
        const bool selection = closing && P.selectionPreview && img.mask.data;
        const std::int64_t cells = std::int64_t(w) * h;
        for (int x = xa; x < xb; x += kRun) {
            const int n = std::min(kRun, xb - x);
            const std::int64_t i = at(x, y);
            a.n = n;
            a.pass1 = &pass1[i * 3];
            for (int z = 0; z < layerPlanes; ++z) a.layer[z] = layer + z * cells + i;
            if (grain) {
                for (int z = 0; z < grainPlanes; ++z) a.field[z] = field.data() + z * cells + i;
                a.draws = draws ? draws.data() + i * grainPlanes : nullptr;
            }
            if (needInput) quoSplitRow(img.in.at(x - G.x0, y - G.y0), img.in.planes, true, n, r0, g0, b0);
            if (a.blend) softenMaskRun(x, y, n, r0, g0, b0, m);
            if (a.vignette) vignette.clampedRow(x - G.X / 2, y - G.Y / 2, n, vm);
            if (a.frame) frame.zoneRow(x, y, G.X, G.Y, n, zone);
            softenRun(a);
            if (selection)
                for (int j = 0; j < n; ++j) {
                    const int al = img.mask.at(x + j - G.x0, y - G.y0);
                    if (al >= 255) continue;
                    int ri, gi, bi;
                    readIn(x + j, y, ri, gi, bi);
                    r[j] = (ri * (255 - al) + r[j] * al) / 255;
                    g[j] = (gi * (255 - al) + g[j] * al) / 255;
                    b[j] = (bi * (255 - al) + b[j] * al) / 255;
                }
            quoJoinRow(img.out.at(x - G.x0, y - G.y0), img.out.planes, n, r, g, b);
        }
    }

    // --- running ---------------------------------------------------------------------------------

    QuoAbort abort;
    int progressBase = 0, progressTotal = 0;

    // Work of one stage of the render's single parallel region: items 0 .. count - 1 handed out
    // as workers come free, or (drain) a call every worker makes with the task's queue, from
    // which the framework blur takes its lines. Each item is computed alone, so the bytes do not
    // depend on who takes it.
    struct Task {
        int count = 0;
        std::function<void(int worker, int item)> item;
        std::function<void(QuoQueue&)> drain;
    };
    using Stage = std::vector<Task>;

    // Table parts of the first stage: entries from .. to - 1 of one table each.
    static constexpr int kTablePart = 2048;
    struct TablePart {
        std::function<void(int, int)> fill;
        int from, to;
    };
    std::vector<TablePart> tableParts;
    bool chainFill = false, noiseFill = false;
    // Whether the kept table of `key` holds these settings; if not, this render fills it.
    bool keep(RenderTables::Key& key, std::vector<int> values) {
        if (key.holds(std::move(values))) return true;
        filling.push_back(&key);
        return false;
    }
    void addTable(int n, int part, const std::function<void(int, int)>& fill) {
        for (int from = 0; from < n; from += part) tableParts.push_back({fill, from, std::min(n, from + part)});
    }

    template <class F>
    Task rows(F row) {
        return Task{h, [this, row](int, int i) { row(G.y0 + i); }, {}};
    }
    // A pass over the rows with the abort test and progress once per row.
    template <class F>
    Task pass(F row) {
        const int base = progressBase;
        progressBase += h;
        return Task{h, [this, row, base](int worker, int i) {
                        if (!abort.poll(worker, base + i, progressTotal)) row(G.y0 + i);
                    }, {}};
    }
    // The blur of `planes` w x h planes of cells, one plane at a time (which keeps the blur's rows
    // in its quick path for single planes; the results are those of the planes interleaved): the
    // row passes, then the column passes in the next stage.
    struct Blur {
        std::vector<QuoCellPlane> planes;
        int radius = 0;
        explicit operator bool() const { return !planes.empty(); }
    };
    template <class C>
    Blur blurOf(C* data, int planes, int radius) const {
        Blur b;
        b.radius = radius;
        if (radius > 0)
            for (int z = 0; z < planes; ++z) b.planes.push_back(QuoCellPlane{data + z * std::int64_t(w) * h, int(sizeof(C)), w, h, 1});
        return b;
    }
    static void rowPasses(Stage& st, const Blur& b) {
        for (const QuoCellPlane& p : b.planes)
            st.push_back(Task{0, {}, [p, r = b.radius](QuoQueue& q) { fastGauss_Y(p, r, false, q); }});
    }
    static void columnPasses(Stage& st, const Blur& b) {
        for (const QuoCellPlane& p : b.planes)
            st.push_back(Task{0, {}, [p, r = b.radius](QuoQueue& q) { fastGauss_X(p, r, false, q); }});
    }
    // Bands of rows a pass fills and then blurs along their rows while they are in cache: each band
    // has the plane's warm-up, min(X / 2, Y / 2, radius / 10), so its rows blur as the plane's do.
    // 0 when the bands would be too few to share among the workers.
    int bandsFor(const Blur& b) const {
        const int warm = gaussWarmup(w, h, b.radius), n = h / std::max(16, 2 * warm);
        if (n < 4 * threads || gaussWarmup(w, h / n, b.radius) != warm) return 0;
        return n;
    }
    // The stage task of a pass over rows (with the abort test and progress once a row when
    // `progress`), with the row passes of `blur` over the rows it wrote: in its bands, or in the
    // next stage when it has none.
    template <class F>
    void passWithBlur(Stage& st, Stage& next, F row, const Blur& blur, bool progress = true) {
        const int n = blur ? bandsFor(blur) : 0;
        if (n == 0) {
            st.push_back(progress ? pass(row) : rows(row));
            rowPasses(next, blur);
            return;
        }
        const int base = progressBase;
        if (progress) progressBase += h;
        st.push_back(Task{n, [this, row, base, n, blur, progress](int worker, int k) {
                              const int a = int(std::int64_t(k) * h / n), b = int(std::int64_t(k + 1) * h / n);
                              for (int i = a; i < b; ++i) {
                                  if (progress && abort.poll(worker, base + i, progressTotal)) return;
                                  row(G.y0 + i);
                              }
                              for (QuoCellPlane band : blur.planes) {
                                  band.data = static_cast<unsigned char*>(band.data) + std::ptrdiff_t(a) * w * band.cellBytes;
                                  band.Y = b - a;
                                  fastGauss_Y(band, blur.radius, false, 0, 1);
                              }
                          }, {}});
    }

    // Per-pixel grain samples of the finishing pass, from the sequence after the field's.
    void drawSampleRow(int y) {
        const std::uint64_t first = std::uint64_t(w) * std::uint64_t(h) * std::uint64_t(grainPlanes) * std::uint64_t(grainDraws);
        drawRow(first, y, [&](int x, int z, int n) { draws[at(x, y) * grainPlanes + z] = std::uint8_t(inside(x, y) ? n : 128); });
    }

    bool runStages(const std::vector<Stage>& stages) {
        QuoStages region;
        for (std::size_t s = 0; s < stages.size(); ++s)
            for (const Task& t : stages[s]) {
                if (t.drain) {
                    QuoQueue& q = region.queue();
                    region.job(s, threads, [&t, &q](int, int) { t.drain(q); });
                } else {
                    region.job(s, t.count, [&t](int i, int worker) { t.item(worker, i); });
                }
            }
        region.run(threads, abort);
        return !abort.aborted();
    }

    bool run() {
        abort.test = P.testAbort;
        abort.progress = P.progress;
        progressTotal = h * (1 + (runMultigrade ? 1 : 0) + (runSoften ? 1 : 0));
        const std::int64_t cells = std::int64_t(w) * h;
        if (multiPass) {
            pass1.make(state, kPass1Slot, cells * 3);
            if (kind == kColorMask) keptMask.make(state, kKeptMaskSlot, cells);
            if (runSoften && c[kSoften] < 6) softPlanes.make(state, kSoftPlanesSlot, cells * 3);
            if (runMultigrade) mgLayer.make(state, kMultigradeSlot, cells);
        }
        const bool fieldOn = grain && !maskView;  // a mask view shows no grain
        // The blurred field depends on the seed, the size and the grain settings alone: a render
        // of the same ones finds it in its slot as the last one left it.
        bool fieldKept = false;
        if (fieldOn) {
            field.make(state, kFieldSlot, cells * grainPlanes);
            fieldKept = keep(kept.fieldKey, {int(P.grainSeed & 0xFFFFFFFF), int(P.grainSeed >> 32), w, h, grain, grainI / 2,
                                             grainSize, fieldRadius});
            if (grainSize < 10) draws.make(state, kDrawsSlot, cells * grainPlanes);
        }
        if (runSoften) setUpSoftenLayer(), setUpSoftenRuns();
        setUpPass1Runs();

        // The stages: tables, then what reads them, then the passes; each pass blurs the rows it
        // wrote along the rows (in its bands, or in a stage of their own), and the column passes
        // follow in the next stage. The grain field's own steps run beside them and are done
        // before the pass that adds the grain.
        const Blur mgBlur = runMultigrade ? blurOf(mgLayer.data(), 1, (2 * (c[kPaperDensity] + 10) + G.zoom) / (2 * G.zoom) * 10)
                                          : Blur{};
        const Blur softBlur = runSoften ? blurOf(layer, layerPlanes, softenRadius()) : Blur{};
        const bool threshold = runSoften && c[kSoften] >= 6;  // the soften layer from the input
        std::vector<Stage> stages(2);
        if (!tableParts.empty())
            stages[0].push_back(Task{int(tableParts.size()), [this](int, int i) {
                                         const TablePart& t = tableParts[std::size_t(i)];
                                         t.fill(t.from, t.to);
                                     }, {}});
        if (threshold) passWithBlur(stages[0], stages[1], [this](int y) { softMaskRow(y); }, softBlur, false);
        if (!curveCopies.empty())
            stages[1].push_back(Task{int(curveCopies.size()), [this](int, int i) {
                                         const std::size_t e = std::size_t(curveCopies[std::size_t(i)]);
                                         std::copy(kept.curves[e].begin(), kept.curves[e].end(), kept.curveInts[e].begin());
                                     }, {}});
        if (chainFill) {
            const int levels = chainLevelsCount, part = 1024;
            stages[1].push_back(Task{(levels + part - 1) / part, [this, levels](int, int i) {
                                         chainLevels(i * part, std::min(levels, (i + 1) * part));
                                     }, {}});
        }
        // Appends a pass and the stages of its blur.
        auto addPass = [&](auto row, const Blur& blur) {
            Stage st, next, columns;
            passWithBlur(st, next, row, blur);
            columnPasses(columns, blur);
            stages.push_back(std::move(st));
            stages.push_back(std::move(next));
            stages.push_back(std::move(columns));
            return stages.size() - 3;
        };
        const Blur& pass1Blur = runMultigrade ? mgBlur : threshold ? Blur{} : softBlur;
        std::size_t grainPass = addPass([this](int y) { pass1ByRuns ? pass1Runs(y) : pass1Row(y); }, pass1Blur);
        if (runMultigrade) {
            const bool runs = runSoften && !multi && MultigradeRun<T>{c[kMultigrade]}.fits();
            grainPass = addPass([this, runs](int y) { runs ? multigradeRuns(y) : multigradeRow(y); }, threshold ? Blur{} : softBlur);
        }
        if (runSoften) {
            if (threshold) columnPasses(stages.back(), softBlur);  // its rows were blurred in the first stages
            grainPass = addPass([this](int y) { softenByRuns ? softenRuns(y) : softenRow(y); }, Blur{});
        }
        // Stages left empty (tables kept from the render before, row passes in the bands) go, and
        // the passes move up.
        grainPass -= std::size_t(std::count_if(stages.begin(), stages.begin() + std::ptrdiff_t(grainPass),
                                               [](const Stage& st) { return st.empty(); }));
        std::erase_if(stages, [](const Stage& st) { return st.empty(); });
        if (fieldOn) {
            // Draws (after the sample table), with the row passes; column passes, span, grain by
            // field value.
            const std::size_t first = noiseFill ? 1 : 0;
            std::vector<Stage> steps(5);
            const Blur fieldBlur = blurOf(field.data(), grainPlanes, fieldRadius);
            if (!fieldKept) {
                passWithBlur(steps[0], steps[1], [this](int y) { fieldRow(y); }, fieldBlur, false);
                columnPasses(steps[2], fieldBlur);
            }
            if (draws) steps[0].push_back(rows([this](int y) { drawSampleRow(y); }));
            steps[3].push_back(Task{h, [this](int worker, int i) { fieldSpanRow(worker, G.y0 + i); }, {}});
            constexpr int kParts = 16;
            steps[4].push_back(Task{kParts, [this](int, int k) { fieldDeltaPart(k, kParts); }, {}});
            std::erase_if(steps, [](const Stage& st) { return st.empty(); });
            for (; grainPass < first + steps.size(); ++grainPass) stages.insert(stages.begin() + std::ptrdiff_t(grainPass), Stage{});
            for (std::size_t j = 0; j < steps.size(); ++j)
                stages[first + j].insert(stages[first + j].begin(), steps[j].begin(), steps[j].end());
        }
        std::erase_if(stages, [](const Stage& st) { return st.empty(); });
        if (!runStages(stages)) return false;
        for (RenderTables::Key* k : filling) k->ready = true;
        return true;
    }

    // --- finishing (dialog only) -------------------------------------------------------------

    void divider() const {
        auto put = [&](int x, int y, int v) {
            if (x >= G.x0 && x < G.x1 && y >= G.y0 && y < G.y1) writeOut(x, y, v, v, v);
        };
        if (split == 2 || split == 3 || split == 7 || split == 8) {
            const int x = G.x0 + (G.x1 - G.x0) / 2 + dx;
            for (int y = G.y0; y < G.y1; ++y) put(x, y, (y & 1) ? max : 0);
        } else if (split == 4 || split == 5 || split == 9 || split == 10) {
            const int y = G.y0 + (G.y1 - G.y0) / 2 + dy;
            for (int x = G.x0; x < G.x1; ++x) put(x, y, (x & 1) ? max : 0);
        }
    }

    std::int64_t markBlown() const {
        std::int64_t n = 0;
        for (int y = G.y0; y < G.y1; ++y)
            for (int x = G.x0; x < G.x1; ++x) {
                int r, g, b;
                readIn(x, y, r, g, b);
                const T* q = img.out.at(x - G.x0, y - G.y0);
                const int planes = img.out.planes >= 3 ? 3 : 1;
                bool burnt = true;
                for (int z = 0; z < planes; ++z) burnt = burnt && q[z] >= max;
                if (!burnt || r >= max || g >= max || b >= max) continue;
                ++n;
                const int v = (x & 1) ? 0 : max;
                writeOut(x, y, v, v, v);
            }
        return n;
    }
};

}  // namespace

void* RenderState::plane(int slot, std::size_t bytes) {
    if (bytes_[slot] < bytes) {
        planes_[slot].reset();  // the old storage goes first, so that the two are never held at once
        bytes_[slot] = 0;
        std::size_t got = bytes;
        planes_[slot].reset(static_cast<unsigned char*>(quoAllocScratch(got)));
        bytes_[slot] = got;
    }
    return planes_[slot].get();
}

void RenderState::release() {
    for (int i = 0; i < kSlots; ++i) planes_[i].reset(), bytes_[i] = 0;
    tables_.reset();
}

RenderTables& RenderState::tables() {
    if (!tables_) tables_ = std::make_unique<RenderTables>();
    return *tables_;
}

std::size_t RenderState::bytesHeld() const {
    std::size_t n = 0;
    for (std::size_t b : bytes_) n += b;
    return n;
}

template <class T>
bool renderGrisolde(const RenderParams& p, const Geometry& geo, const Image<T>& img, RenderStats* stats) {
    RenderState state;
    return renderGrisolde(state, p, geo, img, stats);
}

template <class T>
bool renderGrisolde(RenderState& state, const RenderParams& p, const Geometry& geo, const Image<T>& img, RenderStats* stats) {
    RenderStats local;
    RenderStats& st = stats ? *stats : local;
    st = RenderStats{};
    if (geo.w() <= 0 || geo.h() <= 0) return true;
    Renderer<T> r(state, p, geo, img);
    const bool preview = !p.dialogUp || p.rec[kPreview];
    const bool skip = !preview || (p.dragState != 0 && !p.rec[kInstantPreview]);
    r.setUpSplit();
    if (!skip) {
        r.setUp();
        if (!r.run()) return false;
        st.rendered = true;
    }
    if (!p.dialogUp) return true;
    if (p.rec[kSplitView] > 1) r.divider();
    if (p.rec[kShowBlown]) st.blown = r.markBlown();
    return true;
}

template bool renderGrisolde<std::uint8_t>(const RenderParams&, const Geometry&, const Image<std::uint8_t>&, RenderStats*);
template bool renderGrisolde<std::uint16_t>(const RenderParams&, const Geometry&, const Image<std::uint16_t>&, RenderStats*);
template bool renderGrisolde<std::uint8_t>(RenderState&, const RenderParams&, const Geometry&, const Image<std::uint8_t>&,
                                           RenderStats*);
template bool renderGrisolde<std::uint16_t>(RenderState&, const RenderParams&, const Geometry&, const Image<std::uint16_t>&,
                                            RenderStats*);

}  // namespace grisolde
