#pragma once
// printf-style formatting of decimals with formats that come from language tables: a format is
// used only when its conversions are exactly the numbers given, each a floating-point one, else
// the text is empty. A table's "%s" or "%d" where a decimal is given never reaches printf.
#include <string>
#include <vector>

// Whether fmt has exactly count conversions, each %f, %e or %g (with flags, width and
// precision), besides literal "%%".
bool formatTakesDoubles(const char* fmt, size_t count);

// fmt with up to four values; empty when fmt does not take exactly these values.
std::string formatDoubles(const char* fmt, const std::vector<double>& values);
