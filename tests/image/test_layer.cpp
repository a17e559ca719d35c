#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "QuoImage.h"

namespace {

const QuoConfig kConfig = {"ImageTest", "com.example.ImageTest", 256, false, "IT", nullptr, 0, nullptr};

class ImageFilter : public QuoImage {
public:
    ImageFilter() : QuoImage(kConfig) {}
    int GetDraggingCursorIndex() override { return 0; }
    int GetParametersNumber() override { return 0; }
    void ProcessKeyPressed(int) override {}
    void CreateCtls() override {}
    const char* GetDlgIniFileName() override { return "ITdialog"; }
    bool DontAddTrackingArea(int) override { return false; }
    int AlertBox(const char* message, const char*, const char*, const char*, int, int) override {
        alerts.push_back(message);
        return 1;
    }
    int testAbort() override { return ++polls >= abortAt ? -128 : 0; }

    std::vector<std::string> alerts;
    int polls = 0, abortAt = 1 << 30;
};

// A 4 x 3 RGB band of a 4 x 5 image (rows 1..3), with the row above it as padding.
struct Band {
    std::vector<uint8_t> in = std::vector<uint8_t>(4 * 4 * 3), out = std::vector<uint8_t>(4 * 3 * 3);
    explicit Band(ImageFilter& f) {
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i);
        f.ctx.X = 4, f.ctx.Y = 5, f.ctx.Z = 3, f.ctx.channels = 3, f.ctx.imageMode = 3;
        f.ctx.x0 = 0, f.ctx.x1 = 4, f.ctx.y0 = 1, f.ctx.y1 = 4;
        f.ctx.inPlanes = f.ctx.outPlanes = 3, f.ctx.inRowBytes = f.ctx.outRowBytes = 12;
        f.padTop = 1;
        f.pieceIn = in.data() + 12;
        f.ctx.outRow = out.data();
        f.noMask = 1;
        f.refreshPixels();
    }
};

}  // namespace

TEST(ImageLayer, CellsAndModes) {
    ImageFilter f;
    f.put(7, 1025);
    EXPECT_EQ(f.ctx.cells[1], 7);
    f.ctx.cells[1023] = 5;
    EXPECT_EQ(f.get(-1), 5);
    EXPECT_EQ(f.set_bitdepth_mode(12), 0);
    EXPECT_EQ(f.bitdepthMode(), 8);
    EXPECT_EQ(f.cell_initialize(3), 1);
    EXPECT_EQ(f.keepCells, 1);
    f.setGamma(1.0);
    EXPECT_EQ(f.ctx.gamma[200], 200);
    EXPECT_EQ(f.rgb2hsl(255, 0, 0, 1, 0), 255);
    ASSERT_EQ(f.set_bitdepth_mode(16), 1);
    EXPECT_EQ(f.rgb2hsl(255, 0, 0, 1, 0), 32640);
    EXPECT_EQ(f.rgb2hsl(255, 0, 0, 1, 1), 255);
    EXPECT_EQ(f.rgb2ycbcr(100, 100, 100, 1), 16384);
}

TEST(ImageLayer, RefusedArrayShowsTheAlert) {
    ImageFilter f;
    EXPECT_EQ(f.allocArray(8, 1 << 16, 1 << 15, 1, 1), 0);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].rfind("Can't allocate array 8 of size 2,147,483,648 bytes\n", 0), 0u) << f.alerts[0];
}

