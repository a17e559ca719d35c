/*
 * Reads and writes whole files for the host and keeps copies of folder contents to restore from.
 * Reads fill one buffer from several threads; writes go through AtomicFile and become visible at
 * commit. The flag behind cancelRequested is shared by the whole process: writing looks at it
 * between pieces, reading does not. FolderSnapshot is built on the same read and write functions.
 */
#include "SafeFile.h"

#include "Parallel.h"
#include "QuoAtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quo::host {
namespace {

constexpr size_t kPiece = size_t(8) << 20;  // cancel is looked at between pieces

// A bare file name has no parent path and means the current folder.
std::string folderOf(const std::string& path) {
  fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Must be called before anything else can change errno.
std::string why() { return std::strerror(errno); }

bool writeAll(int fd, const uint8_t* bytes, size_t size, std::string& error, bool* cancelled) {
  size_t done = 0;
  while (done < size) {
    // Looked at before each piece: 20 MiB goes out as 8, 8 and 4 MiB, with three chances to stop.
    if (cancelRequested()) {
      if (cancelled) *cancelled = true;
      error = "cancelled";
      return false;
    }
    const ssize_t n = ::write(fd, bytes + done, std::min(kPiece, size - done));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as an error, since trying again without progress could loop forever. A short
    // write is no error: the loop goes on from done.
    if (n <= 0) {
      error = n < 0 ? why() : "nothing written";
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::atomic<bool>& cancelRequested() {
  // Created on first use, so it is ready even for code that runs during static initialisation.
  static std::atomic<bool> flag{false};
  return flag;
}

bool readRegularFile(const std::string& path, std::string_view what, int64_t maxBytes,
                     Bytes& bytes, std::string& error) {
  const std::string name = std::string(what) + " " + path;
  struct stat st {};
  // Checked before opening, because merely opening a device or FIFO can have effects.
  if (::stat(path.c_str(), &st) != 0) {
    error = errno == ENOENT ? name + ": no such file" : name + ": " + why();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = name + " is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = name + " is not a regular file";
    return false;
  }
  // Non-blocking, so that a file swapped for a FIFO after the check cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + name + ": " + why();
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asks the open descriptor, as the path may name another file by now. The size below also comes
  // from this call.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = name + " is not a regular file";
    return false;
  }
  if (st.st_size > maxBytes) {
    error = name + " is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
            " bytes allowed";
    return false;
  }
  try {
    bytes.clear();
    bytes.resize(size_t(st.st_size));  // left unset: the reads fill it
    adviseLargePages(bytes.data(), size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read " + name + " (" + std::to_string(st.st_size) + " bytes)";
    return false;
  }
  // Pieces of the file read on every processor: the pages of a large buffer are first touched
  // by several threads at once.
  constexpr int64_t kPiece = int64_t(4) << 20;
  // Rounded up: 10 MiB gives three pieces, the last of 2 MiB. An empty file gives none, and the
  // result is an empty buffer and true.
  const int64_t size = int64_t(bytes.size()), pieces = (size + kPiece - 1) / kPiece;
  // The lowest offset at which a read fell short; it starts at size, meaning that everything
  // arrived.
  std::atomic<int64_t> shortAt{size};
  std::atomic<int> readErrno{0};
  parallelRows(pieces, kPiece, [&](int64_t first, int64_t last) {
    for (int64_t p = first; p < last; ++p) {
      int64_t at = p * kPiece;
      const int64_t end = std::min(size, at + kPiece);
      while (at < end) {
        // pread takes its own offset, so the threads can share the descriptor without moving a
        // common file position.
        const ssize_t n = ::pread(fd, bytes.data() + at, size_t(end - at), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readErrno = errno;
        if (n <= 0) {  // an error, or the file shrank while being read
          int64_t seen = shortAt.load();
          // An atomic minimum: a failed exchange reloads seen, and the loop ends once a lower
          // offset is stored. If 10 MiB shrink to 6, pieces stop at 6 and 8 MiB, and 6 must win
          // whichever comes last.
          while (at < seen && !shortAt.compare_exchange_weak(seen, at)) {
          }
          break;
        }
        at += n;
      }
    }
  });
  if (readErrno) {
    error = "cannot read " + name + ": " + std::strerror(readErrno);
    return false;
  }
  // A file that shrank is returned up to the first gap, so no unset bytes reach the caller; its
  // decoder then judges the shorter data.
  bytes.resize(size_t(shortAt.load()));
  return true;
}

bool checkWritableFolder(const std::string& path, std::string_view what, std::string& error) {
  const std::string dir = folderOf(path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "cannot write the " + std::string(what) + " " + path + ": its folder " + dir + " does not exist";
    return false;
  }
  // Creating a file in a folder takes both write and search permission. The answer holds for this
  // moment, and the write itself can still fail.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write the " + std::string(what) + " " + path + ": " + why();
    return false;
  }
  // A path that does not exist yet is fine; only an existing directory is refused.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "the " + std::string(what) + " " + path + " is a directory";
    return false;
  }
  return true;
}

bool writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size, std::string& error,
                         bool* cancelled) {
  return writeFileAtomically(path, FilePieces{{bytes, size}}, error, cancelled);
}

bool writeFileAtomically(const std::string& path, const FilePieces& pieces, std::string& error, bool* cancelled) {
  if (cancelled) *cancelled = false;
  auto fail = [&](const std::string& what) {
    error = "cannot write " + path + ": " + what;
    return false;
  };
  // An unnamed file has no name to leave behind, whatever ends the process.
  AtomicFile file;
  if (!file.open(path)) return fail(why());
  std::string writeError;
  bool written = true, stopped = false;
  // Pieces are written in order, back to back. After the first failure the rest are skipped, so
  // writeError keeps the first reason.
  for (const auto& [bytes, size] : pieces) written = written && writeAll(file.fd(), bytes, size, writeError, &stopped);
  if (cancelled) *cancelled = stopped;
  if (!written) {
    file.abandon();
    if (stopped) {
      // Left without the path, because callers compare error with this exact word.
      error = "cancelled";
      return false;
    }
    return fail(writeError);
  }
  if (!file.commit()) return fail(why());
  return true;
}

FolderSnapshot::FolderSnapshot(const std::vector<fs::path>& folders) {
  constexpr int64_t kLargest = int64_t(16) << 20;
  for (const fs::path& path : folders) {
    Folder f{path, {}, {}, {}};
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      fs::path missing = path;
      // Climbs to the highest folder that does not exist: for /a/b/c with only /a present,
      // topMissing is /a/b. Removing that later takes all folders created below /a for this path.
      while (missing.has_parent_path() && missing.parent_path() != missing && !fs::exists(missing.parent_path(), ec))
        missing = missing.parent_path();
      f.topMissing = missing;
    } else {
      for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) {
          f.dirs.insert(it->path());
        } else if (it->is_regular_file(ec)) {
          Bytes bytes;
          std::string error;
          if (readRegularFile(it->path().string(), "file", kLargest, bytes, error)) f.files[it->path()] = std::move(bytes);
        }
      }
    }
    folders_.push_back(std::move(f));
  }
}

