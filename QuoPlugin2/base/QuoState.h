// The shared state of the filter object and every virtual operation through which the
// framework calls the filter. The framework's layers derive from it in a chain:
//   Plugin -> FilterPlugin -> QuoState -> QuoImage -> QuoDialog -> QuoPreview -> QuoPlugin -> filter
// A layer calls down the chain directly; calls that go up the chain (the dialog asking for a
// preview render, the core asking for the dialog) go through the hooks declared here.
#pragma once

#include "QuoSDK.h"

#include <cstdint>
#include <vector>

inline constexpr int kQuoStrLen = 256;
inline constexpr int kQuoMaxCtls = 400;
inline constexpr int ZOOM_FIT = -888;

// Modifier keys of the event being handled (Shift 0x20000), from the dialog toolkit; tests may
// replace the source.
inline constexpr uint32_t kQuoShiftFlag = 0x20000;
using QuoModifierSource = uint32_t (*)();
void SetQuoModifierSource(QuoModifierSource source);
uint32_t QuoCurrentModifiers();

// The render clock: `QuoAbsoluteTime` counts ticks of the monotonic clock from an arbitrary
// start; elapsed ticks times `QuoTimebaseFactor()` (the member `timebaseFactor`) are nanoseconds.
// Filters time their renders with these, as the timing texts of their dialogs show.
uint64_t QuoAbsoluteTime();
double QuoTimebaseFactor();

// Result code of a run that needed its dialog where none can be shown.
inline constexpr int16_t kQuoNoDialogErr = -1;

class QuoCtlKinds;

// What differs between deliverables; handed to the constructor by the filter class.
// A cursor file and its hot spot, from the top-left of the image.
struct MyCursorInfo {
  const char* name;
  double hotX, hotY;
};

struct QuoConfig {
  const char* pluginName;       // "Tenebrix": folder and file names
  const char* bundleId;         // "com.Velmora.TenebrixUB"
  int ctlCount;                 // 256, or 400 in the extended build
  bool scriptParams;            // newer generation: descriptor read at Start, written at Finish
  const char* suffix;           // "TX": class names shown where the toolkit names its classes
  const char* const* cursorNames;  // file names under Resources/cursors, by cursor index
  int cursorCount;
  void (*about)();              // the deliverable's About()
  // --- the extended build (400 records, its own control kinds, text script values) ---
  // Script values are kept for controls 0..scriptCtls-1 (with scriptParams set).
  int scriptCtls = 256;
  // The descriptor also carries the image size and the 26 text slots of QuoScriptKeys.h.
  bool scriptTexts = false;
  // Registers the deliverable's own control kinds; called once by the dialog's constructor.
  void (*registerCtlKinds)(QuoCtlKinds& kinds) = nullptr;
  // The deliverable's cursorCount cursors with hot spots of their own, in place of cursorNames
  // (whose hot spots come from the framework's table of known files).
  const MyCursorInfo* cursorSpots = nullptr;
};

// Option bits of FilterParameters::optionFlags that the framework reads.
enum : uint32_t {
  OPT_DRAGGING = 0x8,
  OPT_PAD_ZERO = 0x10,
  OPT_DRAG_NOOUT = 0x80,
  OPT_REQUEST_LAST_AGAIN = 0x100,
  OPT_DRAG_MODE = 0x200,
  OPT_TABLE = 0x800,
  OPT_BANDS = 0x1000000,
};
enum { ALERTSTYLE_INFO = 1, ALERTSTYLE_WARNING = 2, ALERTSTYLE_CRITICAL = 3 };

inline constexpr uint32_t kDefaultOptionFlags = 0x01840724;

struct FilterParameters {
  int16_t first = 1, second = 0;
  uint32_t optionFlags = kDefaultOptionFlags;
  int16_t showDialog = 1;
  bool flags[4] = {};
  int padding = 0;
  int bandHeight = 100;
  bool tileFlags[4] = {};
  int ints[30] = {};
  double doubles[30] = {};
  char strings[20][kQuoStrLen] = {};
};

