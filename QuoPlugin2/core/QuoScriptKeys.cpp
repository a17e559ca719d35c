/*
 * Turns control indices and text slots into four-character descriptor keys and back, and integer
 * lists into comma-ended texts and back. The two text-key functions share the tables below and
 * must stay inverse. The text functions work in the caller's buffers, and nothing here keeps
 * state.
 */
#include "QuoScriptKeys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int digit(DescriptorKeyID key, int shift) {
  const int c = int((key >> shift) & 0xFF);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}
constexpr int kSlotBase[4] = {0, 7, 16, 25};
constexpr int kSlotsOfTen[4] = {7, 9, 9, 1};
}  // namespace

DescriptorKeyID ScriptControlKey(int n) {
  // Digits above the fourth are lost: 12345 gives the key of 2345.
  return QUO_FOURCC('0' + n / 1000 % 10, '0' + n / 100 % 10, '0' + n / 10 % 10, '0' + n % 10);
}

int ScriptControlOfKey(DescriptorKeyID key, int count) {
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int d = digit(key, shift);
    if (d < 0) return -1;
    n = n * 10 + d;
  }
  return n < count ? n : -1;
}

int ScriptTextSlotOfKey(DescriptorKeyID key) {
  if (((key >> 24) & 0xFF) != 't' || digit(key, 16) != 0) return -1;
  const int d = digit(key, 8), u = digit(key, 0);
  if (d < 0 || d > 3 || u < 0 || u >= kSlotsOfTen[d]) return -1;
  return kSlotBase[d] + u;
}

DescriptorKeyID ScriptTextKey(int slot) {
  // Slot 15 lies below bases 25 and 16, stops at 7 and gives u = 8, hence "t018".
  int d = 3;
  while (d > 0 && slot < kSlotBase[d]) --d;
  const int u = slot - kSlotBase[d];
  return QUO_FOURCC('t', '0', '0' + d, '0' + u);
}

int ScriptTextToInts(const char* text, int* out, int capacity, bool* cut) {
  if (cut) *cut = false;
  int count = 0;
  const char* p = text ? text : "";
  while (*p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    if (count == capacity) {
      if (cut) *cut = true;
      break;
    }
    out[count++] = int(v);
    p = *end == ',' ? end + 1 : end;
  }
  return count;
}

bool ScriptTextBound(char* slot) {
  if (std::memchr(slot, 0, size_t(kScriptTextBytes))) return false;
  // The search starts at 254 because the zero goes one byte after the comma; with no comma it ends
  // at -1 and the slot becomes empty.
  int end = kScriptTextBytes - 2;
  while (end >= 0 && slot[end] != ',') --end;
  slot[end + 1] = 0;
  return true;
}

int ScriptIntsToText(const int* values, int count, char* slot) {
  size_t used = 0;
  slot[0] = 0;
  int written = 0;
  for (; written < count; ++written) {
    char item[16];
    const int len = std::snprintf(item, sizeof item, "%d,", values[written]);
    // Equality also stops, since the terminating zero copied with each item needs a byte.
    if (used + size_t(len) >= size_t(kScriptTextBytes)) break;
    std::memcpy(slot + used, item, size_t(len) + 1);
    used += size_t(len);
  }
  return written;
}
