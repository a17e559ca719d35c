// The host core: holds the image, fills the FilterRecord, serves requested rectangles and
// answers every callback of the protocol for one plug-in at a time. filterhost and the
// in-process tests both drive plug-ins through it.
#pragma once

#include "Descriptor.h"
#include "HostImage.h"
#include "QuoSDK.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quo::host {

// One recorded callback or selector call.
struct HostCall {
  std::string name;  // "selector", "advanceState", "allocateBuffer", "getProperty", ...
  int32_t arg = 0;   // selector, buffer size, property key, colour selector, ...
  int32_t result = 0;
  VRect inRect{}, outRect{}, maskRect{};  // advanceState: the rectangles asked for
  int16_t inLoPlane = 0, inHiPlane = 0, outLoPlane = 0, outHiPlane = 0;
  QuoFixed inputRate = 0, maskRate = 0;
  int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;
  std::string text;  // cursor name, suite name
};

// Faults the host injects, for tests of the plug-in's error paths.
struct HostFaults {
  int refuseBuffersFrom = -1;       // refuse buffer allocation number n (0-based) and later
  int refuseBuffersCount = 1 << 30; // ... this many of them
  int advanceStateErrorAt = -1;     // advanceState call number n (0-based) fails ...
  int16_t advanceStateError = QUO_MEM_FULL_ERR;  // ... with this code
  // abortProc says yes from the first call after the plug-in reported progress of this many
  // rows, or asked for a full-rate band starting this many rows into the filter rectangle.
  int abortAtRow = -1;
};

struct HostOptions {
  uint32_t hostSig = QUO_HOST_SIG_PROTOCOL;
  int32_t hostVersion = 13 << 16;  // 'vers': major version in bits 16..31
  bool hdpi = false;
  std::string title;               // 'titl'; none when empty
  std::vector<uint8_t> exif;       // 'EXIF'; none when empty
  bool offerPropertyProcs = true;
  bool offerObsoleteProperty = true;
  bool offerColorServices = true;
  bool offerDescriptor = true;
  bool offerBigDocument = true;
  bool offerBasicSuite = true;
  bool offerBufferProcs = true;
  int16_t playInfo = QUO_PLAY_DISPLAY;
  std::optional<Descriptor> script;  // values handed to the plug-in at Start
  QuoFixed resolution = QUO_INT_TO_FIXED(72);
  int64_t maxSpace = int64_t(1) << 32;  // largest block served or allocated
  int maxContinueCalls = 100000;
};

// The pixels of one displayPixels call, as 8-bit RGBA.
struct DisplayedPixels {
  int32_t width = 0, height = 0;
  int32_t dstRow = 0, dstCol = 0;
  std::vector<uint8_t> rgba;
};

struct RunResult {
  int16_t result = 0;     // the first nonzero result code, or 0
  int16_t selector = -1;  // the selector that gave it
  bool committed = false; // the output was taken
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The document. The filter rectangle defaults to the whole image.
  void setImage(HostImage image);
  void setMask(HostImage mask);  // 1 plane, 8-bit, same size as the image; 255 = selected
  void setFilterRect(VRect rect);
  const HostImage& image() const { return image_; }
  const HostImage& output() const { return committed_ ? result_ : image_; }  // the input until a run commits
  VRect filterRect() const { return filterRect_; }

  HostOptions& options() { return options_; }
  HostFaults& faults() { return faults_; }

  // Hooks. display: every displayPixels call (after the pixels went to the platform
  // context's drawPixels); picker: the colour picker, given RGB 0..255
  // and the prompt, returns the picked colour or nothing for cancel; abort: a user abort.
  std::function<void(const DisplayedPixels&, const MyPSPlatformContext*)> displayHook;
  std::function<std::optional<std::array<uint8_t, 3>>(std::array<uint8_t, 3>, const std::string&)>
      pickerHook;
  std::function<void(int32_t done, int32_t total)> progressHook;
  std::function<bool()> abortHook;

  // Selectors 1..5 in order, Continue while the rectangles are not empty, Finish also after
  // a failure while the plug-in keeps an object; the output is taken only when every
  // selector returned 0.
  RunResult run(PluginMainProc main);
  // Selector 0 with the about record.
  int16_t runAbout(PluginMainProc main);
  // One selector call, for tests that drive the sequence themselves.
  int16_t callSelector(PluginMainProc main, int16_t selector);
  // Fills the record for a new run (run() does this itself).
  void prepareRecord();

  FilterRecord& record() { return record_; }
  intptr_t& dataWord() { return data_; }

  const std::vector<HostCall>& calls() const { return calls_; }
  std::vector<HostCall> callsNamed(const std::string& name) const;
  const std::vector<std::pair<int32_t, int32_t>>& progress() const { return progress_; }
  const std::vector<std::string>& cursorNames() const { return cursors_; }
  const std::optional<DisplayedPixels>& lastDisplayed() const { return lastDisplayed_; }
  // The descriptor the plug-in handed back at Finish.
  const std::optional<Descriptor>& recorded() const { return recorded_; }
  int64_t liveBuffers() const;
  int64_t liveHandles() const;
  int suitesHeld() const { return suitesHeld_; }
  int offThreadCalls() const { return offThreadCalls_; }
  void clearCalls();

  struct Impl;  // callback bodies

 private:
  friend struct Impl;
  HostImage image_, mask_, working_, result_;
  bool committed_ = false;
  VRect filterRect_{};
  HostOptions options_;
  HostFaults faults_;
  FilterRecord record_{};
  intptr_t data_ = 0;
  std::unique_ptr<Impl> impl_;
  std::vector<HostCall> calls_;
  std::vector<std::pair<int32_t, int32_t>> progress_;
  std::vector<std::string> cursors_;
  std::optional<DisplayedPixels> lastDisplayed_;
  std::optional<Descriptor> recorded_;
  int suitesHeld_ = 0;
  int offThreadCalls_ = 0;
};

}  // namespace quo::host
