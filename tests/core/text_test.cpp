/*
 * Pins down the exact results of the text, file name and log helpers, mostly at their edges: an
 * index past the end, a null list, a buffer too small, an empty string. The text cases run a
 * helper on a small input and compare the result with a literal. The log case writes through
 * objects in inner blocks and reads the file back through a stream once they are gone.
 */
#include "LogFile.h"
#include "QuoText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Item(const char* list, int i) {
  char out[64];
  GetDelimitedStringItem(list, i, '|', out, sizeof out);
  return out;
}

TEST(Text, DelimitedItems) {
  EXPECT_EQ(Item("a|b|c", 1), "b");
  // With three items, index 5 gives the whole list back instead of an empty string.
  EXPECT_EQ(Item("a|b|c", 5), "a|b|c");
  EXPECT_EQ(Item("a|b|c", 2), "c");
  EXPECT_EQ(Item("", 0), "");
  EXPECT_EQ(Item(nullptr, 0), "");
}

TEST(Text, FileNames) {
  char out[256];
  EXPECT_EQ(retrieveFolder("/x/y.txt", out, sizeof out), 1);
  EXPECT_STREQ(out, "/x/");
  EXPECT_EQ(retrieveFolder("y.txt", out, sizeof out), 0);
  retrieveFilename("/x/y.txt", out, sizeof out);
  EXPECT_STREQ(out, "y.txt");
  EXPECT_STREQ(retrieveFilenameNoExt("/a.b/photo.tif", out, sizeof out), "photo");
  char name[] = "a:b?c";
  EXPECT_EQ(convertToFilename(name), 1);
  EXPECT_STREQ(name, "abc");
  EXPECT_FALSE(isValidFilename("a/b"));
  EXPECT_FALSE(isValidFilename(nullptr));
  EXPECT_TRUE(isValidFilename("photo.tif"));
}

TEST(Text, NumbersAndLines) {
  char out[64];
  CommaSeparateNumber(out, 1234567, sizeof out);
  EXPECT_STREQ(out, "1,234,567");
  CommaSeparateNumber(out, 123, sizeof out);
  EXPECT_STREQ(out, "123");
  EXPECT_STREQ(itoa(-255, out, 16), "-FF");
  EXPECT_STREQ(itoa(INT32_MIN, out, 10), "-2147483648");
  char eol[] = "abc\r\n";
  RemoveEOL(eol);
  EXPECT_STREQ(eol, "abc");
  char spaces[] = "   ";
  stripEndSpaces(spaces);
  EXPECT_STREQ(spaces, "   ");
  // A lone newline becomes a space and a double one stays. The newline before "d" and the space
  // after it end up as one space.
  ReplaceOneCRs(out, "a\nb\n\nc\n d", sizeof out);
  EXPECT_STREQ(out, "a b\n\nc d");
  EXPECT_STREQ(stripEllipsis("Save..."), "Save");
  EXPECT_STREQ(appendEllipsis("Open"), "Open...");
}

TEST(Text, TitleNameIsThePartAfterTheLastSeparator) {
  struct Case { const char* title; const char* name; };
  for (const Case& k : {Case{"C:\\x\\photo.tif", "photo.tif"}, Case{"/a/b/c.jpg", "c.jpg"},
                        Case{"plain.png", "plain.png"}, Case{"a/b\\c", "c"}, Case{"dir/", ""}})
    EXPECT_EQ(quoTitleName(k.title), k.name) << k.title;
}

TEST(Text, BoundedPathsAreErrorsNotCuts) {
  char out[8];
  EXPECT_TRUE(quoJoin(out, sizeof out, "ab", "cd", "e"));
  EXPECT_STREQ(out, "abcde");
  // The eight characters of "abcdefgh" leave no room for the terminator in eight bytes, so the
  // join fails and empties the buffer.
  EXPECT_FALSE(quoJoin(out, sizeof out, "abcd", "efgh"));
  EXPECT_STREQ(out, "");
  unsigned char p[300];
  std::string longText(400, 'x');
  c2pstr2(longText.c_str(), p);
  // The length sits in one byte, so 400 characters are cut to 255.
  EXPECT_EQ(p[0], 255);
}

TEST(Log, LinesTimingAndDisabled) {
  auto path = std::filesystem::temp_directory_path() / ("quo-log-" + std::to_string(::getpid()));
  {
    LogFile disabled(path.c_str(), true);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(disabled.Add(true));
  }
  {
    LogFile log(path.c_str(), false);
    log.Write("", true);
    log.WriteV("%d-%s", 7, "x");
    std::snprintf(log.line, sizeof log.line, "buffered");
    EXPECT_TRUE(log.Add(true));
    EXPECT_FALSE(log.Add(true));
  }
  std::ifstream f(path);
  std::string all((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(all, "Null string\n7-x\nbuffered\n");
  {
    LogFileWithTiming timed(path.c_str());
    timed.Write("a", false);
    timed.Write("b", false);
    // Only this write ends the line, so the three pieces form "abc" behind a single tick stamp.
    timed.Write("c", true);
  }
  std::ifstream g(path);
  std::string line;
  std::getline(g, line);
  EXPECT_NE(line.find("ticks,abc"), std::string::npos) << line;
  EXPECT_EQ(line.find("ticks", line.find("ticks") + 1), std::string::npos) << line;
  std::filesystem::remove(path);
}

}  // namespace
