#pragma once
// Histogram counting, drawing and statistics over plain buffers. The preview layer feeds them the
// rendered band and shows the results.
#include <array>
#include <cstdint>
#include <string>

inline constexpr int kHistoBins = 262;
inline constexpr int kHistoChannels = 13;
inline constexpr int kHistoTallest = 256;  // bin holding the tallest count of a channel
inline constexpr int kHistoPeak = 257;     // its bin
inline constexpr int kHistoMean = 258;
inline constexpr int kHistoShadows = 259;  // pixels in bins 0..84
inline constexpr int kHistoMidtones = 260; // 85..170
inline constexpr int kHistoHighlights = 261;  // 171..255
inline constexpr int kHistoSourceChannels = 15;

// Channel pop-up values.
enum HistoChannel {
  HISTO_RGB, HISTO_INTENSITY, HISTO_LUMINOSITY, HISTO_RED, HISTO_GREEN, HISTO_BLUE, HISTO_HUE,
  HISTO_SATURATION, HISTO_LIGHTNESS, HISTO_COLORS, HISTO_CYAN, HISTO_MAGENTA, HISTO_YELLOW,
  HISTO_BLACK, HISTO_WHITE, HISTO_CHANNEL_COUNT
};

enum HistoStyle { HISTO_FILLED, HISTO_GRADIENT, HISTO_LINE, HISTO_DOTS };

struct HistogramCounts {
  std::array<int32_t, size_t(kHistoBins) * kHistoChannels> cell{};
  int32_t& at(int bin, int channel) { return cell[size_t(channel) * kHistoBins + size_t(bin)]; }
  int32_t at(int bin, int channel) const { return cell[size_t(channel) * kHistoBins + size_t(bin)]; }
};

// Bins of the 13 array channels for one 8-bit pixel (H, S, L on the scale 255, as the samples
// are 8-bit whatever the image's depth); every bin is clamped into 0..255.
void histogramBins(int r, int g, int b, int bins[kHistoChannels]);

// The YCbCr round trip in integer thousandths that the ycc flag applies before counting.
void yccRoundTrip(int& r, int& g, int& b);

// Counts one pixel; keeps each channel's tallest count, the earliest bin to reach it winning.
inline void addHistogramPixel(HistogramCounts& h, const int bins[kHistoChannels]) {
  for (int c = 0; c < kHistoChannels; ++c) {
    int32_t& n = h.at(bins[c], c);
    int32_t& tallest = h.at(kHistoTallest, c);
    if (n >= tallest) {
      tallest = n + 1;
      h.at(kHistoPeak, c) = bins[c];
    }
    ++n;
  }
}

// Mean bin and the three range counts of every channel, for a band of area pixels.
void finishHistogram(HistogramCounts& h, int64_t area);

// Counts the band column by column (the order that decides ties of the tallest bin).
// read(x, y, r, g, b) gives the 8-bit samples of a pixel.
template <class ReadRGB>
void countHistogram(HistogramCounts& h, int x0, int y0, int x1, int y1, bool ycc, ReadRGB read) {
  h = HistogramCounts{};
  int bins[kHistoChannels];
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y) {
      int r, g, b;
      read(x, y, r, g, b);
      if (ycc) yccRoundTrip(r, g, b);
      histogramBins(r, g, b, bins);
      addHistogramPixel(h, bins);
    }
  finishHistogram(h, int64_t(x1 - x0) * (y1 - y0));
}

// The tallest counts of the input's 15 channels (at least 1), and what they were counted from.
struct SourceHistogramKey {
  const void* image = nullptr;  // the input buffer the band came from
  int32_t serial = 0;           // the host's document serial number
  int scale = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const SourceHistogramKey&) const = default;
};
struct SourceHistogram {
  SourceHistogramKey key;
  bool valid = false;
  std::array<int32_t, kHistoSourceChannels> tallest{};
};
// Fills the cache from the counts when the key differs; returns whether it was filled.
template <class ReadRGB>
bool updateSourceHistogram(SourceHistogram& cache, const SourceHistogramKey& key, ReadRGB read) {
  if (cache.valid && cache.key == key) return false;
  HistogramCounts h;
  countHistogram(h, key.x0, key.y0, key.x1, key.y1, false, read);
  cache.tallest.fill(1);
  for (int c = 0; c < kHistoChannels; ++c)
    if (h.at(kHistoTallest, c) > 1) cache.tallest[size_t(c)] = h.at(kHistoTallest, c);
  cache.key = key;
  cache.valid = true;
  return true;
}

struct HistoStats {
  int32_t shadows = 0, midtones = 0, highlights = 0, peak = 0, mean = 0;
};

// An RGBA image of 256 x (H + 3) pixels, 1024 bytes per row, row 0 on top.
struct HistoImage {
  uint8_t* pixels;
  int height;  // H: the bar height
};

// Draws the counts for a channel, zoom and style; returns the statistics it derives (RGB only).
HistoStats FillHistogramPixels(const HistogramCounts& h, int64_t area, int ch, bool zoom, int style,
                               const HistoImage& image);

// Statistics shown for a channel; filled holds what FillHistogramPixels gave.
HistoStats histoInfoStats(const HistogramCounts& h, int ch, const HistoStats& filled);

inline constexpr const char* kHistoDefaultRanges =
    "Shadows: %d%%   Midtones: %d%%   Highlights: %d%%";
inline constexpr const char* kHistoDefaultPeak = "Peak: %d   Mean: %d";

// The two statistics lines; firstLine is false when the first line is to be left as it is
// (a total of 0), and empty for the hue channel. Formats from language tables are used only when
// they take exactly the integers given.
struct HistoTexts {
  bool firstLine;
  std::string ranges, peak;
};
HistoTexts histoInfoTexts(const HistoStats& s, int ch, const char* rangesFormat,
                          const char* peakFormat);

// "%d x %d pixel, %s" with the bit depth of the image mode.
std::string imageInfoText(int width, int height, int mode);
