#include <gtest/gtest.h>

#include <string>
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
