/*
 * Turns curve points into lookup tables and edits those points with the mouse. A natural cubic
 * spline fills a table from the points; the tonal sliders then reshape an existing table, mostly
 * by sending its values through further four-point splines. The editor changes the caller's
 * points, count and selection in place and keeps only the drag count and the drag limits between
 * events, so it must see the events in order.
 */
#include "AMCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "QuoCellOps.h"

namespace ambrello {

namespace {

// Values v0..v1-1 of the spline segment from (xl, yl) to (xh, yh) with second derivatives
// Ml, Mh, truncated and clamped to 0..maximum.
[[gnu::target_clones("avx2", "default")]] void splineSegment(double xl, double xh, double yl, double yh, double Ml, double Mh,
                                                            int* out, int v0, int v1, int maximum) {
  // h is never zero, as the caller has dropped points with repeated inputs. a and b are the
  // weights of the two ends and sum to 1; with Ml and Mh at 0 the segment is a straight line.
  const double h = xh - xl;
  for (int v = v0; v < v1; ++v) {
    const double a = (xh - v) / h, b = (v - xl) / h;
    const double value = a * yl + b * yh + ((a * a * a - a) * Ml + (b * b * b - b) * Mh) * h * h / 6;
    out[v] = std::clamp(int(value), 0, maximum);
  }
}

}  // namespace

void calcSplineCurve(const int (*pts)[2], int count, int* out, int maximum) {
  std::vector<double> x, y;
  x.reserve(count), y.reserve(count);
  // Of several points on one input the first wins: (5, 9) followed by (5, 20) keeps 9.
  for (int i = 0; i < count; ++i)
    if (x.empty() || pts[i][0] > x.back()) x.push_back(pts[i][0]), y.push_back(pts[i][1]);
  const int n = int(x.size());
  if (n == 0) {
    for (int v = 0; v <= maximum; ++v) out[v] = v;
    return;
  }
  // Second derivatives of the natural spline.
  std::vector<double> M(n, 0.0), q(n, 0.0), u(n, 0.0);
  // Forward elimination of the tridiagonal system, then back substitution. With one or two points
  // M stays 0, which gives a constant or a straight line.
  if (n >= 3) {
    for (int i = 1; i < n - 1; ++i) {
      const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
      const double p = sig * q[i - 1] + 2;
      q[i] = (sig - 1) / p;
      u[i] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) / (x[i + 1] - x[i - 1]) -
              sig * u[i - 1]) / p;
    }
    M[n - 1] = 0;
    for (int i = n - 2; i >= 0; --i) M[i] = q[i] * M[i + 1] + u[i];
  }
  // Outside the points the curve is flat; between them each segment in one loop.
  auto flat = [&](int from, int to, double value) {
    for (int v = std::max(from, 0); v <= std::min(to, maximum); ++v) out[v] = std::clamp(int(value), 0, maximum);
  };
  const int first = int(x[0]), last = int(x[n - 1]);
  // Each input is written once: this covers 0..first, each segment stops before its right point,
  // and the last flat run starts on the last point. With a single point, last - 1 keeps the two
  // flat runs from overlapping.
  flat(0, std::min(first, last - 1), y[0]);
  for (int lo = 0; lo + 1 < n; ++lo) {
    const int v0 = std::max(lo == 0 ? first + 1 : int(x[lo]), 0), v1 = std::min(int(x[lo + 1]), maximum + 1);
    if (v0 < v1) splineSegment(x[lo], x[lo + 1], y[lo], y[lo + 1], M[lo], M[lo + 1], out, v0, v1, maximum);
  }
  flat(last, maximum, y[n - 1]);
}

void brightnessPoints(int M, int brightness, int p[4][2]) {
  const int N = M + 1, Q1 = N / 4, Q3 = 3 * N / 4, E = N / 8;
  // For M = 255 and brightness 100, d is 32 and the inner points are (64, 96) and (160, 192). At
  // -100, d is -32 and they are (96, 64) and (192, 160).
  const int d = brightness * E / 100;
  const int pos[4][2] = {{0, 0}, {Q1, Q1 + d}, {Q3 - d, Q3}, {M, M}};
  const int neg[4][2] = {{0, 0}, {Q1 - d, Q1}, {Q3, Q3 + d}, {M, M}};
  const auto& src = brightness > 0 ? pos : neg;
  for (int i = 0; i < 4; ++i) p[i][0] = src[i][0], p[i][1] = src[i][1];
}

