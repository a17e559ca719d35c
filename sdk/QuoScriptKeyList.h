/* The list of a bundle's scripted keys, Contents/Resources/ScriptKeys.txt: one control a line,
 * tab-separated, "key kind min max default name items" (items: a pop-up's entries joined by
 * '|', "--" for a separator). Written at build time from a filter's control table, read by
 * the host to print it and to check replayed values. A list with no lines says the filter has
 * no script parameters. */
#pragma once

#ifdef __cplusplus
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quo {

inline constexpr const char* kScriptKeysFile = "ScriptKeys.txt";

struct ScriptKey {
  std::string key;   // four characters, "0070"
  std::string kind;  // slider, popup, checkbox, color, ...
  int32_t min = 0, max = 0, init = 0;
  std::string name;
  std::string items;  // pop-ups only
};

inline std::string scriptKeyForControl(int n) {
  char key[8];
  std::snprintf(key, sizeof key, "%04d", n);
  return key;
}

inline std::string formatScriptKeys(const std::vector<ScriptKey>& keys) {
  std::string out = "# key\tkind\tmin\tmax\tdefault\tname\titems\n";
  for (const ScriptKey& k : keys)
    out += k.key + '\t' + k.kind + '\t' + std::to_string(k.min) + '\t' + std::to_string(k.max) + '\t' +
           std::to_string(k.init) + '\t' + k.name + '\t' + k.items + '\n';
  return out;
}

// A whole field as a decimal int32: nothing for an empty field, trailing characters ("12x") or
// a number out of range.
inline std::optional<int32_t> parseScriptKeyNumber(const std::string& field) {
  int32_t v = 0;
  const char* end = field.data() + field.size();
  const auto r = std::from_chars(field.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

// Nothing when a line is malformed or its range is empty (min above max).
inline std::optional<std::vector<ScriptKey>> parseScriptKeys(const std::string& text) {
  std::vector<ScriptKey> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    if (f.size() != 7 || f[0].size() != 4) return std::nullopt;
    ScriptKey k;
    k.key = f[0];
    k.kind = f[1];
    const auto lo = parseScriptKeyNumber(f[2]), hi = parseScriptKeyNumber(f[3]), init = parseScriptKeyNumber(f[4]);
    if (!lo || !hi || !init || *lo > *hi) return std::nullopt;
    k.min = *lo;
    k.max = *hi;
    k.init = *init;
    k.name = f[5];
    k.items = f[6];
    keys.push_back(std::move(k));
  }
  return keys;
}

}  // namespace quo
#endif
