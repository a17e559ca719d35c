/*
 * Holds the filter's rules as free functions that take values and return results, without touching
 * the dialog. Settings travel as text lines: formatSettings writes them, and parseSettings reads
 * them back in the same order, scaling light centres by the image side. The rest turns slider
 * values into menu items and back, steps the preview zoom, finds the light under the cursor and
 * works out colour shifts and read-outs. Several functions are paired inverses, so a change to one
 * side's bands or rounding needs the matching change on the other.
 */
#include "OrvalisRules.h"

#include "OVTables.h"
#include "QuoColor.h"
#include "QuoLineFile.h"
#include "QuoState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvalis {

bool isLightMode(int mode) { return mode == 2 || mode == 6; }
bool isColorMode(int mode) { return mode >= 8 && mode <= 10; }

// Stores a centre in ten-thousandths of minWH, so it fits images of other sizes: 1000 at minWH
// 3000 gives 3333. The 64-bit product avoids overflow, and the division cuts toward zero.
int centreToFile(int v, int minWH) {
    if (minWH <= 0) return v;
    const long long w = static_cast<long long>(v) * 10000 / minWH;
    return static_cast<int>(std::clamp<long long>(w, INT_MIN, INT_MAX));
}

// Rounds the magnitude up to undo the cut in centreToFile: 3333 at 3000 is 9999000, plus 9999,
// divided by 10000, gives 1000 again. Plain division would give 999. The round trip is exact while
// minWH is at most 10000.
int centreFromFile(int v, int minWH) {
    const long long p = static_cast<long long>(std::llabs(v)) * minWH;
    const long long q = (p + 9999) / 10000;
    return static_cast<int>(std::clamp<long long>(v < 0 ? -q : q, INT_MIN, INT_MAX));
}

// The line order is the format: header, controls, optional lights, optional masks, path.
// parseSettings must read the same sequence, and it picks the optional blocks from the mode value
// among the controls.
std::string formatSettings(const Settings& s, int minWH) {
    quo::LineWriter w;
    w.text(kHeader);
    for (int v : s.c) w.value(v);
    const int mode = s.c[kOVMode];
    if (isLightMode(mode)) {
        w.value(static_cast<int>(s.lights.size()));
        for (const OVLight& l : s.lights) {
            w.value(centreToFile(l.x, minWH)).value(centreToFile(l.y, minWH));
            w.value(l.size).value(l.ovality).value(l.hardness).value(l.intensity).value(l.angle).value(l.reflection);
        }
    }
    if (isColorMode(mode))
        for (const OVColorMask& m : s.colors) w.value(m.intensity).value(m.radius).value(m.range).value(m.impact);
    w.text(s.ownDefaults);
    return w.contents();
}

bool writeSettingsFile(const std::string& path, const Settings& s, int minWH) {
    return quo::writeFileAtomically(path, formatSettings(s, minWH));
}

// Returns nullopt, with a reason in error when that is non-null, if the text can't be opened or
// ends inside a light or mask block. A file that ends among the controls still succeeds.
std::optional<Settings> parseSettings(std::string text, int minWH, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Settings> {
        if (error) *error = why;
        return std::nullopt;
    };
    auto reader = quo::LineReader::parse(std::move(text));
    if (!reader) return fail("empty or cut file");
    auto& r = *reader;
    Settings s;
    const std::string header = r.text().value_or("");
    s.older = header == kOlderHeader;
    // side is used as a divisor below, so it must be at least 1.
    const int side = std::max(1, minWH);
    // A short file gives the values it has; the controls after them keep theirs.
    while (s.count < kControlCount && !r.atEnd()) s.c[s.count++] = r.value();
    // count tells the caller how many controls were read; lights, masks and path keep their
    // defaults here.
    if (s.count < kControlCount) return s;
    // The older format kept control 60 in absolute units, so it is rescaled to ten-thousandths of
    // side: 150 at side 3000 becomes 500. The fade value read from the file is replaced by 100.
    if (s.older) {
        s.c[kOVFade] = 100;
        s.c[60] = static_cast<int>(static_cast<long long>(s.c[60]) * 10000 / side);
    }
    const int mode = s.c[kOVMode];
    if (isLightMode(mode)) {
        const int count = r.value();
        if (!r.report().missing.empty()) return fail("file ends before the light count");
        const int kept = std::clamp(count, 1, kMaxLights);
        // Every record is read even though only the first kept ones are stored; otherwise the
        // reader would stop short of the path line. An oversized count ends at the missing-value
        // check.
        for (int i = 0; i < std::max(count, 0); ++i) {
            OVLight l;
            const int x = r.value(), y = r.value();
            l.size = r.value();
            l.ovality = r.value(0, 100);
            l.hardness = r.value(0, 512);
            l.intensity = r.value(-255, 255);
            l.angle = r.value(-90, 90);
            l.reflection = r.value(-100, 100);
            if (!r.report().missing.empty()) return fail("file ends inside the light records");
            // Older files hold centres ready to use and sizes in absolute units, the reverse of
            // the current format, so each is converted in only one of the two cases. The size
            // clamp has to follow that conversion.
            l.x = s.older ? x : centreFromFile(x, side);
            l.y = s.older ? y : centreFromFile(y, side);
            if (s.older) l.size = static_cast<int>(static_cast<long long>(l.size) * 10000 / side);
            l.size = std::clamp(l.size, 0, 10000);
            if (i < kept) s.lights.push_back(l);
        }
    }
    if (isColorMode(mode)) {
        for (auto& m : s.colors) {
            m.intensity = r.value(0, 255);
            m.radius = r.value(0, 1000000);
            m.range = r.value(-100, 100);
            m.impact = r.value(0, 100);
        }
        if (!r.report().missing.empty()) return fail("file ends inside the colour masks");
        s.hasColors = true;
    }
    const std::string path = r.text().value_or("");
    // A path of kPathMax characters or more is dropped rather than cut, since a shortened path
    // would name a different file.
    if (path.size() < kPathMax) s.ownDefaults = path;
    return s;
}