void calcTonalCurve2(int* T, int M, const TonalParams& t) {
  const int N = M + 1, Q1 = N / 4, Q3 = 3 * N / 4, E = N / 8, E2 = E + N / 32, H = N / 2;
  std::vector<int> scratch(static_cast<size_t>(N));
  const int highlights = t.link ? t.shadows : t.highlights;
  auto apply = [&](const int (*p)[2]) {
    calcSplineCurve(p, 4, scratch.data(), M);
  };
  auto remap = [&] {
    // Looks up the current output, not v, so every stage acts on the result of the stages before
    // it and their order matters.
    for (int v = 0; v <= M; ++v) T[v] = scratch[std::clamp(T[v], 0, M)];
  };
  if (t.brightness) {
    int p[4][2];
    brightnessPoints(M, t.brightness, p);
    apply(p);
    remap();
  }
  if (t.shadows) {
    const int p[4][2] = {{0, 0}, {Q1, Q1 - E2 * t.shadows / 100}, {H, H}, {M, M}};
    apply(p);
    // The spline also bends beyond its moved point; resetting this half to the identity keeps the
    // shadows stage out of the highlights. The highlights stage does the reverse.
    for (int v = H; v <= M; ++v) scratch[v] = v;
    remap();
  }
  if (highlights) {
    const int p[4][2] = {{0, 0}, {H, H}, {Q3, Q3 + E2 * highlights / 100}, {M, M}};
    apply(p);
    for (int v = 0; v < H; ++v) scratch[v] = v;
    remap();
  }
  if (t.exposure > 0) {
    // For M = 255 and exposure 51, top is 204: inputs from there up end at M.
    const int top = M - M * t.exposure / 255;
    for (int v = 0; v <= M; ++v) T[v] = std::min(scl(T[v], 0, top, 0, M), M);
  } else if (t.exposure < 0) {
    const int low = -t.exposure * M / 255;
    for (int v = 0; v <= M; ++v) T[v] = std::max(scl(T[v], low, M, 0, M), 0);
  }
  if (t.intensity) {
    // Moves the result away from the identity, or towards it when negative: input 100 with output
    // 150 gives 175 at intensity 50, and -100 restores 100.
    for (int v = 0; v <= M; ++v) T[v] = std::clamp((T[v] * (t.intensity + 100) - t.intensity * v) / 100, 0, M);
  }
}

void sortCPArray(int (*p)[2], int count) {
  // The gaps for 16 points are 8, 3, 1. A gap of 2 needs its own case, since 2 / 2.2 truncates to
  // 0 and would skip the final pass with gap 1.
  for (int g = count / 2; g > 0; g = g == 2 ? 1 : int(g / 2.2)) {
    for (int i = g; i < count; ++i) {
      const int hx = p[i][0], hy = p[i][1];
      int j = i;
      for (; j >= g && p[j - g][0] > hx; j -= g) p[j][0] = p[j - g][0], p[j][1] = p[j - g][1];
      p[j][0] = hx, p[j][1] = hy;
    }
  }
}

bool deleteCP(int (*p)[2], int* count, int* selected, int maximum) {
  const int i = *selected;
  if (i < 0 || i > *count - 1) return false;
  if (i == 0) {
    p[0][0] = p[0][1] = 0;
  } else if (i == *count - 1) {
    p[i][0] = p[i][1] = maximum;
  } else {
    // 512 serves as a sort key that carries the point to the end, where the smaller count drops
    // it; this relies on all other inputs being below 512.
    p[i][0] = 512;
    sortCPArray(p, *count);
    --*count;
    // The selection moves to the previous point, except after removing point 1, when it stays on
    // index 1.
    if (*count > 2 && i > 1) --*selected;
  }
  return true;
}

}  // namespace ambrello

