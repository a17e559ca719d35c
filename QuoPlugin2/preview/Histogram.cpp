/*
 * Turns 8-bit RGB samples into 13 channel bins, completes the per-channel summaries, and draws one
 * channel as an RGBA bar image with statistics text. histogramBins and yccRoundTrip serve the
 * counting loop in the header, which ends with finishHistogram; that fills the mean and range
 * cells histoInfoStats reads. FillHistogramPixels scales and draws, and histoInfoStats picks the
 * numbers for histoInfoTexts. For HISTO_RGB those numbers come from the drawing step, so it must
 * run first and its result be passed on. Nothing is kept between calls.
 */
#include "Histogram.h"

#include <algorithm>

#include "CheckedFormat.h"
#include "QuoColor.h"

namespace {

constexpr int kImageWidth = 256;
constexpr int64_t kRowBytes = 1024;

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreenBar{0, 160, 0};
constexpr Colour kBlue{0, 0, 255};

// Array channel shown by each pop-up value (-1: sum or overlay of R, G, B).
constexpr int kArrayChannel[HISTO_CHANNEL_COUNT] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, -1, 8, 9, 10, 11, 12};

// Bar colours in the filled style.
constexpr Colour kBarColour[HISTO_CHANNEL_COUNT] = {
    kBlack, kBlack, kBlack, kRed, kGreenBar, kBlue, kBlack, kRed,
    kBlack, kBlack, {0, 192, 192}, {255, 0, 255}, {255, 255, 0}, kBlack, kBlack};

int clampBin(int v) { return std::clamp(v, 0, 255); }

// Drops rows outside 0..H + 2, but x is not checked: callers must keep it in 0..255. Alpha 255
// marks the pixel as drawn against the transparent background.
void put(const HistoImage& im, int x, int row, Colour c) {
  if (row < 0 || row > im.height + 2) return;
  uint8_t* p = im.pixels + kRowBytes * row + 4 * x;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 255;
}

// Rows from the base line up to height h (h rows: H down to H - h + 1).
void fillColumn(const HistoImage& im, int x, int h, Colour c) {
  for (int k = 0; k < h; ++k) put(im, x, im.height - k, c);
}

// The column's colour in the gradient style (and the hue channel in the filled style).
Colour gradientColour(int ch, int x, int style, int k, int H) {
  const uint8_t v = uint8_t(x);
  switch (ch) {
    case HISTO_RED: return {v, 0, 0};
    case HISTO_GREEN: return {0, v, 0};
    case HISTO_BLUE: return {0, 0, v};
    case HISTO_HUE: {
      // k counts rows up from the base line, so the hue gets lighter with height: with H = 100
      // lightness runs from 55 at k = 0 to 253 at k = 99. The filled style stays at 128.
      const int l = style == HISTO_FILLED ? 128 : std::clamp(255 - 2 * H + 2 * k, 0, 255);
      int rgb[3];
      hsl2rgbTriple(x, 255, l, QUO_HSL_SCALE8, rgb);
      return {uint8_t(clampBin(rgb[0])), uint8_t(clampBin(rgb[1])), uint8_t(clampBin(rgb[2]))};
    }
    case HISTO_SATURATION: return {uint8_t(128 + x / 2), uint8_t(128 - x / 2), uint8_t(128 - x / 2)};
    case HISTO_CYAN: return {0, v, v};
    case HISTO_MAGENTA: return {v, 0, v};
    case HISTO_YELLOW: return {v, v, 0};
    default: return {v, v, v};
  }
}

// Hue has no single bar colour. The filled style fixes its lightness, so the k and H passed here
// have no effect.
Colour barColour(int ch, int x) {
  return ch == HISTO_HUE ? gradientColour(ch, x, HISTO_FILLED, 0, 0) : kBarColour[ch];
}

