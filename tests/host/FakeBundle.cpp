// A bundle for the loader and for filterhost runs. Its script value '0000' picks what it
// does: 0 invert, 1 fail Start with -108, 2 cancel (reported at the next call), 3 leave
// the image as it is, 5 say "waiting" on stderr and wait (up to 20 s) until the host aborts.
// At Finish it records '0000' and '0001' = 42.
#include "QuoSDK.h"

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr DescriptorKeyID kMode = QUO_FOURCC('0', '0', '0', '0');
int32_t g_mode = 0;
int16_t g_pending = 0;  // a result the next call hands the host

void readMode(FilterRecord& r) {
  g_mode = 0;
  PIDescriptorParameters* d = r.descriptorParameters;
  if (!d || !d->readDescriptorProcs || !d->descriptor) return;
  const DescriptorKeyID keys[] = {kMode, 0};
  PIReadDescriptor token = d->readDescriptorProcs->openReadDescriptorProc(d->descriptor, keys);
  DescriptorKeyID key;
  DescriptorTypeID type;
  int32_t flags;
  while (token && d->readDescriptorProcs->getKeyProc(token, &key, &type, &flags))
    if (key == kMode && type == QUO_TYPE_INTEGER) d->readDescriptorProcs->getIntegerProc(token, &g_mode);
  if (token) d->readDescriptorProcs->closeReadDescriptorProc(token);
  r.handleProcs->disposeProc(d->descriptor);
  d->descriptor = nullptr;
}

void writeValues(FilterRecord& r) {
  PIDescriptorParameters* d = r.descriptorParameters;
  if (!d || !d->writeDescriptorProcs) return;
  PIWriteDescriptor token = d->writeDescriptorProcs->openWriteDescriptorProc();
  d->writeDescriptorProcs->putIntegerProc(token, kMode, g_mode);
  d->writeDescriptorProcs->putIntegerProc(token, QUO_FOURCC('0', '0', '0', '1'), 42);
  if (d->descriptor) r.handleProcs->disposeProc(d->descriptor);
  d->writeDescriptorProcs->closeWriteDescriptorProc(token, &d->descriptor);
}

// Inverts the filter rectangle in bands of 100 rows.
int16_t invert(FilterRecord& r) {
  const bool deep = QUO_MODE_IS_16BIT(r.imageMode);
  r.inLoPlane = r.outLoPlane = 0;
  r.inHiPlane = r.outHiPlane = int16_t(r.planes - 1);
  const Rect f = r.filterRect;
  for (int top = f.top; top < f.bottom; top += 100) {
    if (r.abortProc()) return QUO_USER_CANCELED_ERR;
    const int bottom = top + 100 < f.bottom ? top + 100 : f.bottom;
    r.inRect = r.outRect = Rect{int16_t(top), f.left, int16_t(bottom), f.right};
    if (int16_t e = r.advanceState()) return e;
    const int samples = (f.right - f.left) * r.planes;
    for (int y = 0; y < bottom - top; ++y) {
      auto* row = static_cast<uint8_t*>(r.outData) + int64_t(y) * r.outRowBytes;
      for (int i = 0; i < samples; ++i) {
        if (deep) reinterpret_cast<uint16_t*>(row)[i] = uint16_t(QUO_16BIT_WHITE - reinterpret_cast<uint16_t*>(row)[i]);
        else row[i] = uint8_t(255 - row[i]);
      }
    }
    r.progressProc(bottom - f.top, f.bottom - f.top);
  }
  r.inRect = r.outRect = Rect{};
  return 0;
}

}  // namespace

extern "C" QUO_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  if (selector == QUO_SELECTOR_ABOUT) {
    *data = 0;
    *result = 0;
    return;
  }
  if (*data == 0) {
    g_pending = 0;
    *data = 1;
  }
  *result = g_pending;
  FilterRecord& r = *static_cast<FilterRecord*>(record);
  if (selector == QUO_SELECTOR_START) {
    readMode(r);
    if (g_mode == 1) *result = QUO_MEM_FULL_ERR;
    else if (g_mode == 2) g_pending = QUO_USER_CANCELED_ERR;
    else if (g_mode == 0) *result = invert(r);
    else if (g_mode == 5) {
      std::fputs("waiting\n", stderr);
      std::fflush(stderr);
      *result = 0;
      for (int i = 0; i < 2000 && !*result; ++i) {
        if (r.abortProc()) *result = QUO_USER_CANCELED_ERR;
        usleep(10000);
      }
    }
  }
  if (selector == QUO_SELECTOR_FINISH) {
    writeValues(r);
    *data = 0;
  }
}