TEST(ImageLayer, PixelsOfTheBandAndItsPadding) {
    ImageFilter f;
    Band b(f);
    EXPECT_EQ(f.src(-5, -5, 0), b.in[0]);       // clamped to (0, 0): the padding row holds it
    EXPECT_EQ(f.src(3, 9, 2), b.in[3 * 12 + 9 + 2]);  // row 4 is not held: clamped to row 3
    EXPECT_EQ(f.src(0, 0, 3), 255);
    f.pset(1, 1, 0, 300);
    EXPECT_EQ(b.out[3], 255);
    f.pset(1, 0, 0, 9);  // row 0 is outside the band
    EXPECT_EQ(f.pget(1, 0, 0), 255);
    ASSERT_EQ(f.copyImage2Array(3), 1);
    EXPECT_EQ(f.getArrayDim(3, 1), 3);
    EXPECT_EQ(f.getArray(3, 0, 0, 0), b.in[12]);
    ASSERT_EQ(f.allocArrayPad(4, 4, 3, 1, 1, 1), 1);
    EXPECT_EQ(f.calcYCC(4, -1, 1), 1);
    EXPECT_EQ(f.getArray(4, 0, -1, 0), (299 * b.in[0] + 587 * b.in[1] + 114 * b.in[2]) / 1000);
    EXPECT_EQ(f.calcYCC(4, 50, 1), 0);  // no array 50
}

// Worker threads share one filter object: the accessors read the published piece and write
// nothing of the object's, so eight threads give what one gives. They are const, so a worker
// holding the object as const compiles.
TEST(ImageLayer, PixelAccessorsFromEightThreadsGiveTheOneThreadResult) {
    constexpr int W = 97, H = 61;
    std::vector<uint8_t> in(size_t(W) * H * 4), mask(size_t(W) * H);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t((i * 37) ^ (i >> 5));
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 11);
    auto render = [&](int threads) {
        ImageFilter f;
        std::vector<uint8_t> out(in.size());
        f.ctx.X = W, f.ctx.Y = H, f.ctx.Z = 4, f.ctx.channels = 3, f.ctx.imageMode = 3;
        f.ctx.x0 = 0, f.ctx.x1 = W, f.ctx.y0 = 0, f.ctx.y1 = H;
        f.ctx.inPlanes = f.ctx.outPlanes = 4, f.ctx.inRowBytes = f.ctx.outRowBytes = W * 4;
        f.ctx.maskRowBytes = W, f.ctx.haveMask = true, f.ctx.dialogUp = true;
        f.pieceIn = in.data(), f.pieceMask = mask.data(), f.ctx.outRow = out.data();
        f.refreshPixels();
        const ImageFilter& shared = f;
        auto rows = [&](int first) {
            for (int y = first; y < H; y += threads)
                for (int x = 0; x < W; ++x) {
                    int r, g, b, a;
                    shared.srcp(x, y, &r, &g, &b, &a);
                    // Neighbours read across other workers' rows; pset blends with the mask.
                    const int v = (r + shared.src(x - 1, y + 1, 1) + shared.src16(x + 1, y - 1, 2)) / 3;
                    shared.pset(x, y, 0, v + shared.msk(x, y) - 128);
                    shared.pset(x, y, 1, shared.iget(x + 0.5, y + 0.25, 1, 0, 3));
                    shared.pset(x, y, 2, 255 - b);
                    shared.pset(x, y, 3, a);
                }
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(rows, t);
        for (auto& t : pool) t.join();
        return out;
    };
    const std::vector<uint8_t> one = render(1);
    // Pixel (3, 2) from the rules: r, g, b, a = the input; mask m blends v with the input.
    const size_t i = (size_t(2) * W + 3) * 4;
    const int m = mask[size_t(2) * W + 3];
    const int v = std::clamp((in[i] + in[(size_t(3) * W + 2) * 4 + 1] + in[(size_t(1) * W + 4) * 4 + 2]) / 3 + m - 128, 0, 255);
    EXPECT_EQ(one[i], (v * m + in[i] * (255 - m)) / 255);
    EXPECT_EQ(one[i + 2], ((255 - in[i + 2]) * m + in[i + 2] * (255 - m)) / 255);
    EXPECT_EQ(render(8), one);
}

