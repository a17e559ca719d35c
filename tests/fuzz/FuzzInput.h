// Readers that take a path get the fuzzer's bytes through one scratch file per run, named with
// the suffix the reader looks at (".ini" and the rest), in a private folder on tmpfs when there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quo::fuzz {

inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/quo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// Writes the bytes to scratchFolder()/input<suffix> and returns that path.
inline std::string asFile(const uint8_t* data, size_t size, const char* suffix) {
  std::string path = scratchFolder() + "/input" + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  return path;
}

}  // namespace quo::fuzz
