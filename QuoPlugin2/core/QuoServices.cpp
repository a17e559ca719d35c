// Host services: properties, version, title, EXIF, colour conversion and the host cursor.
#include "QuoPlugin.h"

#include "QuoSuites.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// One property request; false when the host has no property access or reports an error.
bool AskProperty(FilterRecord* fr, uint32_t key, intptr_t* simple, QuoHandle* complex) {
  if (!fr) return false;
  GetPropertyProc get = nullptr;
  // The property suite is preferred; the older single entry point serves hosts that do not fill it
  // in.
  if (fr->propertyProcs && fr->propertyProcs->numPropertyProcs >= 1 && fr->propertyProcs->getPropertyProc)
    get = fr->propertyProcs->getPropertyProc;
  else
    get = fr->getPropertyObsolete;
  if (!get) return false;
  return get(QUO_HOST_SIG_PROTOCOL, key, 0, simple, complex) == 0;
}

// Tells a host without property access from a failed request, which AskProperty reports alike; the
// test must match the choice made there.
bool HasPropertyAccess(FilterRecord* fr) {
  return fr && ((fr->propertyProcs && fr->propertyProcs->numPropertyProcs >= 1 && fr->propertyProcs->getPropertyProc) ||
                fr->getPropertyObsolete);
}

void Dispose(FilterRecord* fr, QuoHandle h) {
  if (h && fr->handleProcs && fr->handleProcs->disposeProc) fr->handleProcs->disposeProc(h);
}

}  // namespace

int QuoPlugin::getProperty(uint32_t key, int defaultValue) {
  intptr_t value = 0;
  QuoHandle h = nullptr;
  if (!AskProperty(filterRecord, key, &value, &h)) return defaultValue;
  // Only the simple value is wanted, but a handle that came along still has to be released.
  if (h) Dispose(filterRecord, h);
  return static_cast<int>(value);
}

int QuoPlugin::GetPSMajorVersion() {
  namespace fs = std::filesystem;
  // Five levels above the resources folder is the folder of the host application.
  bool elements = false;
  if (rsrcFolder[0]) {
    fs::path p(rsrcFolder);
    // With a trailing slash the first parent_path only strips the slash, which would otherwise use
    // up one of the five steps.
    if (!p.has_filename()) p = p.parent_path();
    for (int i = 0; i < 5 && p.has_parent_path(); ++i) p = p.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.find(".app") != std::string::npos && name.find("Photoshop") != std::string::npos &&
          name.find("Elements") != std::string::npos)
        elements = true;
    }
  }
  int v = 12;
  if (HasPropertyAccess(filterRecord)) {
    int vers = getProperty(QUO_PROP_VERSION, 0);
    // The major version sits in the upper 16 bits: 0x000D0000 gives 13. A zero or failed answer
    // leaves the 12.
    if (vers) v = static_cast<int>((static_cast<uint32_t>(vers) >> 16) & 0xFFFF);
  }
  // With an Elements application in that folder the result is either 11 or 12: 9 gives 11, 14
  // gives 12.
  if (elements) return v >= 11 ? 12 : 11;
  return v;
}

// The answer goes into hdpi; the return value tells whether it was obtained. Without a property
// suite the answer counts as known, and is false.
bool QuoPlugin::getHostHDPIAware() {
  FilterRecord* fr = filterRecord;
  if (fr && fr->propertyProcs && fr->propertyProcs->getPropertyProc) {
    intptr_t value = 0;
    QuoHandle h = nullptr;
    bool ok = fr->propertyProcs->getPropertyProc(QUO_HOST_SIG_PROTOCOL, QUO_PROP_HDPI, 0, &value, &h) == 0;
    if (h) Dispose(fr, h);
    hdpi = ok && value != 0;
    return ok;
  }
  hdpi = false;
  return true;
}

