// Running built programs from tests: filterhost and make_sample.
#pragma once

#include "FakePlugin.h"
#include "ImageIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace quo::host::test {

inline std::string binary(const char* name) { return (std::filesystem::path(QUO_BIN_DIR) / name).string(); }

// A fresh folder of the running test's own.
inline std::filesystem::path testFolder(const std::string& group) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(QUO_TEST_OUTPUT_DIR) / group / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs a command; its stderr goes to a file of this test's own (tests run in parallel).
inline int runCommand(const std::string& command, std::string* err = nullptr) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".txt";
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path errFile = std::filesystem::path(QUO_TEST_OUTPUT_DIR) / "host-stderr" / name;
  std::filesystem::create_directories(errFile.parent_path());
  const int status = std::system((command + " 2>'" + errFile.string() + "'").c_str());
  if (err) {
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    *err = s.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lines of stderr that filterhost wrote, "filterhost: " first.
inline int ourLines(const std::string& err) {
  int lines = 0;
  for (size_t at = 0; (at = err.find("filterhost: ", at)) != std::string::npos; ++at) ++lines;
  return lines;
}

// filterhost as a user runs it, on the test's own bundle replaying its mode, without a
// display unless a test gives one.
class FilterHostCommand : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string input, output;
  HostImage image = gradient(30, 250, 3, 8);

  void SetUp() override {
    dir = testFolder("host-cli");
    input = (dir / "in.png").string();
    output = (dir / "out.png").string();
    std::string error, warning;
    ASSERT_TRUE(saveImageAtomically(image, input, {}, error, warning)) << error;
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  }
  std::string actions(int mode) {
    return file("mode" + std::to_string(mode) + ".json",
                R"({"playInfo": 0, "descriptor": [["0000", )" + std::to_string(mode) + "]]}");
  }
  int run(const std::string& args, std::string* err = nullptr, const std::string& env = "") {
    return runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR " + env + " " +
                          binary("filterhost") + " --no-progress " + args,
                      err);
  }
  HostImage load(const std::string& path) {
    HostImage img;
    double dpi;
    std::string error;
    EXPECT_TRUE(loadImage(path, img, dpi, error)) << error;
    return img;
  }
  std::string common(int mode) { return "run " FAKE_BUNDLE " " + input + " " + output + " --actions " + actions(mode); }
  // A hidden file left in the test's folder: a temporary that was not cleaned up.
  bool leftovers() const {
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().starts_with(".")) return true;
    return false;
  }
};

}  // namespace quo::host::test
