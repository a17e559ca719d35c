#pragma once
// The preview layer of the framework: the preview source and its zoom, the display of the
// rendered output through the host, panning, overlays, the histogram, thumbnails, colour swatches
// and colour picking.
#include <cstdint>
#include <memory>

#include "AkTypes.h"
#include "Histogram.h"
#include "PreviewGeometry.h"
#include "QuoBitmap.h"
#include "QuoDialog.h"
#include "QuoPreviewViews.h"
#include "QuoSDK.h"
#include "Thumbnail.h"

// The filters' own EV_USER commands of the histogram (histogramCommand) and the user array that
// holds its counts.
inline constexpr int kQuoHistoShow = 0, kQuoHistoCalc = 1, kQuoHistoArray = 5;

class QuoPreview : public QuoDialog {
 public:
  explicit QuoPreview(const QuoConfig& config);
  ~QuoPreview() override;

  // ---- preview source, zoom and display -------------------------------------------------
  void GetProxyItemRect() override;
  // The fit divisor of the filter rectangle in the preview frame.
  int CalcProxyScaleFactor();
  void CalcProxyScaleFactor(const VRect& rect, const ak::Rect& frame, int& zoom);
  void SetupFilterRecordForProxy(int& zoom, VPoint& scroll);
  int setZoom(int zoom, int magnification);
  int setZoomQuo(int zoom, int magnification);
  void UpdateProxyItem();
  // Draws the rendered output through the host's displayPixels; the platform context carries
  // graphicsContext, the painter of the preview view when the call comes from its drawing, else 0.
  void ShowOutputBuffer(void* graphicsContext);
  void fillBuffer(PSPixelMap& map, PSPixelMask& mask);
  bool AllocateRGBBuffer(int64_t bytes);
  void DeallocateRGBBuffer();
  int evalZoomCombo(int combo, int zoomIn, int zoomOut, int previous);
  void evalZoomButtons(int pressed, int combo, int zoomIn, int zoomOut);
  void RenderPreview() override;
  void RefetchPreview() override;
  // The window was resized: a preview at Fit (item fitItem of pop-up zoomPopup) is fitted again
  // as a click on the pop-up would, any other is rendered again; the preview's tracking area
  // follows its new frame.
  void previewResized(int zoomPopup = -1, int fitItem = -1);

  // ---- preview view, panning, cursors and overlays ---------------------------------------
  void CalcPreviewMouseLocation(ak::Point& p, const ak::Rect& frame);
  ak::Point CalcPreviewMouseLocation(ak::Point windowPoint) override;
  void PreviewMouseEntered() override { proxyView.myMouseEntered(); }
  void PreviewMouseExited() override { proxyView.myMouseExited(); }
  void ReleaseDialogImages() override { histoImage.reset(); }
  void BeginDrag(ak::Point p);
  void ProcessProxyDrag(ak::Point p);
  void ProxyDragEnd(ak::Point p);
  void setPreviewCursor(int i);
  int getPreviewCursor();
  void updatePreview();
  int drawArea(int x1, int x2, int y1, int y2, int solid);
  int drawSplitLines(int mode, int centred, int dx, int dy);
  void evalInfo(int swatch, int text1, int text2, int xy);

  // ---- histogram ------------------------------------------------------------------------
  void CreateHistogramImage();
  void CalcHistogram(int n, int source, int ycc);
  int initHisto(int n);
  void FillHistogramImage(int n);
  void ShowHistoInfo(int n);
  // Command n of the histogram: show draws the counts into the histogram control and writes its
  // texts, calc counts the preview's output. False when n is neither.
  bool histogramCommand(int n);
  // The histogram's page came into view: counts and draws it through the filter's own commands,
  // unless it is already counted for the rendered output.
  void histogramPageShown();
  void displayImageInfo(int n) override;
  // The tallest counts of the input's channels, counted by initHisto (at least 1).
  int sourceHistogramPeak(int channel) const;

  // ---- bitmaps, thumbnails and colour picking --------------------------------------------
  std::unique_ptr<QuoBitmap> createThumb(int w, int h);
  int createThumb(int n, int w, int h);
  std::unique_ptr<QuoBitmap> createBitmap(int n);
  int chooseColor(int colour, const char* prompt, int useHost, int n, int forPreview);
  // A colour the panel moved to: control n takes it, then the preview follows.
  void followColour(int n, int colour, bool forPreview);

  // ---- state ------------------------------------------------------------------------------
  ak::Rect previewFrame{};          // the preview view's frame times the backing scale: device pixels
  double backingScaleFactor = 1.0;
  int previewCtlPos[4] = {};        // x, y, width, height in points, truncated
  ak::Point dragStart{};

  // Histogram configuration, set by the filter before CreateHistogramImage.
  int histoHeight = 0;
  int histoChannelCtl = -1, histoZoomCtl = -1, histoStyleCtl = -1;
  int histoText1Ctl = -1, histoText2Ctl = -1;
  int histoTextArray = -1, histoFormat1 = -1, histoFormat2 = -1;
  HistoStats histoStats;
  std::unique_ptr<QuoBitmap> histoImage;
  bool histoComputed = false;

  QuoProxyViewTX proxyView{this};
  QuoHistoViewTX histogramView{this};
  QuoColorPanelTX* activeColorPanel = nullptr;  // the panel of the running chooseColor

 private:
  // The thumbnail's RGB pixels, rows top-down; empty when nothing could be sampled.
  std::vector<uint8_t> thumbPixels(int w, int h, ThumbGeometry& g);
  void readRGB8(int x, int y, bool input, int& r, int& g, int& b);
  int read8(int x, int y, int z);
  void moveScroll(ak::Point p);
  void requestDuringDrag(bool ending);
  bool showsWholeRect() const;
  void attachSwatches();

  uint8_t* rgbBuffer_ = nullptr;
  PSBuffer* rgbBufferId_ = nullptr;
  int64_t rgbBufferBytes_ = 0;
  ak::Point dragOrigin_{};          // band origin when dragStart was taken
  bool fitMode_ = false;            // the zoom pop-up is at "Fit": zoom holds the fit divisor
};
