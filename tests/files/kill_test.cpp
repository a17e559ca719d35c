// A process killed while it replaces a settings file or an output image leaves the previous file
// whole: a child writes through the framework's line-file writer or the host's image writer and
// is killed with SIGKILL at several moments once its temporary file is open.
#include "ImageIO.h"
#include "QuoLineFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeRaw(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Whether pid holds a file open inside folder (a named or an unnamed temporary file).
bool holdsFileIn(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  const std::string prefix = folder.string() + "/";
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

struct Outcome {
  bool killed = false;       // the child died of the signal rather than finishing
  bool sawTemporary = false;  // its temporary file was open when the signal went
  std::string contents;      // the target afterwards
  std::set<std::string> others;  // names in the folder besides the target
};

class KillMidWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(QUO_TEST_OUTPUT_DIR) / "kill" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    folder = fs::canonical(folder);
  }

  // Forks a child that runs write once, waits until it holds a file open in the folder, lets it
  // run for delay and kills it.
  Outcome killDuring(const fs::path& target, const std::function<bool()>& write, std::chrono::microseconds delay) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(write() ? 0 : 1);
    Outcome out;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (holdsFileIn(pid, folder) || std::chrono::steady_clock::now() > giveUp) {
        out.sawTemporary = holdsFileIn(pid, folder);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(50us);
    }
    out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    out.contents = readAll(target);
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path() != target) out.others.insert(e.path().filename().string());
    return out;
  }

  fs::path folder;
};

constexpr std::chrono::microseconds kDelays[] = {0us, 300us, 2ms, 10ms, 40ms, 150ms};

TEST_F(KillMidWrite, SettingsFileIsTheOldOrTheNewOneWhole) {
  const fs::path target = folder / "Filter.ini";
  quo::LineWriter old;
  old.text("Filter1.0");
  for (int i = 0; i < 257; ++i) old.value(i * 3);
  ASSERT_TRUE(old.commit(target.string()));
  // Large enough that the write outlasts the first delays.
  quo::LineWriter next;
  next.text("Filter1.0");
  for (int i = 0; i < 6000000; ++i) next.value(i);

  int cutShort = 0;
  for (const auto delay : kDelays) {
    SCOPED_TRACE(delay.count());
    const Outcome o = killDuring(target, [&] { return next.commit(target.string()); }, delay);
    EXPECT_TRUE(o.contents == old.contents() || o.contents == next.contents())
        << "a file of " << o.contents.size() << " bytes, neither the old nor the new one";
    // The temporary file has no name until it is whole: a kill leaves nothing beside the target.
    EXPECT_TRUE(o.others.empty()) << "left beside the settings file: " << *o.others.begin();
    if (o.killed && o.sawTemporary && o.contents == old.contents()) ++cutShort;
    // The next write still succeeds beside what a kill left.
    ASSERT_TRUE(old.commit(target.string()));
  }
  EXPECT_GT(cutShort, 0) << "no kill landed while the new file was being written";
}

TEST_F(KillMidWrite, OutputImageIsTheOldOneWholeAndNothingIsLeftBeside) {
  const fs::path target = folder / "out.png";
  quo::host::ImageMetadata meta;
  auto image = [](int32_t w, int32_t h, uint32_t seed) {
    auto img = quo::host::HostImage::make(w, h, 3, 8, false);
    for (auto& s : img.data) s = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);  // noise packs poorly
    return img;
  };
  std::string error, warning;
  const auto small = image(64, 48, 1), big = image(3000, 2000, 2);
  // The new file as a whole write makes it, outside the folder under test.
  const fs::path whole = folder.parent_path() / "whole-new.png";
  ASSERT_TRUE(quo::host::saveImageAtomically(big, whole.string(), meta, error, warning)) << error;
  ASSERT_TRUE(quo::host::saveImageAtomically(small, target.string(), meta, error, warning)) << error;
  const std::string oldFile = readAll(target), newFile = readAll(whole);
  ASSERT_FALSE(oldFile.empty());

  int cutShort = 0;
  for (const auto delay : kDelays) {
    SCOPED_TRACE(delay.count());
    const Outcome o = killDuring(target, [&] {
      std::string e, w;
      return quo::host::saveImageAtomically(big, target.string(), meta, e, w);
    }, delay);
    EXPECT_TRUE(o.contents == oldFile || o.contents == newFile)
        << "a file of " << o.contents.size() << " bytes, neither the old nor the new one";
    EXPECT_TRUE(o.others.empty()) << "left beside the output: " << *o.others.begin();
    if (o.killed && o.sawTemporary && o.contents == oldFile) ++cutShort;
    writeRaw(target, oldFile);
  }
  EXPECT_GT(cutShort, 0) << "no kill landed while the new image was being written";
}

}  // namespace