// A vertical run from the previous column's height to this one's (line style).
void lineRun(const HistoImage& im, int x, int prev, int h, Colour c) {
  const int H = im.height;
  // Rising and falling runs end differently. With H = 100, going from 10 to 30 covers rows 90 up
  // to 71, while going from 30 to 10 covers rows 70 to 90. Equal heights give one row.
  const int from = H - prev, to = prev < h ? H - h + 1 : H - h;
  for (int row = std::min(from, to); row <= std::max(from, to); ++row) put(im, x, row, c);
}

// Adds the 256 real bins only; the cells from kHistoTallest on hold summaries and would spoil the
// sum.
int64_t sumCounts(const HistogramCounts& h, int c) {
  int64_t s = 0;
  for (int b = 0; b < 256; ++b) s += h.at(b, c);
  return s;
}

}  // namespace

void histogramBins(int r, int g, int b, int bins[kHistoChannels]) {
  int hsl[3];
  rgb2hslTriple(r, g, b, QUO_HSL_SCALE8, hsl);
  bins[0] = (r + g + b) / 3;
  // The weights add up to 1000, so white lands exactly in bin 255.
  bins[1] = (213 * r + 715 * g + 72 * b) / 1000;
  bins[2] = r;
  bins[3] = g;
  bins[4] = b;
  bins[5] = hsl[0];
  bins[6] = hsl[1];
  bins[7] = hsl[2];
  bins[8] = (g + b) / 2;
  bins[9] = (r + b) / 2;
  bins[10] = (r + g) / 2;
  bins[11] = std::min({r, g, b});
  bins[12] = std::max({r, g, b});
  for (int c = 0; c < kHistoChannels; ++c) bins[c] = clampBin(bins[c]);
}

// All three YCbCr values are computed before r, g and b are overwritten. Each division truncates
// toward zero, so the trip is lossy: (255, 0, 0) gives y 76, cb -43, cr 127 and comes back as
// (254, 1, 0). Results are not clamped here.
void yccRoundTrip(int& r, int& g, int& b) {
  const int y = (299 * r + 587 * g + 114 * b) / 1000;
  const int cb = (-169 * r - 331 * g + 500 * b) / 1000;
  const int cr = (500 * r - 418 * g - 82 * b) / 1000;
  r = y + 1402 * cr / 1000;
  g = y - (714 * cr + 346 * cb) / 1000;
  b = y + 1771 * cb / 1000;
}

// Reads only the 256 bins and overwrites the summary cells, so running it again with the same area
// changes nothing. An area of 0 gives mean 0. The weighted sum is 64-bit because a count times its
// bin can exceed 32 bits.
void finishHistogram(HistogramCounts& h, int64_t area) {
  for (int c = 0; c < kHistoChannels; ++c) {
    int64_t weighted = 0, ranges[3] = {0, 0, 0};
    for (int b = 0; b < 256; ++b) {
      weighted += int64_t(h.at(b, c)) * b;
      ranges[b <= 84 ? 0 : b <= 170 ? 1 : 2] += h.at(b, c);
    }
    h.at(kHistoMean, c) = area > 0 ? int32_t(weighted / area) : 0;
    h.at(kHistoShadows, c) = int32_t(ranges[0]);
    h.at(kHistoMidtones, c) = int32_t(ranges[1]);
    h.at(kHistoHighlights, c) = int32_t(ranges[2]);
  }
}