void FolderSnapshot::restore() const {
  for (const Folder& f : folders_) {
    std::error_code ec;
    if (!f.topMissing.empty()) {
      // The folder was absent at the time of the snapshot, so there is nothing to compare and the
      // whole branch goes.
      fs::remove_all(f.topMissing, ec);
      continue;
    }
    // What is there now and was not before goes, deepest first.
    std::vector<fs::path> now;
    // Listed in full first, since removing entries during the walk would disturb the iterator. A
    // folder is listed before its contents, hence the reversed loop.
    for (fs::recursive_directory_iterator it(f.path, ec), end; !ec && it != end; it.increment(ec)) now.push_back(it->path());
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      const bool dir = fs::is_directory(*it, ec) && !fs::is_symlink(*it, ec);
      if (dir ? !f.dirs.count(*it) : !f.files.count(*it)) fs::remove_all(*it, ec);
    }
    // Folders come before files, which need them to be written into; one that still exists is left
    // as it is.
    for (const fs::path& d : f.dirs) fs::create_directories(d, ec);
    for (const auto& [file, bytes] : f.files) {
      Bytes current;
      std::string error;
      // The saved size is the read limit, so a file that has grown is refused unread and
      // rewritten. One with equal contents is not touched and keeps its times.
      if (readRegularFile(file.string(), "file", int64_t(bytes.size()), current, error) && current == bytes) continue;
      writeFileAtomically(file.string(), bytes.data(), bytes.size(), error);
    }
  }
}

}  // namespace quo::host