// Joins the lines again with a newline after each, so that files and in-memory text go through the
// same parser.
std::optional<Settings> readSettingsFile(const std::string& path, int minWH, std::string* error) {
    auto reader = quo::LineReader::open(path);
    if (!reader) {
        if (error) *error = "missing, empty or cut file";
        return std::nullopt;
    }
    std::string text;
    for (auto line = reader->text(); line; line = reader->text()) text += *line + "\n";
    return parseSettings(std::move(text), minWH, error);
}

namespace {
// The index is the menu item. Divisors 13 and 15 are absent, which is why zoomIn and zoomOut step
// over them.
constexpr int kZooms[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
int itemOfZoom(int f) {
    if (f == 14) return 12;
    if (f == 16) return 13;
    return f - 1;
}
}  // namespace

int zoomOfItem(int item) {
    if (item >= 0 && item < 14) return kZooms[item];
    return item == 15 ? ZOOM_FIT : 0;
}

ZoomStep zoomForItem(int item) {
    const int f = zoomOfItem(item);
    return {f, item, f != 1, f != 16};
}

// Leaving 16 gives 15, which becomes 14; leaving 14 gives 13, which becomes 12. A zoom of 18 or
// more lands on 16.
ZoomStep zoomIn(int zoom, bool toFull) {
    if (toFull) return {1, 0, false, true};
    int f = zoom - 1;
    if (f == 13 || f == 15) --f;
    f = std::max(f, 1);
    if (f > 16) return {16, 13, true, true};
    if (f == 1) return {1, 0, false, true};
    return {f, itemOfZoom(f), true, true};
}

// Mirrors zoomIn: 12 goes to 14, and 14 goes to 16, where the last flag turns false because no
// smaller step remains.
ZoomStep zoomOut(int zoom, bool toSmallest, bool toFit) {
    if (toSmallest) return {16, 13, true, false};
    if (toFit) return {ZOOM_FIT, 15, true, true};
    int f = zoom + 1;
    if (f == 13 || f == 15) ++f;
    f = std::max(f, 1);
    if (f > 15) return {16, 13, true, false};
    return {f, itemOfZoom(f), true, true};
}

// Light centres are in image pixels and the mouse in preview pixels, hence the division: x 400 at
// zoom 4 is hit from 91 to 109. Where lights overlap, the lowest index wins; -1 means none.
int lightUnder(const std::vector<OVLight>& lights, int mx, int my, int zoom) {
    const int z = std::max(1, zoom);
    for (int i = 0; i < static_cast<int>(lights.size()); ++i)
        if (std::abs(mx - lights[i].x / z) < 10 && std::abs(my - lights[i].y / z) < 10) return i;
    return -1;
}

int detailsForRadius(int v) { return v <= 149 ? 0 : v <= 449 ? 1 : v <= 749 ? 2 : v <= 1499 ? 3 : 4; }
// Each preset lies inside its own band in detailsForRadius, so a chosen item shows again: item 2
// sets 600, which falls in 450 to 749. The threshold, colour filter and anti-halo pairs follow the
// same rule.
int radiusForDetails(int item) {
    constexpr int r[5] = {100, 300, 600, 1000, 2000};
    return r[std::clamp(item, 0, 4)];
}
int depthForThreshold(int v) { return v <= 31 ? 0 : v <= 54 ? 1 : v <= 105 ? 2 : v <= 148 ? 3 : 4; }
int thresholdForDepth(int item) {
    constexpr int t[5] = {21, 43, 85, 128, 171};
    return t[std::clamp(item, 0, 4)];
}
// Hue wraps round, so both ends of the range, below 21 and above 234, belong to item 0.
int colorFilterItem(int v) {
    if (v < 21 || v > 234) return 0;
    if (v <= 63) return 5;
    if (v <= 105) return 1;
    if (v <= 148) return 3;
    if (v <= 191) return 2;
    return 4;
}
int hueForColorFilter(int item) {
    constexpr int h[6] = {0, 85, 171, 128, 213, 43};
    return h[std::clamp(item, 0, 5)];
}
int shadowShiftItem(int s) { return s <= 11 ? 0 : s <= 36 ? 1 : s <= 61 ? 2 : 3; }
int antiHaloItem(int a, int s) {
    // Combined Weak sets Shift 25, so its own values must show it again.
    if (a != 0 && s != 0) return a <= 61 && s <= 36 ? 6 : 7;
    if (a != 0) return a <= 61 ? 4 : 5;
    return shadowShiftItem(s);
}
AntiHaloValues antiHaloForItem(int item) {
    constexpr AntiHaloValues v[8] = {{0, 0}, {0, 25}, {0, 50}, {0, 75}, {50, 0}, {75, 0}, {50, 25}, {75, 50}};
    return v[std::clamp(item, 0, 7)];
}

// Dividing before multiplying keeps the limit a multiple of 10: 1001 by 801 gives min(250, 200) *
// 10 = 2000. On small images the minimum takes over.
int radiusLimit(int width, int height, int minimum) {
    const int r = std::min((width - 1) / 4, (height - 1) / 4) * 10;
    return std::max(r, minimum);
}

// One mapping both ways: the swatch channel is the slider + 128, kept to 0..255.
int swatchOfShift(int r, int g, int b) {
    auto ch = [](int v) { return std::clamp(v + 128, 0, 255); };
    return ch(r) | ch(g) << 8 | ch(b) << 16;
}
// Undoes swatchOfShift except where that clamped: a shift of 200 is stored as 255 and returns as
// 127.
std::array<int, 3> shiftOfSwatch(int colour) { return {Rval(colour) - 128, Gval(colour) - 128, Bval(colour) - 128}; }

// Outside colour mode the shifts bring each channel to the grey of the sample: if ovGray gives 150
// for red 100, the red shift is 50. A strictly dominant green selects method 3 before the rgb2hsl
// test is tried. Colour mode instead returns offsets from 128, with -1 as no method.
NeutralPick neutralPick(int r, int g, int b, bool colorMode) {
    NeutralPick p{};
    if (colorMode) {
        p.shift[0] = r - 128, p.shift[1] = g - 128, p.shift[2] = b - 128;
        p.method = -1;
        p.swatch = (r & 255) | (g & 255) << 8 | (b & 255) << 16;
        return p;
    }
    const int L = ovGray(r, g, b);
    p.shift[0] = L - r, p.shift[1] = L - g, p.shift[2] = L - b;
    p.method = g > r && g > b ? 3 : rgb2hsl(r, g, b, 0, 255) < 25 ? 4 : 2;
    p.swatch = swatchOfShift(p.shift[0], p.shift[1], p.shift[2]);
    return p;
}

// Outside the image the sample is ignored and mid grey is shown, though the coordinates still
// appear. Inside, the channels are packed unmasked, so they must already lie in 0 to 255.
ReadOut readOut(bool inside, int r, int g, int b, int imageX, int imageY) {
    ReadOut o;
    char rgb[96], hsl[64];
    if (!inside) {
        std::snprintf(rgb, sizeof rgb, "R: %03d, G: %03d, B: %03d    X:%d  Y:%d", 128, 128, 128, imageX, imageY);
        std::snprintf(hsl, sizeof hsl, "H: %03d, S: %03d, L: %03d", 0, 0, 128);
        o.swatch = 0x808080;
    } else {
        int hv[3];
        rgb2hslTriple(r, g, b, 255, hv);
        std::snprintf(rgb, sizeof rgb, "R: %03d, G: %03d, B: %03d   X:%d  Y:%d", r, g, b, imageX, imageY);
        std::snprintf(hsl, sizeof hsl, "H: %03d, S: %03d, L: %03d", hv[0], hv[1], hv[2]);
        o.swatch = r | g << 8 | b << 16;
    }
    o.rgb = rgb, o.hsl = hsl;
    return o;
}

}  // namespace orvalis