HistoStats FillHistogramPixels(const HistogramCounts& h, int64_t area, int ch, bool zoom, int style,
                               const HistoImage& im) {
  HistoStats stats;
  ch = std::clamp(ch, 0, HISTO_CHANNEL_COUNT - 1);
  const int H = im.height;
  for (int row = 0; row < H + 3; ++row)
    for (int x = 0; x < kImageWidth; ++x) {
      uint8_t* p = im.pixels + kRowBytes * row + 4 * x;
      p[0] = p[1] = p[2] = 255;
      // Alpha 0 leaves everything that put does not touch transparent.
      p[3] = 0;
    }

  // Scale maximum M and average A.
  int64_t M = 0, A = 0;
  std::array<int64_t, 256> rgbSum{};
  if (ch == HISTO_RGB) {
    int64_t total = 0, weighted = 0, ranges[3] = {0, 0, 0};
    for (int b = 0; b < 256; ++b) {
      const int64_t s = int64_t(h.at(b, 2)) + h.at(b, 3) + h.at(b, 4);
      rgbSum[size_t(b)] = s;
      // The strict comparison keeps the lowest bin when several share the maximum.
      if (s > M) {
        M = s;
        stats.peak = b;
      }
      total += s;
      weighted += s * b;
      ranges[b <= 84 ? 0 : b <= 170 ? 1 : 2] += s;
    }
    stats.shadows = int32_t(ranges[0]);
    stats.midtones = int32_t(ranges[1]);
    stats.highlights = int32_t(ranges[2]);
    // Every pixel was counted once in each of R, G and B, hence the division by three times the
    // area.
    if (area > 0) stats.mean = int32_t(weighted / (3 * area));
    A = total / 256;
  } else if (ch == HISTO_COLORS) {
    M = std::max({h.at(kHistoTallest, 2), h.at(kHistoTallest, 3), h.at(kHistoTallest, 4)});
    if (zoom) A = (sumCounts(h, 2) + sumCounts(h, 3) + sumCounts(h, 4)) / 256;
  } else {
    M = h.at(kHistoTallest, kArrayChannel[ch]);
    if (zoom) A = sumCounts(h, kArrayChannel[ch]) / 256;
  }
  // Zoom caps the scale at six times the average bin so that one spike does not flatten the rest.
  // For 25600 pixels in a single channel A is 100 and the cap 600: a count of 300 reaches half
  // height, and 900 is cut to H.
  if (zoom) M = std::min(6 * A, M);

  auto height = [&](int64_t count) {
    // M of 0 gives height 0 instead of a division by zero.
    return M > 0 ? int(std::min<int64_t>(count * H / M, H)) : 0;
  };
  auto countAt = [&](int b, int c) -> int64_t { return h.at(b, c); };

  int prev[3] = {0, 0, 0};
  for (int x = 0; x < kImageWidth; ++x) {
    // The grey base line goes in first, so a bar, whose lowest row is also H, covers it and empty
    // bins leave it visible.
    put(im, x, H, {136, 136, 136});
    if (ch == HISTO_COLORS) {
      const int hs[3] = {height(countAt(x, 2)), height(countAt(x, 3)), height(countAt(x, 4))};
      const int top = std::max({hs[0], hs[1], hs[2]});
      const uint8_t on = style == HISTO_GRADIENT ? uint8_t(x) : 255;
      switch (style) {
        case HISTO_FILLED:
        case HISTO_GRADIENT:
          // Each component is lit up to its own height, so overlaps mix additively. In the filled
          // style, heights 30, 20 and 10 give white for the lowest 10 rows, then yellow, then red.
          for (int k = 0; k < top; ++k)
            put(im, x, H - k,
                {uint8_t(k < hs[0] ? on : 0), uint8_t(k < hs[1] ? on : 0), uint8_t(k < hs[2] ? on : 0)});
          break;
        case HISTO_LINE: {
          const Colour colours[3] = {kRed, kGreenBar, kBlue};
          for (int c = 0; c < 3; ++c) {
            lineRun(im, x, prev[c], hs[c], colours[c]);
            prev[c] = hs[c];
          }
          break;
        }
        case HISTO_DOTS:
          put(im, x, H - hs[0], kRed);
          put(im, x, H - hs[1], kGreenBar);
          put(im, x, H - hs[2], kBlue);
          break;
      }
      continue;
    }
    // The sum channel has no array channel (its entry is -1), so it must take its counts from
    // rgbSum.
    const int bar = height(ch == HISTO_RGB ? rgbSum[size_t(x)] : countAt(x, kArrayChannel[ch]));
    if (style == HISTO_GRADIENT || (style == HISTO_FILLED && ch == HISTO_HUE)) {
      for (int k = 0; k < bar; ++k) put(im, x, H - k, gradientColour(ch, x, style, k, H));
    } else if (style == HISTO_FILLED) {
      fillColumn(im, x, bar, kBarColour[ch]);
    } else if (style == HISTO_LINE) {
      lineRun(im, x, prev[0], bar, barColour(ch, x));
      prev[0] = bar;
    } else if (style == HISTO_DOTS) {
      put(im, x, H - bar, barColour(ch, x));
    }
  }

  // Dotted markers at the range borders.
  if (ch != HISTO_HUE)
    for (int row = H; row >= 1; --row)
      for (int x : {85, 170}) put(im, x, row, row % 4 >= 2 ? Colour{255, 255, 255} : kBlack);
  return stats;
}

