#pragma once
// Mac Roman, the dialog's 8-bit text encoding, against Unicode and ISO Latin-1.

#include <string>
#include <string_view>

namespace ak {

// Unicode code point of one Mac Roman byte.
char32_t macRomanToUnicode(unsigned char b);
// Mac Roman byte of a code point, or '?' where Mac Roman has none.
unsigned char unicodeToMacRoman(char32_t c);

std::string macRomanToUtf8(std::string_view macRoman);
// Invalid UTF-8 bytes and characters Mac Roman lacks become '?'.
std::string utf8ToMacRoman(std::string_view utf8);
std::string latin1ToMacRoman(std::string_view latin1);
// True when the bytes are well-formed UTF-8 and hold at least one multi-byte sequence.
bool looksLikeUtf8(std::string_view bytes);

}  // namespace ak
