/*
 * Scans a format for integer conversions and prints only when their number equals that of the
 * values. The caller's format is tried first, then the fallback under the same scan, and an empty
 * string is the last resort.
 */
#include "CheckedFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

bool formatTakesInts(const char* fmt, int count) {
  if (!fmt) return false;
  int found = 0;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ 0#'", *p)) ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // A precision such as %.3d stops at the dot and is refused.
    if (!*p || !std::strchr("diuxX", *p)) return false;
    ++found;
  }
  return found == count;
}

namespace {

// Formats up to four integers; fmt has been checked to take exactly values.size() of them.
std::string format(const char* fmt, std::initializer_list<int> values) {
  // Unused slots stay 0; printf ignores arguments beyond those the format consumes, so one call
  // serves zero to four values.
  int v[4] = {0, 0, 0, 0};
  int i = 0;
  for (int x : values) v[i++] = x;
  const int n = std::snprintf(nullptr, 0, fmt, v[0], v[1], v[2], v[3]);
  if (n <= 0) return {};
  std::vector<char> out(size_t(n) + 1);
  std::snprintf(out.data(), out.size(), fmt, v[0], v[1], v[2], v[3]);
  return std::string(out.data(), size_t(n));
}

}  // namespace

std::string formatInts(const char* fmt, const char* fallback, std::initializer_list<int> values) {
  const int count = int(values.size());
  if (count > 4) return {};
  if (fmt && *fmt && formatTakesInts(fmt, count)) return format(fmt, values);
  return formatTakesInts(fallback, count) ? format(fallback, values) : std::string();
}
