// Curve tables: the natural cubic spline through a curve's points and the tonal sliders laid
// over a table (brightness, shadows, highlights, exposure, intensity).
#pragma once

namespace ambrello {

// The spline through n points (inputs strictly increasing) for every input 0..maximum,
// clamped into 0..maximum, into out[0..maximum]. Points whose input does not exceed the
// previous one are passed over, so no interval has zero width.
void calcSplineCurve(const int (*points)[2], int n, int* out, int maximum);

struct TonalParams {
  int intensity = 0, brightness = 0, shadows = 0, highlights = 0, link = 0, exposure = 0;
  bool any() const { return intensity || brightness || shadows || highlights || exposure; }
};

// The tonal stages applied in place to table[0..maximum].
void calcTonalCurve2(int* table, int maximum, const TonalParams& t);

// The four points of the brightness stage (for brightness != 0), as the stage builds them.
void brightnessPoints(int maximum, int brightness, int out[4][2]);

// Shell sort of the first count points by input (the editor's order).
void sortCPArray(int (*points)[2], int count);
// Removes or resets the selected point: an end point goes back to its corner, another point
// is removed. Returns true when something changed.
bool deleteCP(int (*points)[2], int* count, int* selected, int maximum);

}  // namespace ambrello

namespace ambrello {

// Events of the curve grid that the editor tells apart.
enum CurveEvent : int { kCurveMouseUp = 3, kCurveMouseLeft = 10, kCurveMouseMoved = 11, kCurveDrag = 29 };
constexpr int kCurveDeleteRequest = 46;
constexpr int kCurveInnerSpace = 5;

// What one event asks of the dialog besides the points it changed.
struct CurveEditResult {
  bool refresh = false;     // redraw the grid
  bool render = false;      // render the preview
  bool clearFocus = false;  // no control keeps the keyboard focus
  int readX = 0, readY = 0; // pointer read-out on the 0..255 scale
};

// The mouse logic of the curve grid over one curve's points (inputs kept strictly increasing).
// Pointer in grid pixels from the view's left and top edges.
class CurveEditor {
public:
  CurveEditResult event(int event, int request, int (*points)[2], int* count, int* selected, int maximum, int px,
                        int py, bool instantPreview, bool shift);
  int dragCount() const { return nDragCount_; }

private:
  void setLimits(const int (*p)[2], int n, int sel, int maximum);
  int nDragCount_ = 0;
  int leftLimit_ = 0, rightLimit_ = 0;
};

}  // namespace ambrello
