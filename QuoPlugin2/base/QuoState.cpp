/*
 * Turns host selectors into virtual calls and supplies the base behaviour for a filter without a
 * dialog layer. Message boxes format their text, take buttons and style from a table and end in
 * the virtual AlertBox, which a derived layer can replace; here it prints and answers at once. The
 * clock and the modifier source are free functions, the latter behind a replaceable function
 * pointer.
 */
#include "QuoState.h"

#include "QuoSuites.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

Plugin::~Plugin() { ReleaseSuites(); }

void Plugin::ReleaseSuites() { PIUSuitesRelease(); }

// The record is stored first because the handlers take no arguments. Returns true only for the
// about and finish selectors; about runs no handler here.
bool FilterPlugin::Message(short selector, void* record) {
  filterRecord = static_cast<FilterRecord*>(record);
  switch (selector) {
    case QUO_SELECTOR_PARAMETERS: Parameters(); break;
    case QUO_SELECTOR_PREPARE: Prepare(); break;
    case QUO_SELECTOR_START: Start(); break;
    case QUO_SELECTOR_CONTINUE: Continue(); break;
    case QUO_SELECTOR_FINISH: Finish(); break;
    default: break;
  }
  return selector == QUO_SELECTOR_ABOUT || selector == QUO_SELECTOR_FINISH;
}

namespace {
uint32_t NoModifiers() { return 0; }
QuoModifierSource modifierSource = NoModifiers;
}  // namespace

// Ticks of a microsecond: counts that stay exact in a double for centuries of uptime, and a
// factor that is not 1, so that a caller who forgets it is found by the tests.
uint64_t QuoAbsoluteTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 5,000,000 ns give 2,005,000 ticks; times the factor of 1000 that is 2,005,000,000 ns.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
double QuoTimebaseFactor() { return 1000.0; }

// A null source restores the default, so the pointer can be called without a test.
void SetQuoModifierSource(QuoModifierSource source) { modifierSource = source ? source : NoModifiers; }
uint32_t QuoCurrentModifiers() { return modifierSource(); }

// scriptPresent takes its size from scriptVal, which must therefore stay declared before it; a
// scriptCtls of 500 is cut to 400.
QuoState::QuoState(const QuoConfig& c)
    : config(c),
      scriptVal(size_t(c.scriptParams ? std::clamp(c.scriptCtls, 0, kQuoMaxCtls) : 0)),
      scriptPresent(scriptVal.size()) {}

int QuoState::DoUI() {
  ErrorOk("This filter needs its dialog, which this build cannot show.");
  return -1;
}

int QuoState::AlertBox(const char* message, const char* title, const char* first, const char* second,
                       int style, int encoding) {
  std::fprintf(stderr, "%s: %s\n", title && *title ? title : config.pluginName, message ? message : "");
  return unattendedAnswer(second);
}

namespace {
enum Box { kInfo, kErrorOk, kError, kYesNo };

int ShowBox(QuoState& s, Box box, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  // Indexed by Box, so the rows must keep the order of the enum.
  static constexpr struct {
    const char* first;
    const char* second;
    int style;
  } kBoxes[] = {
      {"OK", nullptr, ALERTSTYLE_INFO},
      {"OK", nullptr, ALERTSTYLE_CRITICAL},
      {"Retry", "Cancel", ALERTSTYLE_CRITICAL},
      {"Yes", "No", ALERTSTYLE_WARNING},
  };
  const auto& b = kBoxes[box];
  return s.AlertBox(text, s.ctx.strings2[2], b.first, b.second, b.style, s.textEncoding);
}
}  // namespace

#define QUO_BOX(name, kind)                       \
  int QuoState::name(const char* format, ...) {   \
    va_list args;                                 \
    va_start(args, format);                       \
    int r = ShowBox(*this, kind, format, args);   \
    va_end(args);                                 \
    return r;                                     \
  }
QUO_BOX(Info, kInfo)
QUO_BOX(ErrorOk, kErrorOk)
QUO_BOX(Error, kError)
QUO_BOX(YesNo, kYesNo)
#undef QUO_BOX