namespace ambrello {
namespace {

double distance(const int* p, int x, int y) {
  const double dx = p[0] - x, dy = p[1] - y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void CurveEditor::setLimits(const int (*p)[2], int n, int sel, int maximum) {
  if (sel < 0 || sel >= n) return;
  if (sel == 0) {
    // Limits leave a gap of 2 to each neighbour; the end cases read a neighbour too, so at least
    // two points are needed.
    leftLimit_ = 0, rightLimit_ = p[1][0] - 2;
  } else if (sel < n - 1) {
    leftLimit_ = p[sel - 1][0] + 2, rightLimit_ = p[sel + 1][0] - 2;
  } else {
    leftLimit_ = p[n - 2][0] + 2, rightLimit_ = maximum;
  }
}

CurveEditResult CurveEditor::event(int ev, int request, int (*p)[2], int* count, int* selected, int maximum, int px,
                                   int py, bool instantPreview, bool shift) {
  CurveEditResult out;
  int& n = *count;
  int& sel = *selected;
  if (ev == kCurveDrag) ++nDragCount_;
  const int x = std::clamp(px - kCurveInnerSpace, 0, maximum);
  // Grid pixels grow downwards and curve values upwards, hence the flip.
  const int y = std::clamp(maximum - 1 + kCurveInnerSpace - py, 0, maximum);
  out.readX = x * 255 / maximum, out.readY = y * 255 / maximum;

  if (nDragCount_ == 0) {
    int found = -1;
    for (int i = 0; i < n; ++i)
      if (distance(p[i], x, y) < 12) {
        found = i;
        break;
      }
    // The first point in reach gives way to the next one when that is closer horizontally.
    if (found >= 0 && found < n - 1 && std::abs(p[found + 1][0] - x) < std::abs(p[found][0] - x)) ++found;
    if (found >= 0) {
      sel = found;
      out.refresh = true;
    } else if (sel != -1) {
      sel = -1;
      out.refresh = true;
    }
    setLimits(p, n, sel, maximum);
  }
  if (request == kCurveDeleteRequest || (ev == kCurveMouseLeft && nDragCount_ != 0)) {
    if (sel >= 0 && sel <= n - 1) {
      deleteCP(p, count, selected, maximum);
      out.refresh = out.render = true;
    }
    return out;
  }
  if (ev != kCurveDrag) {
    nDragCount_ = 0;
    return out;
  }
  if (nDragCount_ == 1) {
    for (int i = 0; i < n; ++i)
      if (distance(p[i], x, y) < 12) {
        // Moved without the drag limits, but never onto or past a neighbour's input.
        const int lo = i == 0 ? 0 : p[i - 1][0] + 1, hi = i == n - 1 ? maximum : p[i + 1][0] - 1;
        // std::clamp requires a lower bound no greater than the upper one, hence the max.
        p[i][0] = std::clamp(x, lo, std::max(lo, hi));
        p[i][1] = y;
        return out;
      }
    if (n < 16) {
      // A point on an input that a point already has would make the spline divide by zero.
      for (int i = 0; i < n; ++i)
        if (p[i][0] == x) return out;
      p[n][0] = x, p[n][1] = y;
      ++n;
      sortCPArray(p, n);
      // The sort may have moved the new point; its input is unique after the check above, so it
      // identifies the point.
      for (int i = 0; i < n; ++i)
        if (p[i][0] == x) {
          sel = i;
          break;
        }
      setLimits(p, n, sel, maximum);
    }
    return out;
  }
  if (sel < 0 || sel >= n) return out;
  // Dragging past a limit removes an inner point and sends an end point back to its corner.
  if (x < leftLimit_ || x > rightLimit_) {
    deleteCP(p, count, selected, maximum);
    out.refresh = true;
    return out;
  }
  p[sel][0] = x, p[sel][1] = y;
  out.refresh = out.clearFocus = true;
  // Shift inverts the Instant Preview setting for this drag.
  out.render = instantPreview != shift;
  return out;
}

}  // namespace ambrello
