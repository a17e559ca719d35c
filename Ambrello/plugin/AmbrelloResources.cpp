// The dialog's language tables: control texts, hover help ("Text", array 24) and the labels,
// menu items and messages by number ("Text2", array 25).
#include "AmbrelloPlugin.h"

#include <string>

#include "QuoThreads.h"

namespace {

constexpr int kTextArray = 24, kText2Array = 25;
const char* const kLanguageNames[] = {"English", "German"};

// Label pop-ups and the "Text2" entry that names each.
constexpr struct { int n, entry; } kPopupLabels[] = {
    {0, 40}, {358, 41}, {270, 46}, {76, 42}, {227, 43}, {75, 44}, {1, 45},
    {159, 46}, {322, 47}, {338, 48}, {283, 49}, {378, 50}, {381, 51},
};

}  // namespace

const char* AmbrelloPlugin::langText(int n) const {
  const char* t = getArrayString(kTextArray, n);
  return t ? t : "";
}

const char* AmbrelloPlugin::langText2(int n) const {
  const char* t = getArrayString(kText2Array, n);
  return t ? t : "";
}

void AmbrelloPlugin::applyLanguage() {
  const int lang = getCtlVal(338) == 1 ? 1 : 0;
  readLanguageStrings(kLanguageNames[lang], 415, 512, 175, 80);
  for (const auto& p : kPopupLabels)
    if (*langText2(p.entry)) setComboLabel(p.n, langText2(p.entry));
  // The table's "%d" takes the processor count; the text is never used as a format.
  if (const int cpus = countProcessors(); cpus > 1 && *langText2(170)) {
    std::string t = langText2(170);
    if (const size_t at = t.find("%d"); at != std::string::npos) t.replace(at, 2, std::to_string(cpus));
    setCtlText(329, t.c_str());
  }
  setPresetLanguage(lang);
  // The six page names; Easy Mode's single tab is named when the mode shows it.
  if (validCtl(310) && ctl[310].maxVal == 5 && *langText2(1)) setCtlText(310, langText2(1));
}

std::string AmbrelloPlugin::langMessage(int n, const std::string& arg, const std::string& fallback) const {
  std::string t = n >= 400 ? langText(n) : langText2(n);
  if (t.empty()) return fallback;
  // The table's "%s" takes the argument; the text is never used as a format.
  if (const size_t at = t.find("%s"); at != std::string::npos) t.replace(at, 2, arg);
  return t;
}
