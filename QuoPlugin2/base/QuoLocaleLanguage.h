// The language a first run speaks, from the locale's description.
#pragma once

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

// The index of the first of names that the locale's text contains, in any case; -1 when none.
inline int quoLanguageOfLocale(const char* locale, std::initializer_list<const char*> names) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string text = lower(locale ? locale : "");
  int i = 0;
  for (const char* name : names) {
    if (text.find(lower(name)) != std::string::npos) return i;
    ++i;
  }
  return -1;
}
