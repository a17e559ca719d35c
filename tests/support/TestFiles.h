// A test's own folder and the small file readers tests check written files with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quo::test {

namespace fs = std::filesystem;

// An empty folder of the running test: prefix, process and test name under the temporary folder.
fs::path freshTestFolder(const std::string& prefix);

// The lines of a text file (none when it cannot be read), and a file's bytes.
std::vector<std::string> fileLines(const fs::path& p);
std::string fileContents(const fs::path& p);

// A fixture with its own folder `dir`, removed after the test.
class TestFolder : public ::testing::Test {
 protected:
  explicit TestFolder(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override { dir = freshTestFolder(prefix_); }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;

 private:
  std::string prefix_;
};

}  // namespace quo::test
