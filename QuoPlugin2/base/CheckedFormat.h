#pragma once
// printf-style formatting of integers with formats that come from language tables: a format is
// used only when its conversions are exactly the integers given, else the fallback is (an empty
// text when neither takes them). A table's "%s" where a count is given never reaches printf.
#include <initializer_list>
#include <string>

// Whether fmt has exactly count conversions, each an integer one (%d, %i, %u, %x with flags and a
// width), besides literal "%%".
bool formatTakesInts(const char* fmt, int count);

std::string formatInts(const char* fmt, const char* fallback, std::initializer_list<int> values);
