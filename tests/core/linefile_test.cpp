// The shared writer and reader of the filters' line-per-value files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "QuoLineFile.h"

namespace fs = std::filesystem;
using quo::LineReader;
using quo::LineWriter;

namespace {

class LineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quo_linefile_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
  fs::path dir;
};

TEST_F(LineFiles, WriterFormatAndReplace) {
  const std::string p = path("a.ini");
  ASSERT_TRUE(LineWriter().text("Head1.0").value(-7).value(2147483647).text("").commit(p));
  EXPECT_EQ(contents(p), "Head1.0\n-7\n2147483647\n\n");
  ASSERT_TRUE(LineWriter().value(0).commit(p));
  EXPECT_EQ(contents(p), "0\n");
  EXPECT_EQ(filesInDir(), 1u);  // no temporary file left beside it
  EXPECT_FALSE(LineWriter().value(1).commit(path("missing/folder/a.ini")));
  // The longest name a folder holds leaves no room for a suffix: the temporary file has its own.
  const std::string longest = path((std::string(251, 'n') + ".txp").c_str());
  ASSERT_TRUE(LineWriter().value(2).commit(longest));
  EXPECT_EQ(contents(longest), "2\n");
  EXPECT_FALSE(quo::writeFileAtomically("", "x"));
}

// A write stopped by the file-size limit fails and leaves the old file as it was.
TEST_F(LineFiles, WriteOverTheSizeLimitKeepsTheOldFile) {
  const std::string p = path("s.ini");
  ASSERT_TRUE(quo::writeFileAtomically(p, "old\n1\n2\n"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    LineWriter w;
    for (int n = 0; n < 5000; ++n) w.value(n);
    ::_exit(w.commit(p) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write reported success";
  EXPECT_EQ(contents(p), "old\n1\n2\n");
  EXPECT_EQ(filesInDir(), 1u);
}

// A writer killed at any moment leaves either the old or the new file, whole.
TEST_F(LineFiles, KilledWriterLeavesAWholeFile) {
  const std::string p = path("k.ini");
  LineWriter big;
  for (int n = 0; n < 200000; ++n) big.value(n);
  const std::string old = "old\n";
  for (int delayUs : {0, 200, 1000, 3000, 10000}) {
    ASSERT_TRUE(quo::writeFileAtomically(p, old));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) big.commit(p);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = contents(p);
    EXPECT_TRUE(now == old || now == big.contents()) << "delay " << delayUs << ": " << now.size() << " bytes";
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != p) fs::remove(e.path());  // the killed writer's temporary file
  }
}

TEST_F(LineFiles, MissingEmptyOrCutFileIsNoFile) {
  EXPECT_FALSE(LineReader::open(path("none.ini")));
  for (const char* text : {"", "Head\n12", "12", "Head\n1\n2"}) EXPECT_FALSE(LineReader::parse(text)) << text;
  EXPECT_TRUE(LineReader::parse("\n"));
  ASSERT_TRUE(quo::writeFileAtomically(path("f.ini"), "H\n5\n"));
  auto in = LineReader::open(path("f.ini"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->text(), "H");
  EXPECT_EQ(in->value(), 5);
  EXPECT_TRUE(in->atEnd());
}

TEST(LineReaderValues, ClampsAndReportsWhatItMended) {
  auto in = LineReader::parse("Head1.0\r\n 40 \n-3\n+7\nabc\n12x\n\n99999999999999999999\n-2147483649\n");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->text(), "Head1.0");
  struct Case { int lo, hi, fallback, want; };
  const Case cases[] = {
      {0, 100, 0, 40},           // 0: spaces around the number
      {0, 100, 0, 0},            // 1: -3 clamped to 0
      {0, 100, 0, 7},            // 2: a plus sign
      {0, 100, 55, 55},          // 3: no number: the fallback
      {0, 100, 200, 100},        // 4: trailing junk is no number; the fallback clamped
      {0, 100, 9, 9},            // 5: empty line
      {0, 1000, 0, 1000},        // 6: beyond 64 bits, clamped
      {INT_MIN, INT_MAX, 0, INT_MIN},  // 7: below int
      {0, 100, 33, 33},          // 8: past the end
  };
  for (size_t n = 0; n < std::size(cases); ++n)
    EXPECT_EQ(in->value(cases[n].lo, cases[n].hi, cases[n].fallback), cases[n].want) << "value " << n;
  const quo::LineReport& r = in->report();
  ASSERT_EQ(r.clamped.size(), 3u);
  EXPECT_EQ(r.clamped[0].index, 1);
  EXPECT_EQ(r.clamped[0].read, -3);
  EXPECT_EQ(r.clamped[0].applied, 0);
  EXPECT_EQ(r.clamped[1].index, 6);
  EXPECT_EQ(r.clamped[1].read, LLONG_MAX);
  EXPECT_EQ(r.clamped[2].index, 7);
  EXPECT_EQ(r.unreadable, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(r.missing, (std::vector<int>{8}));
  EXPECT_FALSE(r.clean());
}

TEST(LineReaderValues, MissingNumbersRepeatTheLastOneRead) {
  auto in = LineReader::parse("H\n4\nx\n9\n");
  ASSERT_TRUE(in);
  in->text();
  EXPECT_EQ(in->value(), 4);
  EXPECT_EQ(in->value(), 4);  // "x" repeats 4
  EXPECT_EQ(in->value(), 9);
  EXPECT_EQ(in->value(), 9);  // past the end
  EXPECT_EQ(in->value(0, 5), 5);
  EXPECT_EQ(in->report().missing, (std::vector<int>{3, 4}));
  auto clean = LineReader::parse("1\n2\n");
  clean->value();
  clean->value();
  EXPECT_TRUE(clean->report().clean());
}

}  // namespace
