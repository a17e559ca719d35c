/* Protocol records shared by the plug-ins and the host.
 *
 * C-compatible. Callbacks carry no context argument: the host answers them for the call of
 * PluginMain that is running. Byte counts and sizes are 64-bit. */
#ifndef QUO_SDK_H
#define QUO_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUO_EXPORT __attribute__((visibility("default")))

/* ---- Result codes ---------------------------------------------------------------------- */
#define QUO_NO_ERR 0
#define QUO_PARAM_ERR (-50)           /* bad argument; also a stale object pointer */
#define QUO_MEM_FULL_ERR (-108)       /* no memory, refused buffer */
#define QUO_USER_CANCELED_ERR (-128)  /* user cancelled or aborted */
#define QUO_DESCRIPTOR_ERR (-1715)    /* no write descriptor could be opened */

/* ---- Filter selectors ------------------------------------------------------------------ */
#define QUO_SELECTOR_ABOUT 0
#define QUO_SELECTOR_PARAMETERS 1
#define QUO_SELECTOR_PREPARE 2
#define QUO_SELECTOR_START 3
#define QUO_SELECTOR_CONTINUE 4
#define QUO_SELECTOR_FINISH 5

/* ---- Image modes (imageMode); 10 and above carry 16-bit samples 0..32768 --------------- */
#define QUO_MODE_BITMAP 0
#define QUO_MODE_GRAYSCALE 1
#define QUO_MODE_INDEXED 2
#define QUO_MODE_RGB 3
#define QUO_MODE_CMYK 4
#define QUO_MODE_HSL 5
#define QUO_MODE_HSB 6
#define QUO_MODE_MULTICHANNEL 7
#define QUO_MODE_DUOTONE 8
#define QUO_MODE_LAB 9
#define QUO_MODE_GRAY16 10
#define QUO_MODE_RGB48 11
#define QUO_MODE_LAB48 12
#define QUO_MODE_CMYK64 13
#define QUO_MODE_DEEP_MULTICHANNEL 14
#define QUO_MODE_DUOTONE16 15
#define QUO_MODE_IS_16BIT(m) ((m) >= 10)
#define QUO_16BIT_WHITE 32768

/* ---- Filter cases (filterCase) --------------------------------------------------------- */
#define QUO_FILTER_CASE_FLAT_NO_SELECTION 1
#define QUO_FILTER_CASE_FLAT_WITH_SELECTION 2
#define QUO_FILTER_CASE_FLOATING_SELECTION 3
#define QUO_FILTER_CASE_TRANSPARENCY_NO_SELECTION 4
#define QUO_FILTER_CASE_TRANSPARENCY_WITH_SELECTION 5
#define QUO_FILTER_CASE_PROTECTED_TRANSPARENCY_NO_SELECTION 6
#define QUO_FILTER_CASE_PROTECTED_TRANSPARENCY_WITH_SELECTION 7

/* ---- Padding values (inputPadding, outputPadding, maskPadding) -------------------------
 * 0..255: samples outside the image take this value (16-bit images: value x 128);
 * QUO_PADDING_REPLICATE: the nearest edge sample; QUO_PADDING_NONE: the plug-in wants no
 * padding; the host still fills anything outside the image with 0 rather than leave it
 * undefined. */
#define QUO_PADDING_REPLICATE (-1)
#define QUO_PADDING_NONE (-2)

/* ---- Four-character codes -------------------------------------------------------------- */
#define QUO_FOURCC(a, b, c, d) \
  ((uint32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))
#define QUO_HOST_SIG_PROTOCOL QUO_FOURCC('8', 'B', 'I', 'M')
#define QUO_PROP_VERSION QUO_FOURCC('v', 'e', 'r', 's') /* major version in bits 16..31 */
#define QUO_PROP_HDPI QUO_FOURCC('H', 'D', 'P', 'I')    /* host draws at backing scale */
#define QUO_PROP_TITLE QUO_FOURCC('t', 'i', 't', 'l')   /* handle: title bytes, no zero */
#define QUO_PROP_EXIF QUO_FOURCC('E', 'X', 'I', 'F')    /* handle: raw EXIF block */
#define QUO_TYPE_INTEGER QUO_FOURCC('l', 'o', 'n', 'g')
#define QUO_TYPE_TEXT QUO_FOURCC('T', 'E', 'X', 'T')

