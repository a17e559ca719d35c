// Control values recorded in and replayed from the host's scripting descriptor, keyed "0000"
// upward; the extended build adds the image size and the text slots.
#include "QuoPlugin.h"
#include "QuoScriptKeys.h"

#include <algorithm>
#include <cstdio>

int16_t QuoPlugin::ReadScriptParameters(bool* showDialog) {
  if (!showDialog) return QUO_DESCRIPTOR_ERR;
  *showDialog = params.showDialog != 0;
  FilterRecord* fr = filterRecord;
  PIDescriptorParameters* dp = fr ? fr->descriptorParameters : nullptr;
  if (!dp || !dp->readDescriptorProcs) return 0;
  // Texts of an earlier read never leak into this one: the slots start empty.
  if (config.scriptTexts) allocScriptStrings();
  if (!dp->descriptor) {
    if (fr->hostSig == 0) *showDialog = dp->playInfo != QUO_PLAY_DISPLAY;
    return 0;
  }
  ReadDescriptorProcs* rp = dp->readDescriptorProcs;
  static const DescriptorKeyID kExpected[] = {QUO_FOURCC('c', 't', 'l', '0'), QUO_FOURCC('c', 't', 'l', '1'),
                                              QUO_FOURCC('c', 't', 'l', '2'), 0};
  const int count = int(scriptVal.size());
  int16_t error = 0;
  PIReadDescriptor token = rp->openReadDescriptorProc ? rp->openReadDescriptorProc(dp->descriptor, kExpected) : nullptr;
  if (token) {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = 0;
    while (rp->getKeyProc && rp->getKeyProc(token, &key, &type, &flags)) {
      if (type == QUO_TYPE_TEXT) {
        const int slot = config.scriptTexts ? ScriptTextSlotOfKey(key) : -1;
        // A text that does not fit its slot is refused by the host and leaves the slot empty.
        if (slot >= 0 && rp->getStringProc && rp->getStringProc(token, getScriptString(slot), kScriptTextBytes) != 0)
          getScriptString(slot)[0] = 0;
        continue;
      }
      const int n = type == QUO_TYPE_INTEGER ? ScriptControlOfKey(key, count) : -1;
      if (n < 0) continue;
      int32_t value = 0;
      if (!rp->getIntegerProc || rp->getIntegerProc(token, &value) != 0) break;
      scriptVal[size_t(n)] = value;
      if (!scriptPresent[size_t(n)]) ++scriptCount;
      scriptPresent[size_t(n)] = 1;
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
  if (config.scriptTexts && wp->putIntegerProc) {
    wp->putIntegerProc(token, kScriptKeyVersion, kScriptVersion);
    wp->putIntegerProc(token, kScriptKeyWidth, ctx.imageWidth);
    wp->putIntegerProc(token, kScriptKeyHeight, ctx.imageHeight);
  }
  for (size_t n = 0; n < scriptVal.size(); ++n)
    if (scriptPresent[n] && wp->putIntegerProc) wp->putIntegerProc(token, ScriptControlKey(int(n)), scriptVal[n]);
  const bool texts = writeScriptStrings() != 0;
  if (config.scriptTexts && texts && !scriptStrings.empty() && wp->putStringProc) {
    for (int s = 0; s < kScriptTextSlots; ++s) {
      // A slot holds at most 255 characters: a longer text loses its last values, and says so.
      char* text = getScriptString(s);
      if (ScriptTextBound(text))
        std::fprintf(stderr, "%s: script text %d was longer than %d characters; its last values were left out.\n",
                     config.pluginName, s, kScriptTextBytes - 1);
      wp->putStringProc(token, ScriptTextKey(s), text);
    }
  }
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
  for (int n = 0; n < int(scriptVal.size()) && n < ctlCount; ++n)
    if (scriptPresent[size_t(n)]) setCtlValClamped(n, scriptVal[size_t(n)]);
}

// The scripted controls' values, recorded at Finish of a run that no script drove.
void QuoPlugin::RecordScriptValues() {
  for (int n = 0; n < int(scriptVal.size()) && n < ctlCount; ++n) {
    if (getCtlScripting(n)) {
      scriptVal[size_t(n)] = getCtlVal(n);
      scriptPresent[size_t(n)] = 1;
    }
  }
}

int QuoPlugin::checkScriptVal(int n) const {
  if (n < 0 || n >= int(scriptVal.size())) return 0;
  return scriptPresent[size_t(n)] ? 1 : 0;
}

int QuoPlugin::getScriptVal(int n) const {
  if (n < 0 || n >= int(scriptVal.size())) return 0;
  return scriptVal[size_t(n)];
}

void QuoPlugin::allocScriptStrings() { scriptStrings.assign(size_t(kScriptTextSlots * kScriptTextBytes), 0); }

void QuoPlugin::freeScriptStrings() { std::vector<char>().swap(scriptStrings); }

char* QuoPlugin::getScriptString(int slot) {
  if (scriptStrings.empty() || slot < 0 || slot >= kScriptTextSlots) return nullptr;
  return scriptStrings.data() + size_t(slot) * kScriptTextBytes;
}
