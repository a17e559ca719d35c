#pragma once
// Zoom state, fit rule and visible-window arithmetic of the preview. Plain data in, plain data out,
// so the rules are tested without a dialog or a host.
#include <cstdint>

#include "QuoSDK.h"
#include "QuoState.h"  // ZOOM_FIT

inline constexpr int kZoomEntries = 27;      // entries of the zoom combo
inline constexpr int kZoomEntryFit = 26;
inline constexpr int kZoomEntry100 = 11;
inline constexpr int kZoomEntrySmallest = 24;  // 6 %: a reduction to 16
inline constexpr int kZoomMax = 30000;

inline constexpr const char* kZoomComboItems =
    "3200%|1600%|1200%|800%|700%|600%|500%|400%|300%|200%|--|100%|50%|33%|25%|20%|16%|14%|12%|11%|"
    "10%|9%|8%|7%|6%|--|Fit";

struct ZoomSetting {
  int zoom;           // reduction divisor, or ZOOM_FIT
  int magnification;  // device pixels per source pixel
};

// Zoom and magnification of a combo entry (0..26); entries outside are clamped.
ZoomSetting zoomForEntry(int entry);

// The entry actually taken: the separator 10 is passed over in the direction of travel.
int resolveZoomEntry(int entry, int previous);

// Button states for an entry: 1 disabled, -1 enabled (all state bits set).
struct ZoomButtonStates {
  int zoomIn;
  int zoomOut;
};
ZoomButtonStates zoomButtonStates(int entry);

// New combo entry for a zoom button press. zoom and magnification are the ones in effect (at "Fit"
// the fit divisor).
int zoomButtonEntry(int entry, bool zoomIn, bool shift, bool control, int zoom, int magnification);

// A divisor the host is asked at: 1..30000, 13 and 15 are never asked for.
int limitZoom(int zoom);

// Smallest divisor that fits a W x H rectangle into a frame of device pixels, without limits.
// A frame of 2 pixels or less counts as 1 pixel, so the divisor stays finite.
int fitDivisor(int32_t width, int32_t height, double frameWidth, double frameHeight);

inline int32_t rectWidth(const VRect& r) { return r.right - r.left; }
inline int32_t rectHeight(const VRect& r) { return r.bottom - r.top; }

struct ProxyWindow {
  VRect in;     // source pixels of the scaled filter rectangle, in the host's image coordinates
  int zoom;      // the divisor asked at
};

// The part of the filter rectangle the preview shows: zoom ZOOM_FIT is replaced by the fit divisor,
// the window is centred on the scaled rectangle and moved by scroll, which is clamped and written back.
ProxyWindow proxyWindow(const VRect& filter, int zoom, int magnification, double frameWidth,
                        double frameHeight, VPoint& scroll);

// Shown size and margins of the output inside the preview frame (device pixels).
struct ShownArea {
  int width, height;   // shown size
  int left, top;       // margins
};
ShownArea shownArea(int columns, int rows, int magnification, double frameWidth, double frameHeight);

// Window location (points, origin bottom-left of the window) to image coordinates.
struct PreviewMapping {
  double viewX, viewY, viewHeight;  // the preview view's stored frame, points
  double backingScale;
  double frameWidth, frameHeight;   // preview frame, device pixels
  int magnification;
  int inWidth, inHeight;            // current in rectangle
  int bandX0, bandY0;
};
void previewMouseLocation(const PreviewMapping& m, double& x, double& y);
