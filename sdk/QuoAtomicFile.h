/* A file that appears at its path only when it is whole, for the plug-ins' settings files and the
 * host's outputs alike. The bytes go to an unnamed file in the target's folder (O_TMPFILE), so a
 * process that fails or is killed while writing leaves nothing behind; where the file system has
 * no unnamed files, to a short hidden name (".quo-<pid>-<n>.tmp", short so that a target name of
 * 255 bytes still leaves room). commit() flushes the bytes to disk, gives the file a hidden name
 * and renames it over the target in one step. */
#pragma once

#ifdef __cplusplus
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace quo {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { abandon(); }

  // The temporary file for path; false with errno set when none can be made.
  bool open(const std::string& path) {
    abandon();
    path_ = path;
    const size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // Mode 0666, so that the umask gives the file the permissions a plain create would.
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = hiddenName();
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      if (errno != EEXIST) break;
    }
    name_.clear();
    return false;
  }

  int fd() const { return fd_; }
  bool unnamed() const { return fd_ >= 0 && name_.empty(); }

  // Flushes, names, closes and renames the file over the target. False with errno set, and
  // nothing left beside the target, when any step fails.
  bool commit() {
    if (fd_ < 0) return false;
    bool ok = ::fsync(fd_) == 0;
    if (ok && name_.empty()) ok = link();
    int error = ok ? 0 : errno;
    if (::close(fd_) != 0 && ok) {
      ok = false;
      error = errno;
    }
    fd_ = -1;
    if (ok && ::rename(name_.c_str(), path_.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok && !name_.empty()) ::unlink(name_.c_str());
    name_.clear();
    errno = error;
    return ok;
  }

  // Closes and removes the temporary file; the target is left as it was.
  void abandon() {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
    errno = error;
  }

 private:
  std::string hiddenName() const {
    static std::atomic<unsigned> counter{0};
    return folder_ + ".quo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  }

  // The unnamed file under a hidden name, to be renamed over the target.
  bool link() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = hiddenName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno != EEXIST) break;
    }
    name_.clear();
    return false;
  }

  std::string path_, folder_, name_;
  int fd_ = -1;
};

}  // namespace quo
#endif
