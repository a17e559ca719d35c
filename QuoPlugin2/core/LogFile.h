// A small text log for diagnostics: whole lines appended to a named file, safe to share
// between threads (each write opens and closes the file under the log's lock).
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

class LogFile : public std::ofstream {
 public:
  LogFile();
  LogFile(const char* name, bool disabled);
  ~LogFile() override;

  void CreateLog(const char* name, bool disabled);
  void InitMutex() {}
  virtual void Write(const char* text, bool newline);
  void WriteV(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Add(bool newline);

  char line[1024] = {};
  bool disabled = false;
  std::string fileName;

 protected:
  std::recursive_mutex lock;
};

class LogFileWithCounter : public LogFile {
 public:
  using LogFile::LogFile;
  void AddNoErr(bool newline);
  void Add(bool newline);

  int64_t counter = 0;
};

class LogFileWithTiming : public LogFile {
 public:
  explicit LogFileWithTiming(const char* name);
  void CreateLog(const char* name);
  void Write(const char* text, bool newline) override;

  uint32_t startTicks = 0;
};

// Ticks of 1/60 s from the monotonic clock.
uint32_t TickCount();
