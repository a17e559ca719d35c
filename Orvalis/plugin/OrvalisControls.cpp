#include "OrvalisControls.h"

#include <algorithm>
#include <array>

namespace orvalis {

namespace {

// Kinds (CTLCLASS values).
enum : int {
    Slider = 1, Push = 6, Check = 7, Preview = 10, Popup = 12, Progress = 14, Static = 16, Square = 26, Toggle = 27,
    Tab = 28, ImageCheck = 31, ImageButton = 32, Help = 35, Color = 37, Histogram = 40,
};
constexpr int P = 4, N = 1, OK = 3, CANCEL = 2;

constexpr char kModes[] =
    "Brightness/Contrast|Shadows/Highlights|Virtual Studio|--|Brightness/Contrast Pro|Shadows/Highlights Pro|"
    "Virtual Studio Pro|--|Colors|Color Replace|Colors Pro";
constexpr char kColorMethod[] = "Normal|-----------------------------|Standard|Linear|Soft";
constexpr char kSaturation[] =
    "Saturation|-------------------------------|Median Sat.|Lumi Sat.|Average Sat.|-------------------------------|"
    "Protect Red|Protect Green|Protect Blue|Protect Cyan|Protect Magenta|Protect Yellow";
constexpr char kSixColors[] = "Red|Green|Blue|Cyan|Magenta|Yellow";

// A slider of a tab page: x 98, width 140, height 12.
constexpr CtlRow slider(int n, int tab, int page, const char* text, int y, int lo, int hi, int init, int div = 1,
                        int gam = 100, int dbl = 0, int step = 0) {
    CtlRow r{n, Slider, text, 98, y, 140, 12, lo, hi, init, div, gam, P};
    r.tab = tab, r.page = page, r.dblValue = dbl, r.pageStep = step;
    return r;
}
constexpr CtlRow popup(int n, int tab, int page, const char* text, int x, int y, int w, int init, int action = P) {
    CtlRow r{n, Popup, text, x, y, w, 22, kNoRange, kNoRange, init, 1, 100, action};
    r.tab = tab, r.page = page;
    return r;
}
constexpr CtlRow label(int n, int anchor, const char* text, int style, int tab, int page, int action = N) {
    CtlRow r{n, kLabel, text, anchor, 0, 0, 14};
    r.style = style, r.tab = tab, r.page = page, r.action = action;
    return r;
}
constexpr CtlRow ctl(int n, int kind, const char* text, int x, int y, int w, int h, int init, int action, int resize,
                     int tab = -1, int page = -1) {
    CtlRow r{n, kind, text, x, y, w, h, kNoRange, kNoRange, init, 1, 100, action};
    r.exstyle = resize, r.tab = tab, r.page = page;
    return r;
}
constexpr CtlRow withState(CtlRow r, int state) {
    r.state = state;
    return r;
}
constexpr CtlRow withStyle(CtlRow r, int style) {
    r.style = style;
    return r;
}
constexpr CtlRow withRange(CtlRow r, int lo, int hi) {
    r.min = lo, r.max = hi;
    return r;
}
constexpr CtlRow withResize(CtlRow r, int resize) {
    r.exstyle = resize;
    return r;
}

// The saturation sliders make room for their method pop-up's longest item.
constexpr CtlRow narrow(CtlRow r) {
    r.x = 108, r.w = 130;
    return r;
}

constexpr int T = 97, M = 95, I = 101;

const CtlRow kTable[] = {
    // Preview and top bar.
    ctl(253, Preview, "", 3, 35, 496, 530, 0, P, 18),
    ctl(13, ImageButton, "buttonmenu_simple2.bmp", 504, 569, 25, 25, 0, P, 9),
    ctl(0, Popup, kModes, 574, 569, 145, 22, 5, P, 9),
    withResize(label(75, 0, "Mode", 1, -1, -1), 9),
    ctl(82, Push, "Reset", 730, 569, 65, 28, 0, P, 9),
    ctl(199, ImageCheck, "hand_on.bmp", 411, 569, 22, 22, 0, P, 9),
    ctl(200, ImageCheck, "cross_grey.bmp", 433, 569, 22, 22, 0, P, 9),
    ctl(201, ImageCheck, "eyedropper_off.bmp", 455, 569, 22, 22, 0, P, 9),
    ctl(202, ImageCheck, "splitdrag_off.bmp", 477, 569, 22, 22, 0, P, 9),
    // Tone tab and its pages.
    withStyle(withState(ctl(T, Tab, "Shadows|S-Color|Highlights|H-Color", 501, 405, 299, 160, 0, P, 9), 0), 4),
    slider(24, T, 0, "Brightness", 82, -500, 500, 0, 100, 200),
    slider(27, T, 0, "Contrast", 63, -100, 100, 0, 1, 200),
    slider(23, T, 0, "Amplify", 44, -127, 128, 0),
    slider(20, T, 0, "Local Contrast", 25, 0, 100, 0),
    slider(21, T, 0, "Radius", 6, 80, 1000, 300, 10, 200, 300),
    popup(35, T, 1, kColorMethod, 98, 101, 90, 0),
    label(29, 35, "Method", 2, T, 1),
    slider(34, T, 1, "Adjust", 82, -100, 100, 0),
    slider(31, T, 1, "Red", 63, -127, 128, 0),
    slider(32, T, 1, "Green", 44, -127, 128, 0),
    slider(33, T, 1, "Blue", 25, -127, 128, 0),
    withRange(ctl(36, Color, "", 2, 34, 32, 32, 0x808080, P, 0, T, 1), 0, 0xFFFFFF),
    popup(22, T, 1, kSaturation, 0, 0, 108, 0),
    narrow(slider(26, T, 1, "", 6, -100, 100, 0)),
    slider(44, T, 2, "Brightness", 82, -500, 500, 0, 100, 200),
    slider(47, T, 2, "Contrast", 63, -100, 100, 0, 1, 200),
    slider(43, T, 2, "Amplify", 44, -127, 128, 0),
    slider(40, T, 2, "Local Contrast", 25, 0, 100, 0),
    slider(41, T, 2, "Radius", 6, 80, 1000, 300, 10, 200, 300),
    popup(55, T, 3, kColorMethod, 98, 101, 90, 0),
    slider(54, T, 3, "Adjust", 82, -100, 100, 0),
    slider(51, T, 3, "Red", 63, -127, 128, 0),
    slider(52, T, 3, "Green", 44, -127, 128, 0),
    slider(53, T, 3, "Blue", 25, -127, 128, 0),
    withRange(ctl(56, Color, "", 2, 34, 32, 32, 0x808080, P, 0, T, 3), 0, 0xFFFFFF),
    popup(42, T, 3, kSaturation, 0, 0, 108, 0),
    narrow(slider(46, T, 3, "", 6, -100, 100, 0)),
    // Mask tab and its pages.
    withStyle(withState(ctl(M, Tab, "Auto Mask|Spot Mask|Color Mask|Fine Tune/Reflection", 501, 217, 299, 178, 0, P, 9), 0), 4),
    popup(130, M, 0, "Very Deep|Deep|Normal|Flat|Very Flat", 98, 118, 130, 1),
    label(140, 130, "Shadow Depth", 2, M, 0),
    popup(131, M, 0, "High Contrast|Low Contrast", 98, 91, 130, 0),
    label(141, 131, "Image Type", 2, M, 0),
    popup(132, M, 0, "Off|Method 1 Weak|Method 1 Normal|Method 1 Strong|Method 2 Weak|Method 2 Strong|Combined Weak|Combined Strong",
          98, 64, 130, 0),
    label(142, 132, "Anti-Halo", 2, M, 0),
    withState(popup(133, M, 0, "Off|Weak|Normal|Strong", 98, 64, 130, 0), 0),
    withState(label(143, 133, "Shadow Shift", 2, M, 0), 0),
    popup(134, M, 0, "Very Fine|Fine|Normal|Large|Very Large", 98, 37, 130, 2),
    label(144, 134, "Details", 2, M, 0),
    popup(135, M, 0, kSixColors, 98, 10, 130, 1),
    label(145, 135, "Color Filter", 2, M, 0),
    ctl(17, ImageButton, "buttonmenu_simple2.bmp", 5, 113, 15, 15, 0, P, 0, M, 1),
    // On the page, below the light menu button (y 248 would lie beyond the page).
    ctl(18, Check, "+", 6, 130, 34, 13, 1, P, 0, M, 1),
    slider(63, M, 1, "Intensity", 116, -255, 255, 255),
    slider(60, M, 1, "Size", 99, 0, 10000, 2000, 100, 200, 0, 100),
    slider(61, M, 1, "Ovality", 80, 0, 100, 0),
    slider(64, M, 1, "Angle", 61, -90, 90, 0),
    slider(62, M, 1, "Hardness", 42, 0, 512, 0),
    slider(65, M, 1, "Reflection", 23, -100, 100, 0),
    popup(74, M, 2, kSixColors, 98, 118, 125, 0),
    ctl(30, Check, "Invert", 223, 121, 65, 13, 0, P, 0, M, 2),
    slider(73, M, 2, "Intensity", 99, 0, 255, 0),
    slider(76, M, 2, "Impact", 80, 0, 100, 0),
    slider(70, M, 2, "Radius", 61, 0, 1000, 0, 10, 200),
    slider(71, M, 2, "Range", 42, -100, 100, 0),
    popup(19, M, 3, "Contrast Mask|Brightness Mask|B/W Mask|---------------------------------|Light Mask", 98, 118, 125, 4),
    label(7, 19, "Method", 2, M, 3),
    ctl(2, Check, "Stretch", 223, 121, 65, 13, 1, P, 0, M, 3),
    slider(6, M, 3, "Threshold", 99, 0, 255, 85, 1, 100, 85),
    slider(9, M, 3, "Range", 80, 0, 100, 0),
    slider(11, M, 3, "Range", 61, 0, 100, 50),
    slider(10, M, 3, "Shift", 61, 0, 100, 0),
    slider(12, M, 3, "Anti-Halo", 42, 0, 100, 0),
    slider(1, M, 3, "Radius", 23, 0, 1000, 600, 10, 200, 600),
    slider(8, M, 3, "Color Filter", 4, 0, 255, 85, 1, 100, 85),
    // Mask-view toggles and Fade.
    withStyle(ctl(14, Toggle, "N", 712, 395, 21, 15, 0, P, 9), 9),
    withStyle(ctl(15, Toggle, "P", 734, 395, 21, 15, 0, P, 9), 9),
    withStyle(ctl(16, Toggle, "S", 756, 395, 21, 15, 0, P, 9), 9),
    withStyle(ctl(5, Toggle, "H", 778, 395, 21, 15, 0, P, 9), 9),
    [] {
        CtlRow r = ctl(129, Slider, "Fade", 599, 206, 140, 12, 100, P, 9);
        r.min = 0, r.max = 100, r.dblValue = 100, r.colour = 0xFFFFFF;
        return r;
    }(),
    // Information tab and its pages; its help box fills page 0 (created with the tab).
    withStyle(ctl(I, Tab, "Help|Histo|Info|Prefs", 501, 50, 299, 150, 0, P, 9), 4),
    ctl(94, Histogram, "", 9, 52, 260, 58, 0, N, 0, I, 1),
    withStyle(ctl(92, Static, "Peak: 0  Mean: 0", 0, 35, 279, 14, 0, P, 0, I, 1), 1),
    ctl(93, Popup,
        "RGB|Intensity|Luminosity|Red|Green|Blue|Hue|Saturation|Lightness|Colors|Cyan|Magenta|Yellow|Black|White|"
        "Shadows|Highlights",
        3, 14, 88, 22, 0, N, 0, I, 1),
    ctl(89, Popup, "Filled|Gradient|Line|Dot", 196, 14, 78, 22, 0, N, 0, I, 1),
    withStyle(ctl(88, Static, "Shadows: 0%   Midtones: 0%   Highlights: 0%", 0, 0, 279, 14, 0, P, 0, I, 1), 1),
    ctl(72, Check, "Show Blown Highlights", 0, 90, 300, 18, 0, P, 0, I, 2),
    ctl(39, Check, "B/W", 0, 70, 40, 18, 0, P, 0, I, 2),
    withRange(ctl(66, Color, "", 0, 30, 36, 36, 0x808080, P, 0, I, 2), 0, 0xFFFFFF),
    ctl(57, Static, "HSL: 0,0,0", 39, 47, 245, 14, 0, P, 0, I, 2),
    ctl(67, Static, "RGB: 0,0,0  x: 0  y: 0", 39, 30, 245, 14, 0, P, 0, I, 2),
    ctl(197, Static, "", 0, 11, 245, 14, 0, N, 0, I, 2),
    ctl(81, Popup, "Previous Settings|Default Settings|Logged Settings", 100, 90, 135, 22, 0, N, 0, I, 3),
    label(85, 81, "On Start Up:", 2, I, 3),
    ctl(79, Popup, "Default Settings|Previous Settings|Own Defaults|Logged Settings", 100, 68, 135, 22, 0, N, 0, I, 3),
    label(86, 79, "On Reset:", 2, I, 3),
    ctl(83, Popup, "English|Deutsch", 100, 46, 135, 22, 0, N, 0, I, 3),
    label(78, 83, "Language:", 2, I, 3),
    ctl(219, Check, "Multi-CPU Off", 3, 25, 130, 18, 0, N, 0, I, 3),
    ctl(77, Check, "Histo Zoom", 160, 25, 130, 18, 1, N, 0, I, 3),
    ctl(3, Check, "Instant Preview", 3, 7, 130, 18, 0, N, 0, I, 3),
    ctl(4, Check, "Log Settings", 160, 7, 130, 18, 0, N, 0, I, 3),
    // Preview bar and bottom buttons.
    ctl(58, Check, "Preview", 3, 7, 73, 18, 1, P, 0),
    ctl(38, Popup, "Split View Off|--|Right View|Left View|Bottom View|Top View", 78, 5, 113, 22, 0, P, 0),
    ctl(37, Check, "Multi", 193, 8, 73, 18, 0, P, 0),
    ctl(138, Square, "Fit", 269, 7, 40, 20, 0, P, 1),
    ctl(139, Square, "100%", 312, 7, 40, 20, 0, P, 1),
    ctl(90, Square, "-", 379, 7, 20, 20, 0, P, 1),
    ctl(87, Popup, "100%|50%|33%|25%|20%|16%|14%|12%|11%|10%|9%|8%|7%|6%|--|Fit", 399, 5, 80, 22, 15, P, 1),
    ctl(91, Square, "+", 479, 7, 20, 20, 0, P, 1),
    ctl(252, Progress, "", 511, 9, 100, 13, 0, P, 1),
    ctl(84, Static, "", 511, 10, 100, 14, 0, P, 1),
    ctl(255, Push, "OK", 715, 4, 70, 24, 0, OK, 33),
    ctl(254, Push, "Cancel", 639, 4, 70, 24, 0, CANCEL, 33),
    ctl(80, Help, "?", 612, 4, 21, 23, 0, N, 33),
};

constexpr int kNoTracking[] = {93, 92, 94, 89, 88, 72, 66, 67, 57, 85, 81, 86, 79, 78, 83, 219, 3, 77, 4};

}  // namespace

std::span<const CtlRow> controlTable() { return kTable; }

bool dontAddTrackingArea(int n) { return std::find(std::begin(kNoTracking), std::end(kNoTracking), n) != std::end(kNoTracking); }

}  // namespace orvalis