// The median of the input image covers the band grown by the band padding: region (i, j) is
// image (i - 1, j) for this band of rows 1..3 with padding 1, read from the held rows 0..3.
TEST(ImageLayer, MedianOfTheInputOverTheBandAndItsPadding) {
    ImageFilter f;
    Band b(f);
    f.ctx.padding = 1;
    f.refreshPixels();
    auto held = [&](int x, int y, int c) {
        return int(b.in[(std::clamp(y, 0, 3) * 4 + std::clamp(x, 0, 3)) * 3 + c]);
    };
    for (int r : {0, 1, 2}) {
        ASSERT_EQ(f.allocArray(6, 6, 5, 3, 1), 1);
        ASSERT_EQ(f.hMedian(-1, 6, r, r), 1) << r;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 6; ++i)
                for (int c = 0; c < 3; ++c) {
                    std::vector<int> win;
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx)
                            win.push_back(held(std::clamp(i + dx, 0, 5) - 1, std::clamp(j + dy, 0, 4), c));
                    std::nth_element(win.begin(), win.begin() + win.size() / 2, win.end());
                    ASSERT_EQ(f.getArray(6, i, j, c), win[win.size() / 2]) << i << "," << j << "," << c << " r " << r;
                }
    }
    // A destination smaller than the region, or of the wrong depth, is refused.
    ASSERT_EQ(f.allocArray(7, 5, 5, 3, 1), 1);
    EXPECT_EQ(f.hMedian(-1, 7, 1, 0), 0);
    ASSERT_EQ(f.allocArray(8, 6, 5, 3, 2), 1);
    EXPECT_EQ(f.hMedian(-1, 8, 1, 0), 0);
    EXPECT_EQ(f.hMedian(-1, 42, 1, 0), 0);
}

TEST(ImageLayer, ArrayAddressAndTheYccWorker) {
    ImageFilter f;
    Band b(f);
    EXPECT_EQ(f.getArrayAddress(3), nullptr);
    EXPECT_EQ(f.getArrayAddress(-1), nullptr);
    EXPECT_EQ(f.getArrayAddress(100), nullptr);
    ASSERT_EQ(f.allocArrayPad(3, 4, 3, 1, 1, 1), 1);
    ASSERT_EQ(f.allocArrayPad(4, 4, 3, 1, 1, 1), 1);
    ASSERT_NE(f.getArrayAddress(3), nullptr);
    ASSERT_EQ(f.calcYCC(3, -1, 0), 1);
    // The worker on its own, three of them in the caller's fork/join, fills the same cells.
    f.mt.args[0] = 4, f.mt.args[1] = -1, f.mt.threads = 3;
    forkJoin(3, [&](int worker, int) { f.mt_calcYCC(worker); });
    const auto* one = static_cast<const uint8_t*>(f.getArrayAddress(3));
    const auto* three = static_cast<const uint8_t*>(f.getArrayAddress(4));
    const int cells = f.getArrayDim(3, 0) * f.getArrayDim(3, 1);
    EXPECT_EQ(std::vector<uint8_t>(one, one + cells), std::vector<uint8_t>(three, three + cells));
    EXPECT_EQ(f.getArray(4, 1, 1, 0), (299 * b.in[24 + 3] + 587 * b.in[24 + 4] + 114 * b.in[24 + 5]) / 1000);
}

TEST(ImageLayer, BlursByNumberAndAbort) {
    ImageFilter f;
    ASSERT_EQ(f.allocArray(2, 64, 64, 1, 2), 1);
    f.fillArray(2, 1000);
    f.putArray(2, 32, 32, 0, 30000);
    EXPECT_EQ(f.fastGauss(2, 30, 1, 0), 1);
    EXPECT_LT(f.getArray(2, 32, 32, 0), 30000);
    EXPECT_GT(f.getArray(2, 33, 32, 0), 1000);
    EXPECT_EQ(f.mt.args[1], 30);
    ASSERT_EQ(f.allocArray(5, 4, 4, 1, 4), 1);
    EXPECT_EQ(f.fastGauss(5, 30, 1, 0), 0);
    EXPECT_EQ(f.fastPreciseGauss(99, 30, 0, 1), 0);
    f.abortAt = 2;
    EXPECT_EQ(f.fastPreciseGauss(2, 30, 0, 1), 1);
    EXPECT_TRUE(f.aborted);
    EXPECT_TRUE(f.workerAbort().aborted());
}