struct QuoContext {
  // piece size
  int X, Y, Z;          // scaled filter rectangle width, height; planes (at most 4)
  int x, y;             // the band's first column and row
  int angleMax, distMax;
  // control message
  int n, event, ctlClass, evData;
  // piece layout
  int rows, columns;
  int inPlanes;
  int64_t inRowBytes, outRowBytes, maskRowBytes;
  int outPlanes;
  int maskColumnStep;
  bool maskToAlpha;
  // scales
  int scale;            // inputRate integer part at the last request (ZOOM_FIT kept for previews)
  int previewScale;
  // band control
  int bandHeight;
  bool bandFlag;
  int padding;
  // run state
  bool dialogUp;
  int showDialog;
  int scriptCount;
  int channels;
  // band rectangle relative to the scaled filter rectangle
  int x0, x1, y0, y1;
  // parameters
  int ints[30];
  double doubles[30];
  char strings[12][kQuoStrLen];   // 0..9 exchanged with the parameter block; 9 = cloak.ini path
  // row pointers
  uint8_t* inRow;
  uint8_t* outRow;
  uint8_t* maskPos;
  uint8_t* maskBase;
  // host record
  int32_t serial;
  int imageWidth, imageHeight;
  int filterLeft, filterRight, filterTop, filterBottom, filterWidth, filterHeight;
  int hRes, vRes;
  VRect filterRect, inRect, outRect, maskRect;
  int planes;
  int64_t maxSpace;
  bool haveMask, autoMask, isFloating;
  uint32_t backColor, foreColor;      // packed host bytes, masked by the mode's colour mask
  uint32_t background, foreground;    // 0x00BBGGRR, 8-bit
  uint32_t hostSig;
  void* platformData;
  int imageMode;
  int wholeWidth, wholeHeight;
  int filterCase;
  int gamma[256];
  int cells[1024];
  char strings2[12][kQuoStrLen];      // 0..8 from parameter slots 10..18; 2 alert title; 10 mode name
  // tile buffers
  bool tileFlags[4];
  uint8_t* tiles[4];
  PSBuffer* tileIds[4];
};

class Plugin {
 public:
  virtual ~Plugin();
  virtual bool Message(short selector, void* record) = 0;
  void ReleaseSuites();

  int16_t resultCode = 0;
  bool bigDocument = false;
};

class FilterPlugin : public Plugin {
 public:
  bool Message(short selector, void* record) override;
  virtual void Parameters() {}
  virtual void Prepare() {}
  virtual void Start() {}
  virtual void Continue() {}
  virtual void Finish() {}

  FilterRecord* filterRecord = nullptr;
};

class QuoState : public FilterPlugin {
 public:
  explicit QuoState(const QuoConfig& config);
  ~QuoState() override = default;
  QuoState(const QuoState&) = delete;
  QuoState& operator=(const QuoState&) = delete;

  // --- what every filter provides ---
  virtual int GetDraggingCursorIndex() = 0;
  virtual int GetParametersNumber() = 0;
  virtual int readScriptStrings() { return 0; }
  virtual int writeScriptStrings() { return 0; }
  virtual void ProcessKeyPressed(int key) = 0;
  virtual void doCloakModeInitialization() {}
  virtual void CreateCtls() = 0;
  virtual const char* GetDlgIniFileName() = 0;
  virtual int OnCtl(int n) { return 0; }
  virtual int OnFilterStart() { return 0; }
  virtual bool ForEveryTile() { return true; }
  virtual int OnFilterEnd() { return 0; }
  virtual void OnWindowStart() {}
  virtual bool DontAddTrackingArea(int n) = 0;
  virtual void displayImageInfo(int n) {}
  virtual const char* GetPluginName() { return config.pluginName; }
  virtual const char* GetResourceFolderName() { return config.bundleId; }
  virtual void CreateSupportFolderName() {}
  virtual void CreatePrefsFolder() {}
  virtual void CreateManualFullPath(const char* name, char* out) { out[0] = 0; }

