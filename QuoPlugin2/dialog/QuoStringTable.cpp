/*
 * Turns string table text into a map from key to value. readStringTable loads the whole file and
 * hands it to parseStringTable, which works line by line: skipBlanks and quoted share one index
 * that moves forward through key, equals sign and value.
 */
#include "QuoStringTable.h"

#include <fstream>
#include <sstream>

namespace {

// Reads one quoted string starting at text[i] == '"'; false when it is not closed.
bool quoted(const std::string& text, size_t& i, std::string& out) {
  out.clear();
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\n') return false;
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      // An escaped character other than n or t stands for itself, so \" adds a quote without
      // closing the string.
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      continue;
    }
    out += c;
  }
  return false;
}

void skipBlanks(const std::string& text, size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
}

}  // namespace

std::map<std::string, std::string> parseStringTable(const std::string& text) {
  std::map<std::string, std::string> table;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eol = text.find('\n', i);
    const size_t next = eol == std::string::npos ? text.size() : eol + 1;
    skipBlanks(text, i);
    std::string key, value;
    if (i < text.size() && text[i] == '"' && quoted(text, i, key)) {
      skipBlanks(text, i);
      if (i < text.size() && text[i] == '=') {
        ++i;
        skipBlanks(text, i);
        // A repeated key keeps its last value, and whatever follows the closing quote is not
        // looked at.
        if (i < text.size() && text[i] == '"' && quoted(text, i, value)) table[key] = value;
      }
    }
    // The line end was found before parsing, so a malformed line cannot shift the ones after it.
    i = next;
  }
  return table;
}

std::map<std::string, std::string> readStringTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return parseStringTable(s.str());
}
