// The bundle's entry point: one filter object per run, kept in the host's data word.
#include "QuoPlugin.h"

#include "QuoSuites.h"

#include <new>

QuoPlugin* AllocatePlugin();
void About();

namespace {
// This load of the bundle has created an object; a data word from before it is stale.
bool objectCreated = false;

void Dispatch(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  if (selector == QUO_SELECTOR_ABOUT) {
    About();
    *data = 0;
    return;
  }
  auto* fr = static_cast<FilterRecord*>(record);
  SetCurrentBasicSuite(fr ? fr->sSPBasic : nullptr);
  if (*data != 0 && !objectCreated) {
    *result = QUO_PARAM_ERR;
    *data = 0;
    return;
  }
  if (*data == 0) {
    QuoPlugin* created = AllocatePlugin();
    if (!created) {
      *result = QUO_MEM_FULL_ERR;
      *data = 0;
      return;
    }
    *data = reinterpret_cast<intptr_t>(created);
    objectCreated = true;
  }
  auto* plugin = reinterpret_cast<QuoPlugin*>(*data);
  if (fr && fr->bigDocumentData) {
    fr->bigDocumentData->PluginUsing32BitCoordinates = 1;
    plugin->bigDocument = true;
  }
  *result = plugin->resultCode;
  if (plugin->Message(selector, record)) {
    delete plugin;
    *data = 0;
  }
}
}  // namespace

// No exception crosses into the host: a refused allocation anywhere becomes the memory error
// (any other exception a parameter error), and the host carries on.
extern "C" QUO_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  int16_t failure = 0;
  try {
    Dispatch(selector, record, data, result);
  } catch (const std::bad_alloc&) {
    failure = QUO_MEM_FULL_ERR;
  } catch (...) {
    failure = QUO_PARAM_ERR;
  }
  if (failure) {
    // The object stays for Finish, which deletes it; this call and the later ones report the error.
    if (selector != QUO_SELECTOR_ABOUT && objectCreated && *data)
      reinterpret_cast<QuoPlugin*>(*data)->resultCode = failure;
    *result = failure;
  }
  SetCurrentBasicSuite(nullptr);
}
