// Dunelle's files: the settings format shared by the settings file, presets, logged settings and
// the own-defaults file; the dialog-size and silent-mode files; and the value rules of the
// dialog (zoom steps, zoom flag) that need no dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunelle {

inline constexpr char kHeader[] = "Dunelle2.03";
constexpr int kValues = 120;  // controls 0..119
constexpr int kLines = 130;
constexpr int kPathMax = 256;  // bytes of a path slot, terminator included

struct Settings {
  int method = 5;
  int source[3] = {128, 128, 128}, target[3] = {128, 128, 128};
  int zoomFlag = 0;
  std::vector<int> values;  // as many control values as the file holds (at most 120)
  std::string ownDefaults;
  bool oldFormat = false;   // another header than "Dunelle2.03"
  bool hasOwnDefaults = false;
};

// The 130 lines of a settings file.
std::string settingsText(const Settings& s);
bool writeSettingsFile(const std::string& path, const Settings& s);
// None when the file is missing, empty or cut. A method of 0 reads as 5; colours keep their low
// byte; an old-format file has its mode (control 28) inverted.
std::optional<Settings> readSettingsFile(const std::string& path);

// Controls a preset or logged-settings load leaves unchanged.
bool keptOnPresetLoad(int n);

// The zoom flag of the settings format: 1 when the zoom divisor is larger than the fit divisor.
int zoomFlag(int zoom, int imageWidth, int imageHeight, int X, int Y);

// The zoom controls: a divisor from the pop-up's value, and the "-" and "+" steps.
struct ZoomStep {
  int divisor;       // ZOOM_FIT (-888) for Fit
  int item;          // the pop-up's value
  bool minusOn, plusOn;
};
ZoomStep zoomFromItem(int item);
ZoomStep zoomOut(int divisor, bool shift, bool control);
ZoomStep zoomIn(int divisor, bool shift, bool control);

}  // namespace dunelle
