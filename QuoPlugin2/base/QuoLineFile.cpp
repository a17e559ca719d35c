/*
 * Writes and reads line-based text files. Output is gathered in one buffer and put in place in a
 * single step, while input is loaded whole, accepted only when it ends in a line feed, then
 * consumed from a moving position. Reading a number goes through the same line step as reading
 * text, so the two can be mixed, but only number reads advance the index used in the report.
 */
#include "QuoLineFile.h"

#include "QuoAtomicFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quo {
namespace {

// write may take only part of the data, so the rest is offered again until none is left; an
// interrupted call is repeated.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

long long parseNumber(std::string_view s, bool& ok) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars accepts a minus but no plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  ok = !s.empty() && end == s.data() + s.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
  // On overflow from_chars leaves v unchanged, so the sign picks the limit; the line still counts
  // as a number.
  if (ec == std::errc::result_out_of_range) v = s.front() == '-' ? LLONG_MIN : LLONG_MAX;
  return v;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view contents) {
  if (path.empty()) return false;
  AtomicFile file;
  // commit runs only once the whole contents have been written.
  return file.open(path) && writeAll(file.fd(), contents) && file.commit();
}

LineWriter& LineWriter::text(std::string_view line) {
  buf_.append(line).push_back('\n');
  return *this;
}

LineWriter& LineWriter::value(int v) {
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  buf_.append(digits, r.ptr).push_back('\n');
  return *this;
}

bool writeCloakFile(const std::string& path) { return LineWriter().value(kCloakOn).commit(path); }

std::optional<LineReader> LineReader::open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return parse(std::move(s).str());
}

std::optional<LineReader> LineReader::parse(std::string contents) {
  if (contents.empty() || contents.back() != '\n') return std::nullopt;
  return LineReader(std::move(contents));
}

std::optional<std::string> LineReader::text() {
  if (atEnd()) return std::nullopt;
  const size_t end = text_.find('\n', pos_);  // present: the file ends with a line feed
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int LineReader::value(int lo, int hi, int fallback) {
  const int index = index_++;
  const auto line = text();
  long long v = fallback;
  bool read = false;
  if (!line) {
    report_.missing.push_back(index);
  } else {
    bool ok = false;
    const long long got = parseNumber(*line, ok);
    if (ok) {
      v = got;
      read = true;
      // Kept before the caller's range applies: 300 read with 0..255 returns 255, yet a following
      // value that falls back on the last number starts from 300.
      last_ = static_cast<int>(std::clamp<long long>(got, INT_MIN, INT_MAX));
    } else {
      report_.unreadable.push_back(index);
    }
  }
  const int applied = static_cast<int>(std::clamp<long long>(v, lo, hi));
  // A fallback moved into range is not reported as clamped.
  if (read && applied != v) report_.clamped.push_back({index, v, applied});
  return applied;
}

}  // namespace quo
