// Control values recorded in and replayed from the host's scripting descriptor, keyed '0000'..'0255'.
#include "QuoPlugin.h"

namespace {

DescriptorKeyID ControlKey(int n) {
  return QUO_FOURCC('0', '0' + n / 100, '0' + n / 10 % 10, '0' + n % 10);
}

// The control index of a key whose four characters are a decimal number 0..255, else -1.
int ControlOfKey(DescriptorKeyID key) {
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    int ch = static_cast<int>((key >> shift) & 0xFF);
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n <= 255 ? n : -1;
}

}  // namespace

int16_t QuoPlugin::ReadScriptParameters(bool* showDialog) {
  *showDialog = params.showDialog != 0;
  FilterRecord* fr = filterRecord;
  PIDescriptorParameters* dp = fr ? fr->descriptorParameters : nullptr;
  if (!dp || !dp->readDescriptorProcs) return 0;
  if (!dp->descriptor) {
    if (fr->hostSig == 0) *showDialog = dp->playInfo != QUO_PLAY_DISPLAY;
    return 0;
  }
  ReadDescriptorProcs* rp = dp->readDescriptorProcs;
  static const DescriptorKeyID kExpected[] = {QUO_FOURCC('c', 't', 'l', '0'), QUO_FOURCC('c', 't', 'l', '1'),
                                              QUO_FOURCC('c', 't', 'l', '2'), 0};
  int16_t error = 0;
  PIReadDescriptor token = rp->openReadDescriptorProc ? rp->openReadDescriptorProc(dp->descriptor, kExpected) : nullptr;
  if (token) {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = 0;
    while (rp->getKeyProc && rp->getKeyProc(token, &key, &type, &flags)) {
      int n = type == QUO_TYPE_INTEGER ? ControlOfKey(key) : -1;
      if (n < 0) continue;
      int32_t value = 0;
      if (!rp->getIntegerProc || rp->getIntegerProc(token, &value) != 0) break;
      scriptVal[n] = value;
      if (!scriptPresent[n]) ++scriptCount;
      scriptPresent[n] = 1;
    }
    readScriptStrings();
    if (rp->closeReadDescriptorProc) error = rp->closeReadDescriptorProc(token);
  }
  // The descriptor is ours to dispose of, token or not.
  if (fr->handleProcs && fr->handleProcs->disposeProc) fr->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
  *showDialog = dp->playInfo == QUO_PLAY_DISPLAY;
  if (fr->hostSig == 0) *showDialog = dp->playInfo != QUO_PLAY_DISPLAY;
  return error;
}

int16_t QuoPlugin::WriteScriptParameters() {
  FilterRecord* fr = filterRecord;
  PIDescriptorParameters* dp = fr ? fr->descriptorParameters : nullptr;
  if (!dp || !dp->writeDescriptorProcs) return 0;
  WriteDescriptorProcs* wp = dp->writeDescriptorProcs;
  PIWriteDescriptor token = wp->openWriteDescriptorProc ? wp->openWriteDescriptorProc() : nullptr;
  if (!token) return QUO_DESCRIPTOR_ERR;
  for (int n = 0; n < 256; ++n)
    if (scriptPresent[n] && wp->putIntegerProc) wp->putIntegerProc(token, ControlKey(n), scriptVal[n]);
  writeScriptStrings();
  if (dp->descriptor && fr->handleProcs && fr->handleProcs->disposeProc) fr->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
  PIDescriptorHandle fresh = nullptr;
  if (wp->closeWriteDescriptorProc) wp->closeWriteDescriptorProc(token, &fresh);
  dp->descriptor = fresh;
  dp->recordInfo = 0;
  return 0;
}

// Values read from the descriptor, clamped into their controls' ranges.
void QuoPlugin::ApplyScriptValues() {
  for (int n = 0; n < 256 && n < config.ctlCount; ++n)
    if (scriptPresent[n]) setCtlValClamped(n, scriptVal[n]);
}

int QuoPlugin::checkScriptVal(int n) const {
  if (!config.scriptParams || n < 0 || n > 255) return 0;
  return scriptPresent[n] ? 1 : 0;
}

int QuoPlugin::getScriptVal(int n) const {
  if (!config.scriptParams || n < 0 || n > 255) return 0;
  return scriptVal[n];
}
