// Language tables: control texts and the two text arrays, from the bundle's string tables.
#include "QuoDialog.h"
#include "QuoText.h"

#include "MacRoman.h"
#include "QuoStringTable.h"

#include <cstring>
#include <filesystem>

namespace {

// Entries are at most 1023 bytes; English tables hold Mac Roman (or UTF-8), the others Latin-1.
std::string toDialogText(const std::string& raw, bool english) {
  std::string t = english ? (ak::looksLikeUtf8(raw) ? ak::utf8ToMacRoman(raw) : raw) : ak::latin1ToMacRoman(raw);
  // The cut is made after conversion, when each character is one byte, so it cannot split a
  // character as it could in UTF-8.
  if (t.size() > 1023) t.resize(1023);
  return t;
}

}  // namespace

// Replaces control texts and the text arrays 24 and 25 with those of one language. A missing
// folder is reported and leaves everything as it was.
void QuoDialog::readLanguageStrings(const char* language, int count1, int length1, int count2, int length2) {
  if (!language) return;
  const bool english = std::strcmp(language, "English") == 0;
  // rsrcFolder has to end with a slash, as none is added here.
  const std::string folder = std::string(rsrcFolder) + "Languages/" + language + ".lproj";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    ErrorOk("Sorry, support folder %s not found.", folder.c_str());
    return;
  }
  auto table = [&](const char* suffix) { return readStringTable(folder + "/" + language + suffix + ".strings"); };
  auto lookup = [&](const std::map<std::string, std::string>& t, const std::string& key, std::string& out) {
    const auto it = t.find(key);
    // An entry whose value equals its key counts as untranslated and is treated like a missing
    // one, so the text already in place stays.
    if (it == t.end() || it->second == key) return false;
    out = toDialogText(it->second, english);
    return true;
  };

  const auto controls = table("Controls");
  std::string text;
  for (int i = 0; i < 256 && i < ctlCount; ++i) {
    // A plain key names the control itself and an "x" key the one 200 higher: "12" sets control 12
    // and "x12" sets control 212.
    if (ctl[i].view && lookup(controls, std::to_string(i), text)) setCtlText(i, text.c_str());
    if (validCtl(i + 200) && lookup(controls, "x" + std::to_string(i), text)) setCtlText(i + 200, text.c_str());
  }

  auto fill = [&](int array, const char* suffix, int count, int length) {
    const auto t = table(suffix);
    allocArray(array, count, length, 1, 1);
    // Clears the array first, so that numbers the table lacks do not keep text from a former
    // language.
    fillArray(array, 0);
    for (int i = 0; i < count; ++i) {
      if (lookup(t, std::to_string(i), text)) putArrayString(array, i, text.c_str());
      if (lookup(t, "x" + std::to_string(i), text)) putArrayString(array, i + 200, text.c_str());
    }
  };
  fill(24, "Text", count1, length1);
  // The second array is left alone when count2 is 0; the first is set up anew on every successful
  // call.
  if (count2 != 0) fill(25, "Text2", count2, length2);
}

void QuoDialog::getLocaleInfo(char* buffer, size_t size) const {
  // Converted because dialog text is held in Mac Roman, as in toDialogText.
  quoCopyText(buffer, size, ak::utf8ToMacRoman(ak::localeDisplayName()));
}