/* ---- Geometry -------------------------------------------------------------------------- */
typedef int32_t QuoFixed; /* 16.16 fixed point: 0x10000 is 1.0 */
#define QUO_FIXED_ONE 0x10000
#define QUO_INT_TO_FIXED(n) ((QuoFixed)((n) * QUO_FIXED_ONE))
#define QUO_FIXED_TO_INT(f) ((int32_t)((f) >> 16))

typedef struct VRect { int32_t top, left, bottom, right; } VRect;
typedef struct VPoint { int32_t v, h; } VPoint;
typedef struct Rect { int16_t top, left, bottom, right; } Rect;
typedef struct Point16 { int16_t v, h; } Point16;
typedef struct QuoRGBColor { uint16_t red, green, blue; } QuoRGBColor;

/* ---- Host memory ----------------------------------------------------------------------- */
typedef struct PSBuffer PSBuffer;       /* opaque host buffer */
typedef struct QuoHandleRec* QuoHandle; /* opaque host handle */

typedef int16_t (*AllocateBufferProc)(int64_t size, PSBuffer** buffer);
typedef void* (*LockBufferProc)(PSBuffer* buffer, uint8_t moveHigh);
typedef void (*UnlockBufferProc)(PSBuffer* buffer);
typedef void (*FreeBufferProc)(PSBuffer* buffer);
typedef int64_t (*BufferSpaceProc)(void);

typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  AllocateBufferProc allocateProc; /* QUO_MEM_FULL_ERR when refused */
  LockBufferProc lockProc;
  UnlockBufferProc unlockProc;
  FreeBufferProc freeProc;
  BufferSpaceProc spaceProc;
} BufferProcs;

typedef QuoHandle (*NewHandleProc)(int64_t size);
typedef void (*DisposeHandleProc)(QuoHandle h);
typedef int64_t (*GetHandleSizeProc)(QuoHandle h);
typedef int16_t (*SetHandleSizeProc)(QuoHandle h, int64_t size);
typedef char* (*LockHandleProc)(QuoHandle h, uint8_t moveHigh);
typedef void (*UnlockHandleProc)(QuoHandle h);

typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  NewHandleProc newProc;
  DisposeHandleProc disposeProc;
  GetHandleSizeProc getSizeProc;
  SetHandleSizeProc setSizeProc;
  LockHandleProc lockProc;
  UnlockHandleProc unlockProc;
} HandleProcs;

/* ---- Properties ------------------------------------------------------------------------ */
/* A simple property comes back in *simpleProperty, a complex one as a new handle in
 * *complexProperty that the caller disposes of. */
typedef int16_t (*GetPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                                   intptr_t* simpleProperty, QuoHandle* complexProperty);
typedef int16_t (*SetPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                                   intptr_t simpleProperty, QuoHandle complexProperty);

typedef struct PropertyProcs {
  int16_t propertyProcsVersion;
  int16_t numPropertyProcs;
  GetPropertyProc getPropertyProc;
  SetPropertyProc setPropertyProc;
} PropertyProcs;

/* ---- Colour services ------------------------------------------------------------------- */
#define QUO_COLOR_SELECTOR_PICK 0
#define QUO_COLOR_SELECTOR_CONVERT 1
#define QUO_SPACE_RGB 0
#define QUO_SPACE_HSB 1
#define QUO_SPACE_CMYK 2
#define QUO_SPACE_LAB 3
#define QUO_SPACE_GRAY 4

typedef struct ColorServicesInfo {
  int32_t recordSize; /* sizeof (ColorServicesInfo): 56 */
  int16_t selector;   /* QUO_COLOR_SELECTOR_* */
  int16_t sourceSpace;
  int16_t resultSpace;
  uint8_t gamutValid; /* filled by the host */
  uint8_t inGamut;
  void* reservedSource;
  void* reservedResult;
  int16_t components[4]; /* 0..255 each; the picker's fourth is 255 */
  void* reserved;
  const uint8_t* prompt; /* picker: length byte, then the text; else 0 */
} ColorServicesInfo;

#ifdef __cplusplus
static_assert(sizeof(ColorServicesInfo) == 56, "the colour services record is 56 bytes");
#else
_Static_assert(sizeof(ColorServicesInfo) == 56, "the colour services record is 56 bytes");
#endif

typedef int16_t (*ColorServicesProc)(ColorServicesInfo* info);

