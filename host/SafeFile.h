// Files as filterhost meets them: inputs read only when they are regular files of a bounded
// size, outputs written through an unnamed temporary file that appears at its path only when
// whole, and a cancel flag the signal handlers raise.
#pragma once

#include "HostImage.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quo::host {

// Raised by SIGINT and SIGTERM; long writes stop at their next piece when it is set.
std::atomic<bool>& cancelRequested();

// Reads the whole of path into bytes when it is a regular file of at most maxBytes. what
// names the file in messages ("image", "mask", "actions file").
bool readRegularFile(const std::string& path, std::string_view what, int64_t maxBytes, Bytes& bytes,
                     std::string& error);

// Writes bytes to path: an unnamed file in path's folder, every write and the close checked,
// linked into place only when complete, replacing a previous file in one step. Nothing is
// left at path or beside it when it fails, is cancelled or the process is killed.
// cancelled is set when the cancel flag stopped the write.
bool writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size, std::string& error,
                         bool* cancelled = nullptr);
// The same with the file's bytes given in pieces, one after another.
using FilePieces = std::vector<std::pair<const uint8_t*, size_t>>;
bool writeFileAtomically(const std::string& path, const FilePieces& pieces, std::string& error,
                         bool* cancelled = nullptr);

// Folders as they stand now, to be put back as they were: files and folders made since are
// removed, files changed or removed since get their old bytes back. For a plug-in's small
// settings folders; a file over 16 MB is left as it is.
class FolderSnapshot {
 public:
  explicit FolderSnapshot(const std::vector<std::filesystem::path>& folders);
  void restore() const;

 private:
  struct Folder {
    std::filesystem::path path;
    std::filesystem::path topMissing;  // the outermost folder of path that did not exist; empty when path existed
    std::map<std::filesystem::path, Bytes> files;
    std::set<std::filesystem::path> dirs;
  };
  std::vector<Folder> folders_;
};

// Fails when path's folder does not exist or cannot be written, before any work is done.
bool checkWritableFolder(const std::string& path, std::string_view what, std::string& error);

}  // namespace quo::host
