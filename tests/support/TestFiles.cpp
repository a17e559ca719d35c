/*
 * Makes clean scratch folders and reads files back, an unreadable file giving the same result as
 * an empty one.
 */
#include "TestFiles.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quo::test {

fs::path freshTestFolder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::temp_directory_path() /
                       (prefix + "_" + std::to_string(::getpid()) + "_" + (info ? info->name() : "outside"));
  // Leftovers under a reused process id would survive otherwise, since create_directories accepts
  // an existing folder.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> fileLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  // A final newline adds no empty entry: "a\nb\n" gives two lines.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string fileContents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quo::test