/* ---- Display of pixels ----------------------------------------------------------------- */
#define QUO_MASK_DESCRIPTION_SIMPLE 0
#define QUO_MASK_DESCRIPTION_BLACK_MATTED 1
#define QUO_MASK_DESCRIPTION_GRAY_MATTED 2
#define QUO_MASK_DESCRIPTION_WHITE_MATTED 3

typedef struct PSPixelMask {
  struct PSPixelMask* next;
  void* maskData; /* 8-bit, 255 = opaque */
  int32_t rowBytes;
  int32_t colBytes;
  int32_t maskDescription;
} PSPixelMask;

typedef struct PSPixelMap {
  int32_t version;
  VRect bounds;
  int32_t imageMode; /* an 8-bit mode */
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void* baseAddr;
  PSPixelMask* masks;
} PSPixelMap;

/* Draws 8-bit RGBA pixels, rowBytes apart, into graphicsContext with their top-left corner
 * at (dstRow, dstCol) in the view's points. */
typedef void (*QuoDrawPixelsProc)(void* graphicsContext, const uint8_t* rgba, int32_t width,
                                  int32_t height, int64_t rowBytes, int32_t dstRow,
                                  int32_t dstCol);

/* displayPixels' platform context. graphicsContext is the plug-in's view; the host draws
 * the converted pixel map through drawPixels (when set), so it needs no knowledge of the
 * view's toolkit. */
typedef struct MyPSPlatformContext {
  void* graphicsContext;
  int32_t fields[4]; /* the last two: height and width of the drawn area */
  QuoDrawPixelsProc drawPixels;
} MyPSPlatformContext;

typedef int16_t (*DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect,
                                     int32_t dstRow, int32_t dstCol, void* platformContext);

/* ---- Host loop callbacks --------------------------------------------------------------- */
typedef int16_t (*AdvanceStateProc)(void);
typedef uint8_t (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);

/* ---- Scripting descriptor -------------------------------------------------------------- */
#define QUO_PLAY_DONT_DISPLAY 0
#define QUO_PLAY_DISPLAY 1
#define QUO_PLAY_SILENT 2

typedef uint32_t DescriptorKeyID;
typedef uint32_t DescriptorTypeID;
typedef QuoHandle PIDescriptorHandle;
typedef struct QuoReadDescriptor* PIReadDescriptor;
typedef struct QuoWriteDescriptor* PIWriteDescriptor;

/* keys: the expected keys, ended by 0 */
typedef PIReadDescriptor (*OpenReadDescriptorProc)(PIDescriptorHandle descriptor,
                                                   const DescriptorKeyID* keys);
typedef int16_t (*CloseReadDescriptorProc)(PIReadDescriptor token);
/* returns 1 and the next key with its type, or 0 at the end */
typedef uint8_t (*GetKeyProc)(PIReadDescriptor token, DescriptorKeyID* key,
                              DescriptorTypeID* type, int32_t* flags);
typedef int16_t (*GetIntegerProc)(PIReadDescriptor token, int32_t* value);
/* copies the current text value with a terminating zero; QUO_PARAM_ERR and an empty buffer
 * when it does not fit into size bytes */
typedef int16_t (*GetStringProc)(PIReadDescriptor token, char* buffer, int32_t size);

typedef struct ReadDescriptorProcs {
  int16_t readDescriptorProcsVersion;
  int16_t numReadDescriptorProcs;
  OpenReadDescriptorProc openReadDescriptorProc;
  CloseReadDescriptorProc closeReadDescriptorProc;
  GetKeyProc getKeyProc;
  GetIntegerProc getIntegerProc;
  GetStringProc getStringProc;
} ReadDescriptorProcs;

typedef PIWriteDescriptor (*OpenWriteDescriptorProc)(void);
/* hands back the new descriptor as a host handle */
typedef int16_t (*CloseWriteDescriptorProc)(PIWriteDescriptor token,
                                            PIDescriptorHandle* newDescriptor);
typedef int16_t (*PutIntegerProc)(PIWriteDescriptor token, DescriptorKeyID key, int32_t value);
typedef int16_t (*PutStringProc)(PIWriteDescriptor token, DescriptorKeyID key,
                                 const char* text);

typedef struct WriteDescriptorProcs {
  int16_t writeDescriptorProcsVersion;
  int16_t numWriteDescriptorProcs;
  OpenWriteDescriptorProc openWriteDescriptorProc;
  CloseWriteDescriptorProc closeWriteDescriptorProc;
  PutIntegerProc putIntegerProc;
  PutStringProc putStringProc;
} WriteDescriptorProcs;

