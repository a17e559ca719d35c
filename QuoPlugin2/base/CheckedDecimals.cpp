/*
 * Checks a format string against the number of doubles on hand before printf sees it, so a format
 * with a wrong count or type yields an empty string.
 */
#include "CheckedDecimals.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool formatTakesDoubles(const char* fmt, size_t count) {
  if (!fmt) return false;
  size_t found = 0;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') {
      ++p;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    // strchr also finds the terminator, so a format ending in a bare % needs the first test; a
    // length modifier or a * width is refused here too.
    if (!*p || !std::strchr("feEgG", *p)) return false;
    ++found;
  }
  return found == count;
}

std::string formatDoubles(const char* fmt, const std::vector<double>& values) {
  if (values.size() > 4 || !formatTakesDoubles(fmt, values.size())) return {};
  double v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < values.size(); ++i) v[i] = values[i];
  const int n = std::snprintf(nullptr, 0, fmt, v[0], v[1], v[2], v[3]);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, v[0], v[1], v[2], v[3]);
  out.resize(static_cast<size_t>(n));
  return out;
}
