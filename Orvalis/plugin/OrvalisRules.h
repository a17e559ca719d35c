// The lighting filter's files and value rules, without a dialog: the settings format with its
// light and colour blocks, zoom steps, light hovering, the Auto Mask and Fine Tune mappings,
// radius limits, colour picks and the information read-out.
#pragma once

#include "OVRender.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

inline constexpr char kHeader[] = "Orvalis1.01";
inline constexpr char kOlderHeader[] = "Orvalis1.0";
constexpr int kControlCount = 256;
// Light menu ids 7 + i select light i and ids from 101 copy values: 94 lights would collide.
constexpr int kMaxLights = 93;
constexpr int kPathMax = 256;  // bytes of a path slot, terminator included

struct Settings {
    std::array<int, kControlCount> c{};
    int count = 0;                // control values the file holds (0 to n - 1)
    std::vector<OVLight> lights;  // read only in modes 2 and 6
    std::array<OVColorMask, 6> colors{};
    bool hasColors = false;       // read only in modes 8 to 10
    std::string ownDefaults;
    bool older = false;           // "Orvalis1.0": Fade, Size and light sizes were converted
};

bool isLightMode(int mode);
bool isColorMode(int mode);

// The file's text: header, 256 values, the light block (modes 2 and 6: count, then eight fields a
// light, the centre as 1/10000 of the shorter image side), the colour block (modes 8 to 10) and
// the own-defaults path.
std::string formatSettings(const Settings& s, int minWH);

// Reads text written by formatSettings (or the older header). A file may end after any control
// value; it then holds no blocks and no path. Values stay as written, light
// fields are clamped into their sliders' ranges and the count into 1..kMaxLights; a file that
// ends inside its light or colour block is refused with a reason. minWH is the shorter side of
// the image the lights are read for.
std::optional<Settings> parseSettings(std::string text, int minWH, std::string* error = nullptr);
std::optional<Settings> readSettingsFile(const std::string& path, int minWH, std::string* error = nullptr);
bool writeSettingsFile(const std::string& path, const Settings& s, int minWH);

// Light centre to and from the file's unit. Reading rounds away from zero, so a centre written
// for an image whose shorter side is at most 10000 pixels reads back unchanged.
int centreToFile(int v, int minWH);
int centreFromFile(int v, int minWH);

// Zoom divisor of an item of the zoom combo (ZOOM_FIT for Fit, 0 for the separator).
int zoomOfItem(int item);
struct ZoomStep {
    int zoom;          // the new divisor (ZOOM_FIT for Fit)
    int item;          // the combo's item
    bool inEnabled, outEnabled;
};
// From the divisor in effect (the fitted one while the combo shows Fit).
ZoomStep zoomIn(int zoom, bool toFull);                  // "+"; toFull: Shift or Control held
ZoomStep zoomOut(int zoom, bool toSmallest, bool toFit);  // "-"; Control, Shift
ZoomStep zoomForItem(int item);

// The first light within 9 preview pixels of (mx, my) in both directions; -1 for none.
int lightUnder(const std::vector<OVLight>& lights, int mx, int my, int zoom);

// Auto Mask choices from Fine Tune values and back.
int detailsForRadius(int radius);     // item of 134
int radiusForDetails(int item);
int depthForThreshold(int threshold);  // item of 130
int thresholdForDepth(int item);
int colorFilterItem(int hue);          // item of 135
int hueForColorFilter(int item);
int shadowShiftItem(int shift);        // item of 133
int antiHaloItem(int antiHalo, int shift);  // item of 132
struct AntiHaloValues {
    int antiHalo, shift;
};
AntiHaloValues antiHaloForItem(int item);

// Largest radius (tenths) of the radius sliders for an image, never below the slider's minimum.
int radiusLimit(int width, int height, int minimum);

// Swatch colour (0x00BBGGRR) of three colour-shift sliders and the sliders of a colour.
int swatchOfShift(int r, int g, int b);
std::array<int, 3> shiftOfSwatch(int colour);

// Neutral pick from the mean colour of the picked area (0..255 a channel): the three shift
// sliders, the colour-shift method (colour modes keep the slider method) and the swatch.
struct NeutralPick {
    int shift[3];
    int method;  // -1 in the colour modes: the method stays
    int swatch;
};
NeutralPick neutralPick(int r, int g, int b, bool colorMode);

// The Info page's read-out of one pixel (0..255 a channel), or outside the image when inside is false.
struct ReadOut {
    std::string rgb, hsl;
    int swatch;
};
ReadOut readOut(bool inside, int r, int g, int b, int imageX, int imageY);

// An 8-bit channel value of a sample: 16-bit samples are divided by 128 and kept at most 255.
inline int channel8(int sample, bool deep) { return deep ? std::min(sample / 128, 255) : sample; }

}  // namespace orvalis
