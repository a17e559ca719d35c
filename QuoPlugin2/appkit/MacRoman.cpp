/*
 * Converts text between Mac Roman, Unicode code points, UTF-8 and Latin-1. The string functions
 * work one character at a time through a code point, with kHigh supplying the upper half of Mac
 * Roman in both directions. Malformed input and characters Mac Roman lacks become '?', so the
 * conversions do not fail but may lose text. Nothing is kept between calls.
 */
#include "MacRoman.h"

#include <array>

namespace ak {
namespace {

// Code points of the Mac Roman bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The size of the code point picks the length: 0x2022 falls in the third range and gives E2 80 A2.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: C3 A9 has lead bits 110, so two bytes, and
    // decodes to 0xE9. A stray continuation byte gets 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        // On this return c is already partly filled, so callers must check the length before using
        // it.
        if ((t >> 6) != 2) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    return len;
}

}  // namespace

char32_t macRomanToUnicode(unsigned char b) { return b < 0x80 ? char32_t(b) : char32_t(kHigh[b - 0x80]); }

unsigned char unicodeToMacRoman(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    // A linear search of the upper half: 0xE9 is at index 14 and gives 0x8E.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

std::string macRomanToUtf8(std::string_view macRoman) {
    std::string out;
    // A lower bound only, as bytes from 0x80 up take two or three in UTF-8.
    out.reserve(macRoman.size());
    for (unsigned char b : macRoman) appendUtf8(out, macRomanToUnicode(b));
    return out;
}

std::string utf8ToMacRoman(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t len = decodeUtf8(utf8, i, c);
        if (len == 0) {
            // One '?' for each byte that starts no valid sequence, then decoding resumes at the
            // next byte: FF 61 gives "?a".
            out += '?';
            ++i;
            continue;
        }
        out += char(unicodeToMacRoman(c));
        i += len;
    }
    return out;
}

std::string latin1ToMacRoman(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    // A Latin-1 byte equals its code point, so no decoding is needed.
    for (unsigned char b : latin1) out += char(unicodeToMacRoman(char32_t(b)));
    return out;
}

bool looksLikeUtf8(std::string_view bytes) {
    bool multi = false;
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const size_t len = decodeUtf8(bytes, i, c);
        if (len == 0) return false;
        multi |= len > 1;
        i += len;
    }
    // Plain ASCII and empty input give false, since they hold no multibyte sequence as evidence of
    // UTF-8.
    return multi;
}

}  // namespace ak