  // --- hooks that go up the framework's chain ---
  // The dialog: 1 for OK, 0 for Cancel, negative when it cannot be shown (said to the user).
  virtual int DoUI();
  // One piece: prepare it, call ForEveryTile and OnFilterEnd.
  virtual void DoFilterRect() {}
  // Preview action 4: render the proxy and show it; action 8: new proxy rectangle, fetch, render.
  virtual void RenderPreview() {}
  virtual void RefetchPreview() {}
  // Progress of a render (the dialog's bar, or the host's).
  virtual void updateProgress(int64_t done, int64_t total) {}
  virtual int testAbort() { return abortCode; }
  // The core's piece requests, host services and settings files, for the dialog and preview.
  virtual void addPadding() {}
  virtual void subtractPadding() {}
  virtual void SetInRect(const VRect& r) {}
  virtual void SetOutRect(const VRect& r) {}
  virtual void SetMaskRect(const VRect& r) {}
  virtual int16_t MyAdvanceState() { return QUO_PARAM_ERR; }
  virtual int SetPSCursor(const char* name) { return 0; }
  virtual int convertColor(int sourceSpace, int resultSpace, uint8_t bytes[4]) { return 0; }
  virtual int requestRect(int left, int top, int right, int bottom, int zoom) { return 0; }
  virtual int restoreRect() { return 0; }
  // The dialog's size from its geometry file: false when there is none.
  virtual bool ReadDlgDims(const char* name, int* width, int* height) { return false; }
  // A modal alert: 1 when the first button ends it, 2 the second. Without a dialog layer (or
  // without a display) the text goes to stderr and the answer is the second button when there
  // is one (Cancel, No), so nothing loops on an unattended Retry.
  virtual int AlertBox(const char* message, const char* title, const char* first,
                       const char* second, int style, int encoding);
  // The answer of an alert no one can see: the second button when there is one.
  static int unattendedAnswer(const char* second) { return second ? 2 : 1; }

  // The four message boxes, printf-style, formatted into 1024 bytes; the title is the
  // context's string slot 2.
  int Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int ErrorOk(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int Error(const char* format, ...) __attribute__((format(printf, 2, 3)));   // 1 Retry, 2 Cancel
  int YesNo(const char* format, ...) __attribute__((format(printf, 2, 3)));   // 1 Yes, 2 No

  // While the preview is dragged in this mode only the source is asked for, no output area.
  bool DragWantsSourceOnly() const {
    const uint32_t o = params.optionFlags;
    return (o & OPT_DRAGGING) && (o & OPT_DRAG_MODE) && !(o & OPT_DRAG_NOOUT);
  }
  // The padding value asked of the host: zeros, or no padding at all.
  int16_t HostPaddingValue() const { return (params.optionFlags & OPT_PAD_ZERO) ? 0 : QUO_PADDING_NONE; }

  const QuoConfig config;

  int noMask = 0;
  // scaled filter left, top; and its top, bottom-1, left, right-1 relative to the output rectangle
  int pieceLeft = 0, pieceTop = 0, boundTop = 0, boundBottom = 0, boundLeft = 0, boundRight = 0;
  int bitDepth = 8;
  VRect* paddingRect = nullptr;
  int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
  bool hdpi = false;
  double timebaseFactor = 1.0;      // nanoseconds per tick of QuoAbsoluteTime
  int16_t abortCode = 0;
  bool aborted = false;             // sticky user abort, polled by worker threads
  int textEncoding = 30;
  int shiftAtStart = 0;
  int scriptCount = 0;
  // One entry per control that can carry a script value (none without script parameters).
  std::vector<int> scriptVal, scriptPresent;
  int hostMajorVersion = 12;
  char supportFolder[kQuoStrLen] = {};
  char iniFolder[kQuoStrLen] = {};
  char rsrcFolder[kQuoStrLen] = {};
  char title[64] = {};
  bool silent = false;
  bool renderBusy = false;
  bool previewReady = true;
  QuoContext ctx{};
  FilterParameters params;
  uint8_t* pieceIn = nullptr;       // first pixel of the piece inside the padded host buffers
  uint8_t* pieceMask = nullptr;
  bool dragInProgress = false;
  int zoom = 1;
  VPoint scroll{0, 0};
  int keepCells = 0;
  int dlgWidth = 800, dlgHeight = 600;
  int sineTable[1024] = {};
};