HistoStats histoInfoStats(const HistogramCounts& h, int ch, const HistoStats& filled) {
  HistoStats s;
  if (ch == HISTO_RGB) return filled;
  if (ch == HISTO_COLORS) {
    s.shadows = (h.at(kHistoShadows, 2) + h.at(kHistoShadows, 3) + h.at(kHistoShadows, 4)) / 3;
    s.midtones = (h.at(kHistoMidtones, 2) + h.at(kHistoMidtones, 3) + h.at(kHistoMidtones, 4)) / 3;
    s.highlights =
        (h.at(kHistoHighlights, 2) + h.at(kHistoHighlights, 3) + h.at(kHistoHighlights, 4)) / 3;
    const int32_t r = h.at(kHistoTallest, 2), g = h.at(kHistoTallest, 3), b = h.at(kHistoTallest, 4);
    // Ties go to the later channel: equal R and G above B select green, and B wins any tie for the
    // maximum it shares.
    const int c = (r > g && r > b) ? 2 : (g >= r && g > b) ? 3 : 4;
    s.peak = h.at(kHistoPeak, c);
    s.mean = (h.at(kHistoMean, 2) + h.at(kHistoMean, 3) + h.at(kHistoMean, 4)) / 3;
    return s;
  }
  // The two pop-up values mapped to -1 have returned by now, so the index below is valid. Other
  // out-of-range values give all zeros.
  if (ch < 0 || ch >= HISTO_CHANNEL_COUNT) return s;
  const int c = kArrayChannel[ch];
  s.peak = h.at(kHistoPeak, c);
  s.mean = h.at(kHistoMean, c);
  // The ranges stay 0 for hue; histoInfoTexts leaves its first line empty.
  if (ch == HISTO_HUE) return s;
  s.midtones = h.at(kHistoMidtones, c);
  // Depends on the enum order: every value from HISTO_CYAN on gets its ranges swapped.
  if (ch >= HISTO_CYAN) {
    // The complementary channels count from the other end.
    s.shadows = h.at(kHistoHighlights, c);
    s.highlights = h.at(kHistoShadows, c);
  } else {
    s.shadows = h.at(kHistoShadows, c);
    s.highlights = h.at(kHistoHighlights, c);
  }
  return s;
}

HistoTexts histoInfoTexts(const HistoStats& s, int ch, const char* rangesFormat,
                          const char* peakFormat) {
  HistoTexts t{false, {}, {}};
  const int64_t total = int64_t(s.shadows) + s.midtones + s.highlights;
  if (ch == HISTO_HUE) {
    t.firstLine = true;
  } else if (total > 0) {
    t.firstLine = true;
    t.ranges = formatInts(rangesFormat, kHistoDefaultRanges,
                          {int(100 * int64_t(s.shadows) / total), int(100 * int64_t(s.midtones) / total),
                           int(100 * int64_t(s.highlights) / total)});
  }
  t.peak = formatInts(peakFormat, kHistoDefaultPeak, {s.peak, s.mean});
  return t;
}

std::string imageInfoText(int width, int height, int mode) {
  // Modes from 10 up are the 16-bit ones, the same split whiteFor uses.
  return std::to_string(width) + " x " + std::to_string(height) + " pixel, " +
         (mode >= 10 ? "16-bit" : "8-bit");
}
