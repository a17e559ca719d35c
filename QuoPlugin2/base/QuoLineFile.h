// The filters' small text files (settings, presets, logged settings, dialog size, cloak): one value
// a line, numbers in decimal. One writer and one reader for all of them.
//
// Writing: `LineWriter` gathers the lines in memory and `commit` hands them to
// `writeFileAtomically`, which writes an unnamed temporary file in the target's folder (a hidden
// named one where the file system has no unnamed files), checks every write and the close,
// flushes it to disk and renames it over the old file. A failed, full or killed write therefore
// leaves the previous file whole and nothing beside it.
//
// Reading: `LineReader::open` takes the whole file. A file that is missing, empty, or cut (its
// last line has no line feed, as a write stopped half-way leaves it) opens as none: the caller
// treats it as "no settings", the first run, never as a file of zeros. `value` reads the next line
// as a number clamped into the range the caller gives; what it clamped, what was not a number and
// what was missing past the end are kept in `report()` so the caller can tell a whole file from a
// damaged one.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quo {

// Replaces `path` with `contents`, or leaves the old file untouched and returns false.
bool writeFileAtomically(const std::string& path, std::string_view contents);

class LineWriter {
 public:
  LineWriter& text(std::string_view line);  // the line and a line feed
  LineWriter& value(int v);                 // "%d\n"
  const std::string& contents() const { return buf_; }
  bool commit(const std::string& path) const { return writeFileAtomically(path, buf_); }

 private:
  std::string buf_;
};

// The silent-mode file holds this one number; any other content keeps the dialog.
inline constexpr int kCloakOn = 111111;
bool writeCloakFile(const std::string& path);

struct LineReport {
  struct Clamped {
    int index;       // value number, counted from 0 over every `value` call
    long long read;  // as it stood in the file (saturated at the 64-bit limits)
    int applied;
  };
  std::vector<Clamped> clamped;
  std::vector<int> unreadable;  // lines that were no number; the fallback was used
  std::vector<int> missing;     // values asked for past the end; the fallback was used
  bool clean() const { return clamped.empty() && unreadable.empty() && missing.empty(); }
};

class LineReader {
 public:
  static std::optional<LineReader> open(const std::string& path);
  // The same rules over text already in memory.
  static std::optional<LineReader> parse(std::string contents);

  // The next whole line without its line end ("\n" or "\r\n"); none past the end.
  std::optional<std::string> text();
  // The next line as a decimal number (spaces around it allowed) clamped into lo..hi. A line that
  // is no number, or none left, gives `fallback` clamped into lo..hi.
  int value(int lo, int hi, int fallback);
  // As above with the last number read as the fallback (0 before the first), the rule of the
  // filters' settings formats for a file with fewer numbers than expected.
  int value(int lo = INT_MIN, int hi = INT_MAX) { return value(lo, hi, last_); }

  bool atEnd() const { return pos_ >= text_.size(); }
  const LineReport& report() const { return report_; }

 private:
  explicit LineReader(std::string contents) : text_(std::move(contents)) {}
  std::string text_;
  size_t pos_ = 0;
  int index_ = 0;
  int last_ = 0;
  LineReport report_;
};

}  // namespace quo
