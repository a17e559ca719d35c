/*
 * Caches one host suite, fetched lazily through the current basic suite and kept until release.
 */
#include "QuoSuites.h"

namespace {
QuoBasicSuite* gBasic = nullptr;
const QuoUIHooksSuite* gUIHooks = nullptr;
// Release must go through the basic suite that did the acquiring, since gBasic may have been
// replaced meanwhile.
QuoBasicSuite* gUIHooksFrom = nullptr;
}  // namespace

void SetCurrentBasicSuite(QuoBasicSuite* basic) { gBasic = basic; }
QuoBasicSuite* CurrentBasicSuite() { return gBasic; }

const QuoUIHooksSuite* UIHooksSuite() {
  // A failed acquire leaves the cache empty, so the next call tries again.
  if (!gUIHooks && gBasic && gBasic->AcquireSuite) {
    const void* suite = nullptr;
    if (gBasic->AcquireSuite(QUO_UIHOOKS_SUITE_NAME, QUO_UIHOOKS_SUITE_VERSION, &suite) == 0 && suite) {
      gUIHooks = static_cast<const QuoUIHooksSuite*>(suite);
      gUIHooksFrom = gBasic;
    }
  }
  return gUIHooks;
}

void PIUSuitesRelease() {
  if (gUIHooks && gUIHooksFrom && gUIHooksFrom->ReleaseSuite)
    gUIHooksFrom->ReleaseSuite(QUO_UIHOOKS_SUITE_NAME, QUO_UIHOOKS_SUITE_VERSION);
  gUIHooks = nullptr;
  gUIHooksFrom = nullptr;
}
