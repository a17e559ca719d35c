/*
 * Appends diagnostic text to a named file that is open only during a write. CreateLog empties the
 * file, Write adds text under a recursive lock, and Add sends the text waiting in the line buffer
 * and then clears it. Derived logs count their lines or put the elapsed ticks before them; WriteV
 * reaches the timing prefix because Write is virtual.
 */
#include "LogFile.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The divisor is rounded up so the fraction stays within 0 to 59: 2 s and 999999999 ns give 120
  // + 59 = 179.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 60 + ts.tv_nsec / 16666667);
}

LogFile::LogFile() = default;

LogFile::LogFile(const char* name, bool disabled) { CreateLog(name, disabled); }

LogFile::~LogFile() {
  if (is_open()) close();
}

void LogFile::CreateLog(const char* name, bool disabledFlag) {
  disabled = disabledFlag;
  if (disabled) return;
  fileName = name ? name : "";
  open(fileName, std::ios::out | std::ios::trunc);
  if (is_open()) close();
  else setstate(std::ios::failbit);
}

void LogFile::Write(const char* text, bool newline) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  clear();
  open(fileName, std::ios::out | std::ios::app);
  if (!is_open()) return;
  *this << (text && *text ? text : "Null string");
  if (newline) *this << '\n';
  close();
}

void LogFile::WriteV(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Write(text, true);
}

// False means there was nothing to write; a disabled log reports true and keeps its line.
bool LogFile::Add(bool newline) {
  if (disabled) return true;
  if (!line[0]) return false;
  Write(line, newline);
  line[0] = 0;
  return true;
}

void LogFileWithCounter::AddNoErr(bool newline) {
  if (disabled || !line[0]) return;
  Write(line, newline);
  line[0] = 0;
}

// A disabled log still counts the call, while an enabled one counts only a line that has text.
void LogFileWithCounter::Add(bool newline) {
  if (!disabled && !line[0]) return;
  if (!disabled) {
    Write(line, newline);
    line[0] = 0;
  }
  ++counter;
}

namespace {
// The current line of a timing log has its time prefix already.
bool linePrefixed = false;
}  // namespace

LogFileWithTiming::LogFileWithTiming(const char* name) {
  startTicks = TickCount();
  LogFile::CreateLog(name, false);
}

void LogFileWithTiming::CreateLog(const char* name) {
  startTicks = TickCount();
  LogFile::CreateLog(name, false);
}

void LogFileWithTiming::Write(const char* text, bool newline) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // One prefix a line, also when the line is ended by a later call.
  if (!linePrefixed) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%6d %s,", static_cast<int>(TickCount() - startTicks), "ticks");
    LogFile::Write(prefix, false);
    linePrefixed = true;
  }
  LogFile::Write(text, newline);
  if (newline) linePrefixed = false;
}