typedef struct PIDescriptorParameters {
  int16_t descriptorParametersVersion;
  int16_t playInfo;   /* QUO_PLAY_* */
  int16_t recordInfo; /* QUO_PLAY_*: how the host records the run */
  PIDescriptorHandle descriptor;
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
} PIDescriptorParameters;

/* ---- Basic suite and UI hooks ---------------------------------------------------------- */
typedef struct QuoBasicSuite {
  /* 0 and the suite in *suite, or an error and 0 */
  int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*ReleaseSuite)(const char* name, int32_t version);
} QuoBasicSuite;

#define QUO_UIHOOKS_SUITE_NAME "Photoshop UIHooks Suite for Plug-ins"
#define QUO_UIHOOKS_SUITE_VERSION 1
#define QUO_CURSOR_WATCH "Photoshop Cursor Watch"
#define QUO_CURSOR_ARROW "Photoshop Cursor Arrow"

typedef struct QuoUIHooksSuite {
  int32_t (*SetCursor)(const char* cursorName); /* 0 on success; a null name is allowed */
  uint32_t (*TickCount)(void);                  /* 1/60 s ticks */
} QuoUIHooksSuite;

/* ---- 32-bit coordinates ---------------------------------------------------------------- */
typedef struct BigDocumentStruct {
  int32_t PluginUsing32BitCoordinates; /* the plug-in sets 1 to use the fields below */
  VPoint imageSize32;
  VRect filterRect32;
  VRect inRect32;
  VRect outRect32;
  VRect maskRect32;
  VPoint wholeSize32;
} BigDocumentStruct;

/* ---- The filter record ----------------------------------------------------------------- */
typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  QuoHandle parameters;

  Point16 imageSize;
  int16_t planes;
  Rect filterRect;
  QuoRGBColor background;
  QuoRGBColor foreground;
  int64_t maxSpace;
  int64_t bufferSpace;

  Rect inRect;
  int16_t inLoPlane;
  int16_t inHiPlane;
  Rect outRect;
  int16_t outLoPlane;
  int16_t outHiPlane;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;

  uint8_t isFloating;
  uint8_t haveMask;
  uint8_t autoMask;
  Rect maskRect;
  void* maskData; /* 8-bit, 255 = fully selected */
  int32_t maskRowBytes;

  uint8_t backColor[4];
  uint8_t foreColor[4];
  uint32_t hostSig;
  int16_t imageMode;
  QuoFixed imageHRes;
  QuoFixed imageVRes;
  Point16 wholeSize;
  void* platformData;

  BufferProcs* bufferProcs;
  DisplayPixelsProc displayPixels;
  HandleProcs* handleProcs;
  AdvanceStateProc advanceState;

  QuoFixed inputRate; /* the in and out rectangles are in image pixels divided by it */
  QuoFixed maskRate;
  int16_t inputPadding;
  int16_t outputPadding;
  int16_t maskPadding;
  int16_t filterCase;

  int32_t inColumnBytes;
  int32_t inPlaneBytes;
  int32_t outColumnBytes;
  int32_t outPlaneBytes;
  int16_t inLayerPlanes;
  int16_t inTransparencyMask;
  int16_t inLayerMasks;
  int16_t inInvertedLayerMasks;
  int16_t inNonLayerPlanes;
  int16_t outLayerPlanes;
  int16_t outTransparencyMask;
  int16_t outLayerMasks;
  int16_t outInvertedLayerMasks;
  int16_t outNonLayerPlanes;
  int16_t depth; /* bits per sample: 8 or 16 */

  ColorServicesProc colorServices;
  GetPropertyProc getPropertyObsolete; /* the older property callback */
  PropertyProcs* propertyProcs;
  PIDescriptorParameters* descriptorParameters;
  QuoBasicSuite* sSPBasic;
  BigDocumentStruct* bigDocumentData;
} FilterRecord;

/* The record of selector 0. */
typedef struct AboutRecord {
  void* platformData;
  QuoBasicSuite* sSPBasic;
  void* plugInRef;
} AboutRecord;

/* The entry point every bundle exports. */
typedef void (*PluginMainProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
#define QUO_PLUGIN_MAIN_SYMBOL "PluginMain"

#ifdef __cplusplus
}
#endif

#endif /* QUO_SDK_H */
