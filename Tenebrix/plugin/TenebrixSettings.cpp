#include "TenebrixSettings.h"

#include <cstdio>
#include <memory>

namespace tenebrix {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

// Reads the next number; on failure keeps `last`, as the format's readers always have.
int readNumber(std::FILE* f, int& last) {
  int v;
  if (std::fscanf(f, "%d", &v) == 1) last = v;
  return last;
}

}  // namespace

bool isSettingsPath(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".ini"; }

bool writeSettingsFile(const std::string& path, const Store& store, int slot, std::string_view ownDefaults) {
  File f = open(path, "w");
  if (!f) return false;
  const bool all = isSettingsPath(path);
  std::fprintf(f.get(), "%s\n%d\n%d\n", kHeader, all ? kSlots : 1, slot);
  for (int s = 0; s < kSlots; ++s) {
    if (!all && s != slot) continue;
    for (int v : store[s]) std::fprintf(f.get(), "%d\n", v);
  }
  std::fprintf(f.get(), "%.*s\n", static_cast<int>(ownDefaults.size()), ownDefaults.data());
  return std::ferror(f.get()) == 0;
}

std::optional<SettingsFile> readSettingsFile(const std::string& path) {
  File f = open(path, "r");
  if (!f) return std::nullopt;
  SettingsFile out;
  char line[kPathMax + 2];
  if (!std::fgets(line, sizeof line, f.get())) return out;  // header, not checked
  int last = 0;
  out.count = readNumber(f.get(), last);
  out.slot = readNumber(f.get(), last);
  const bool all = isSettingsPath(path);
  for (int s = 0; s < (all ? kSlots : 1); ++s)
    for (int& v : out.columns[s]) v = readNumber(f.get(), last);
  if (!all) return out;
  // The path is the whole line after the last number's line.
  int ch;
  while ((ch = std::fgetc(f.get())) != EOF && ch != '\n') {
  }
  if (ch == EOF || !std::fgets(line, sizeof line, f.get())) return out;
  std::string p(line);
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
  const bool cut = std::string_view(line).find('\n') == std::string_view::npos && !std::feof(f.get());
  if (!cut && p.size() < kPathMax) out.ownDefaults = std::move(p);
  return out;
}

bool writeCloakFile(const std::string& path) {
  File f = open(path, "w");
  if (!f) return false;
  std::fprintf(f.get(), "%d\n", 111111);
  return std::ferror(f.get()) == 0;
}

bool writeDialogSizeFile(const std::string& path, int width, int height, int extra1, int extra2) {
  File f = open(path, "w");
  if (!f) return false;
  std::fprintf(f.get(), "%s\n%d\n%d\n%d\n%d\n", kHeader, width, height, extra1, extra2);
  return std::ferror(f.get()) == 0;
}

std::string loggedSettingsName(std::string_view title) {
  const auto cut = title.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? title : title.substr(cut + 1));
}

std::optional<std::string> loggedSettingsPath(std::string_view prefs, std::string_view name) {
  std::string p;
  p.append(prefs).append("logfiles/").append(name).append(".txp");
  if (p.size() >= kPathMax) return std::nullopt;
  return p;
}

}  // namespace tenebrix
