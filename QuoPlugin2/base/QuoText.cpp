/*
 * Edits and converts C strings, mostly in buffers owned by the caller, for titles, paths, list
 * items and numbers. Helpers that take a size differ on overflow: the bool-returning ones refuse
 * the whole operation, while many others cut the text to fit. Two helpers return a per-thread
 * static buffer instead, and several edit their argument in place.
 */
#include "QuoText.h"

#include <cstdio>
#include <cstring>

std::string quoTitleName(std::string_view title) {
  const size_t cut = title.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? title : title.substr(cut + 1));
}

// A text that does not fit leaves out empty, not cut.
bool quoCopy(char* out, size_t outSize, const char* in) {
  size_t n = std::strlen(in);
  if (outSize == 0) return false;
  if (n >= outSize) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, in, n + 1);
  return true;
}

// On failure out keeps its old text; without a terminator inside outSize, have equals outSize and
// the append is refused.
bool quoAppend(char* out, size_t outSize, const char* in) {
  size_t have = strnlen(out, outSize);
  size_t n = std::strlen(in);
  if (have + n >= outSize) return false;
  std::memcpy(out + have, in, n + 1);
  return true;
}

bool quoJoin(char* out, size_t outSize, const char* a, const char* b, const char* c) {
  // Measured before any move, because placing c can overwrite the terminator of an a that is out
  // itself.
  size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  if (outSize == 0) return false;
  if (la + lb + lc >= outSize) {
    out[0] = 0;
    return false;
  }
  // The parts may alias out (a path extended in place), so move them back to front.
  std::memmove(out + la + lb, c, lc + 1);
  std::memmove(out + la, b, lb);
  std::memmove(out, a, la);
  return true;
}

