// The record of everything a Grisolde render reads: the 256 control values and the three small
// tables of the Selective and Mask pages. The settings files store exactly this record.
#pragma once

#include <cstdint>

namespace grisolde {

constexpr int kControls = 256;
constexpr int kRanges = 9;           // hue ranges 0 red .. 7 light red, 8 grey
constexpr int kRangeValues = 5;      // brightness, contrast, two spare values, impact
constexpr int kRangeBorders = 4;     // a, b, c, d on the hue circle 0..255
constexpr int kMaskParams = 6;       // per mask set: see MaskSet

// Mask parameter sets of user array 30: set 0 the vignette, set 1 the frame.
enum MaskSet { kVignetteSet = 0, kFrameSet = 1 };

struct Record {
    int ctl[kControls] = {};
    int maskSets[2][kMaskParams] = {};        // [set][parameter]
    int selectedRange = 0;
    int selective[kRanges][kRangeValues] = {}; // [range][value]
    int hueBorders[kRanges][kRangeBorders] = {};

    int operator[](int n) const { return ctl[n]; }
    int& operator[](int n) { return ctl[n]; }
};

// Control indices the render reads, by their dialog names.
enum Ctl : int {
    kMode = 0, kMaskKind = 1, kSoften = 3, kMethod = 4, kColorize = 5, kSelective = 6, kGrain = 7, kLab = 8,
    kInvert = 9, kTone = 10, kOffset = 11, kDensity = 12, kOvality = 13, kRotation = 14, kMaskColor = 15,
    kViewN = 16, kViewP = 17, kLimit = 18, kBrighten = 20, kMultigrade = 21, kAmplify = 22,
    kPaperDensity = 23, kColorContrast = 24, kSContrast = 25, kHContrast = 26, kJoinContrast = 27,
    kTransparency = 28, kMaskColorOn = 29, kSoftIntensity = 30, kSoftRadius = 31, kSoftThreshold = 32,
    kSoftFilter = 33, kLockVignette = 34, kNDGrad = 35, kAmount = 36, kAmountB = 37, kLogSettings = 38,
    kSplitView = 39, kPreserve = 40, kHue = 41, kGreen = 42, kBlue = 43, kRange = 44, kContrast = 46,
    kBrightness = 48, kDouble = 49, kSaturation = 50, kTintRed = 51, kTintGreen = 52, kTintBlue = 53,
    kTintContrast = 54, kTonality = 56, kTintTransition = 57, kTintPreserve = 58, kTintThreshold = 59,
    kSelBrightness = 60, kSelContrast = 61, kOutside = 62, kBorder = 63, kImpact = 64, kInside = 65,
    kUniform = 68, kGrainIntensity = 70, kGrainSize = 71, kGrainHighlights = 72, kGrainShadows = 73,
    kGrainMidtones = 74, kLabIntensity = 75, kLabThreshold = 76, kLabShadows = 77, kLabHighlights = 78,
    kVigBlur = 80, kHighlightHue = 81, kSplitThreshold = 82, kSplitTransition = 83, kReseed = 90,
    kInstantPreview = 130, kMulti = 136, kBoost = 149, kShowBlown = 206, kStartUp = 212, kOnReset = 214,
    kLockFrame = 217, kMultiCpuOff = 219, kLanguage = 228, kPreview = 229,
};

}  // namespace grisolde