// The buffer needs 256 bytes, for up to 255 characters and the zero. Returns 1 for a title of at
// least one character, else 0 with an empty buffer.
int QuoPlugin::getImageTitle(char* buffer) {
  intptr_t simple = 0;
  QuoHandle h = nullptr;
  buffer[0] = 0;
  if (!AskProperty(filterRecord, QUO_PROP_TITLE, &simple, &h) || !h) return 0;
  HandleProcs* hp = filterRecord->handleProcs;
  int copied = 0;
  if (hp && hp->lockProc && hp->getSizeProc) {
    int64_t size = hp->getSizeProc(h);
    if (char* p = hp->lockProc(h, 0)) {
      size_t n = static_cast<size_t>(std::clamp<int64_t>(size, 0, 255));
      // The text may come without a terminating zero, so the handle's size bounds the search; an
      // earlier zero ends the title.
      n = strnlen(p, n);
      std::memcpy(buffer, p, n);
      buffer[n] = 0;
      copied = n > 0;
      if (hp->unlockProc) hp->unlockProc(h);
    }
  }
  Dispose(filterRecord, h);
  return copied;
}

// Returns -1 when the host offers no property access, and 0 when it does but yields no EXIF data.
int QuoPlugin::getEXIFSize() {
  if (!HasPropertyAccess(filterRecord)) return -1;
  intptr_t simple = 0;
  QuoHandle h = nullptr;
  if (!AskProperty(filterRecord, QUO_PROP_EXIF, &simple, &h) || !h) return 0;
  HandleProcs* hp = filterRecord->handleProcs;
  int64_t size = hp && hp->getSizeProc ? hp->getSizeProc(h) : 0;
  Dispose(filterRecord, h);
  return static_cast<int>(std::clamp<int64_t>(size, 0, INT32_MAX));
}

int QuoPlugin::getEXIFData(char* buffer, int64_t capacity) {
  intptr_t simple = 0;
  QuoHandle h = nullptr;
  if (!AskProperty(filterRecord, QUO_PROP_EXIF, &simple, &h) || !h) return 0;
  HandleProcs* hp = filterRecord->handleProcs;
  int ok = 0;
  int64_t size = hp && hp->getSizeProc ? hp->getSizeProc(h) : 0;
  // The block is copied only when it fits the caller's buffer.
  if (size >= 1 && size <= capacity && hp->lockProc) {
    if (char* p = hp->lockProc(h, 0)) {
      std::memcpy(buffer, p, static_cast<size_t>(size));
      ok = 1;
    }
  }
  if (hp && hp->unlockProc) hp->unlockProc(h);
  Dispose(filterRecord, h);
  return ok;
}

bool QuoPlugin::selectionPreviewSupport() {
  uint32_t sig = filterRecord ? filterRecord->hostSig : 0;
  if (sig == 0x0055098C || sig == QUO_FOURCC('D', 'A', 'D', '6') || sig == QUO_FOURCC('P', 'S', 'P', 'I') ||
      sig == QUO_FOURCC('U', 'P', '2', '0'))
    return true;
  char title[kQuoStrLen];
  // Any other host needs both the protocol signature and a title that is not empty.
  return getImageTitle(title) && sig == QUO_HOST_SIG_PROTOCOL;
}

// Converts in place: bytes is rewritten only after the service reports success, so a result of 0
// leaves the colour as it was.
int QuoPlugin::convertColor(int sourceSpace, int resultSpace, uint8_t bytes[4]) {
  if (!filterRecord || !filterRecord->colorServices) return 0;
  ColorServicesInfo info{};
  info.recordSize = sizeof(ColorServicesInfo);
  info.selector = QUO_COLOR_SELECTOR_CONVERT;
  info.sourceSpace = static_cast<int16_t>(sourceSpace);
  info.resultSpace = static_cast<int16_t>(resultSpace);
  for (int i = 0; i < 4; ++i) info.components[i] = bytes[i];
  if (filterRecord->colorServices(&info) != 0) return 0;
  // The low eight bits are kept without clamping: 0x101 would become 1.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(info.components[i] & 0xFF);
  return 1;
}

int QuoPlugin::SetPSCursor(const char* name) {
  const QuoUIHooksSuite* hooks = UIHooksSuite();
  if (!hooks || !hooks->SetCursor) return 0;
  return hooks->SetCursor(name);
}