// Cuts the text to size - 1 bytes and adds the terminator, which a string_view need not have.
void quoCopyText(char* out, size_t size, std::string_view text) {
  if (!out || size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The length byte limits the text to 255, so p needs up to 256 bytes.
unsigned char* c2pstr2(const char* c, unsigned char* p) {
  if (!p) return nullptr;
  size_t n = c ? std::strlen(c) : 0;
  if (n > 255) n = 255;
  p[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(p + 1, c, n);
  return p;
}

char* p2cstr2(const unsigned char* p, char* c) {
  if (!p) return nullptr;
  size_t n = p[0];
  // memmove allows c and p to be the same buffer; the length was read before it is overwritten.
  std::memmove(c, p + 1, n);
  c[n] = 0;
  return c;
}

int MyFindLast(const char* s, char ch) {
  const char* hit = std::strrchr(s, ch);
  // strrchr finds the terminator for a zero ch, which counts as not found here.
  return hit && ch ? static_cast<int>(hit - s) : -1;
}

void RemoveEOL(char* s) {
  size_t n = std::strlen(s);
  // At most two characters go, enough for "\r\n"; of three line feeds one stays.
  for (int i = 0; i < 2 && n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r'); ++i) s[--n] = 0;
}

// The buffer must hold sign, digits and terminator: 34 bytes for INT_MIN in base 2.
char* itoa(int value, char* buffer, int base) {
  if (base < 2 || base > 36) base = 10;
  char digits[40];
  int n = 0;
  // Work in 64 bits so INT_MIN has a positive magnitude.
  int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  // Runs at least once, so 0 gives "0"; digits come out lowest first and are reversed below.
  do {
    int d = static_cast<int>(v % base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  } while (v);
  char* o = buffer;
  if (negative) *o++ = '-';
  while (n) *o++ = digits[--n];
  *o = 0;
  return buffer;
}

// Joins lines broken singly but keeps runs of line feeds: "a\nb\n\nc" becomes "a b\n\nc".
void ReplaceOneCRs(char* out, const char* in, size_t outSize) {
  if (!outSize) return;
  size_t o = 0;
  size_t len = std::strlen(in);
  if (len > 32767) len = 32767;
  for (size_t i = 0; i < len && o + 1 < outSize; ++i) {
    char ch = in[i];
    if (ch == '\n') {
      bool before = i > 0 && in[i - 1] == '\n';
      bool after = i + 1 < len && in[i + 1] == '\n';
      if (!before && !after) {
        // The space that follows already separates the words, so "a\n b" gives "a b".
        if (i + 1 < len && in[i + 1] == ' ') continue;
        ch = ' ';
      }
    }
    out[o++] = ch;
  }
  out[o] = 0;
}

void ReplaceBSlashes(char* out, const char* in, size_t outSize) {
  if (!outSize) return;
  size_t o = 0;
  for (; *in && o + 1 < outSize; ++in) out[o++] = *in == '\\' ? '\n' : *in;
  out[o] = 0;
}

// The result lasts until the next call on the same thread and holds at most 511 characters.
const char* stripEllipsis(const char* s) {
  static thread_local char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s", s);
  size_t n = std::strlen(buffer);
  if (n >= 3 && std::strcmp(buffer + n - 3, "...") == 0) buffer[n - 3] = 0;
  return buffer;
}

const char* appendEllipsis(const char* s) {
  static thread_local char buffer[512];
  // 508 characters, three dots and the terminator fill the 512 bytes exactly.
  std::snprintf(buffer, sizeof buffer, "%.508s...", s);
  return buffer;
}

// Items count from 0: in "a|b|c" item 1 is "b", while item 5, past the end, gives the whole list.
void GetDelimitedStringItem(const char* list, int i, char delimiter, char* out, size_t outSize) {
  if (!outSize) return;
  out[0] = 0;
  if (!list || !*list) return;
  const char* start = list;
  for (int k = 0; k < i; ++k) {
    const char* next = std::strchr(start, delimiter);
    if (!next) {
      std::snprintf(out, outSize, "%s", list);
      return;
    }
    start = next + 1;
  }
  const char* end = std::strchr(start, delimiter);
  size_t n = end ? static_cast<size_t>(end - start) : std::strlen(start);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, start, n);
  out[n] = 0;
}

void stripEndSpaces(char* s) {
  size_t n = std::strlen(s);
  size_t k = n;
  while (k > 0 && s[k - 1] == ' ') --k;
  // A string of spaces only is left as it is.
  if (k > 0) s[k] = 0;
}

void keepFirstWord(char* s) {
  if (char* sp = std::strchr(s, ' ')) *sp = 0;
}

void toLowerCase(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

int retrieveFilename(const char* path, char* out, size_t outSize) {
  const char* slash = std::strrchr(path, '/');
  std::snprintf(out, outSize, "%s", slash ? slash + 1 : path);
  return 1;
}

// Keeps the final slash: "/a/b.txt" gives "/a/". When it returns 0, out is untouched.
int retrieveFolder(const char* path, char* out, size_t outSize) {
  const char* slash = std::strrchr(path, '/');
  if (!*path || !slash) return 0;
  size_t n = static_cast<size_t>(slash - path) + 1;
  if (n >= outSize) return 0;
  std::memcpy(out, path, n);
  out[n] = 0;
  return 1;
}

char* retrieveFilenameNoExt(const char* path, char* out, size_t outSize) {
  // The folder goes first, so that a dot in a folder's name is no extension.
  retrieveFilename(path, out, outSize);
  // Only the last extension goes: "a.b.txt" becomes "a.b".
  if (char* dot = std::strrchr(out, '.')) *dot = 0;
  return out;
}

static constexpr const char* kBadFilenameChars = "\\/:*?\"<>|";

bool isValidFilename(const char* s) {
  return s && std::strpbrk(s, kBadFilenameChars) == nullptr;
}

int convertToFilename(char* s) {
  if (!s) return 0;
  char* o = s;
  // The write position never passes the read position, so compacting in place is possible.
  for (const char* i = s; *i; ++i)
    if (!std::strchr(kBadFilenameChars, *i)) *o++ = *i;
  *o = 0;
  return 1;
}

// Negative numbers are shown as 0.
void CommaSeparateNumber(char* out, int64_t n, size_t outSize) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n < 0 ? 0 : n));
  size_t len = std::strlen(digits);
  char grouped[48];
  size_t o = 0;
  for (size_t i = 0; i < len; ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them at i = 1
    // and i = 4, giving 1,234,567.
    if (i > 0 && (len - i) % 3 == 0) grouped[o++] = ',';
    grouped[o++] = digits[i];
  }
  grouped[o] = 0;
  std::snprintf(out, outSize, "%s", grouped);
}
