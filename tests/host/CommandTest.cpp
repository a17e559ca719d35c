// filterhost as users meet it: broken and special inputs, displays that are missing or
// unreachable, action files with mistakes, signals, failed writes and the key lists.
#include "Actions.h"
#include "CommandUtil.h"
#include "FakePlugin.h"
#include "ImageIO.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this. The signal test hands it to posix_spawn so that
// the child gets the environment of the test.
extern char** environ;

namespace fs = std::filesystem;

namespace quo::host::test {
namespace {

using Command = FilterHostCommand;

// Every line of err that holds all the parts.
bool hasLineWith(const std::string& err, std::initializer_list<std::string> parts) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    bool all = true;
    // The parts may stand in any order, but all within one line. This is stricter than searching
    // the whole text, where two different warnings could each supply one part.
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

TEST_F(Command, ATruncatedPhotoFailsWithoutOutput) {
  const std::string photo = (dir / "photo.jpg").string();
  ASSERT_EQ(runCommand(binary("make_sample") + " " + photo), 0);
  std::string err;
  // 51200 bytes are the same 50 KB that the loader test keeps, here seen through the whole
  // command: exit status, one line of report, no output file.
  ASSERT_EQ(runCommand("head -c 51200 " + photo + " > " + (dir / "cut.jpg").string()), 0);
  EXPECT_EQ(run("run " FAKE_BUNDLE " " + (dir / "cut.jpg").string() + " " + output + " --actions " + actions(0), &err), 1);
  EXPECT_NE(err.find("corrupt or truncated"), std::string::npos) << err;
  EXPECT_EQ(ourLines(err), 1) << err;
  EXPECT_FALSE(fs::exists(output));
}

// The 16-bit sample keeps its bright parts bright: inside the sun every sample is near white,
// none wrapped round to dark.
TEST_F(Command, SixteenBitSampleSunStaysWhite) {
  const std::string photo = (dir / "deep.png").string();
  ASSERT_EQ(runCommand(binary("make_sample") + " " + photo + " 1024x768 16"), 0);
  HostImage img;
  double dpi = 0;
  std::string error;
  ASSERT_TRUE(loadImage(photo, img, dpi, error)) << error;
  ASSERT_EQ(img.depth, 16);
  // The samples are 8-bit levels times 128, so 255 is 32640. Starting from 32768 means the first
  // sample inside the sun already lowers the minimum.
  int darkest[3] = {32768, 32768, 32768};
  // The box reaches 40 pixels each way from the centre (760, 250). Its corners are about 57 away,
  // so the radius test below leaves them out and only pixels of the disc are counted.
  for (int y = 210; y <= 290; ++y)
    for (int x = 720; x <= 800; ++x)
      if ((x - 760) * (x - 760) + (y - 250) * (y - 250) < 45 * 45)
        for (int p = 0; p < 3; ++p) darkest[p] = std::min(darkest[p], int(img.sample(x, y, p)));
  // The sun is (255, 245, 210) with noise of 6 levels either way.
  EXPECT_GE(darkest[0], 249 * 128);
  // The lower bound is the level less the noise, times 128: for green 245 - 6 = 239, giving 30592.
  // A sample that had wrapped round would be close to 0.
  EXPECT_GE(darkest[1], 239 * 128);
  EXPECT_GE(darkest[2], 204 * 128);
}

// The limit is set inside the shell that runs the command, so it binds filterhost and not the
// test. Writing past it raises SIGXFSZ, which ends a process by default; exit status 1 with a
// message shows that the program dealt with the failure itself.
TEST_F(Command, AWriteBeyondTheFileSizeLimitFailsAndLeavesNothing) {
  std::string err;
  const std::string tif = (dir / "out.tif").string();
  // 8 blocks of 512 bytes: far less than the 3600-byte picture plus its TIFF structure
  EXPECT_EQ(runCommand("ulimit -f 4; env -u DISPLAY " + binary("filterhost") + " --no-progress run " FAKE_BUNDLE " " +
                           input + " " + tif + " --actions " + actions(0),
                       &err),
            1);
  // The message must name the file the user asked for, not a temporary one.
  EXPECT_NE(err.find("cannot write " + tif), std::string::npos) << err;
  EXPECT_EQ(ourLines(err), 1) << err;
  EXPECT_FALSE(fs::exists(tif));
  EXPECT_FALSE(leftovers());
}

TEST_F(Command, ActionMistakesAreNamedOneLineEachAndTheRunGoesOn) {
  // Holds six mistakes, one slot that is passed over in silence and a second value for key 0000.
  // Inside this test the name hides the fixture's actions().
  const std::string actions = file("mistakes.json", R"({"playInfo": 0, "comment": "mine", "descriptor": [
      ["0000", 4], ["0001", 150], ["0001", "strong"], ["0009", 1], ["abcdefg", 1], ["t000", "2,0,0,"],
      ["0000", 3]]})");
  std::string err;
  ASSERT_EQ(run("run " FAKE_BUNDLE " " + input + " " + output + " --actions " + actions, &err), 0) << err;
  EXPECT_TRUE(hasLineWith(err, {"warning", "unknown member \"comment\"", "ignored"})) << err;
  // Item 4 of the Mode popup is a separator, which the key listing also leaves out, so the number
  // lies within the range and is still no choice.
  EXPECT_TRUE(hasLineWith(err, {"warning", "key 0000 (Mode) = 4", "separator", "ignored"})) << err;
  // A number out of range is moved to the nearest limit and used, unlike the other mistakes here,
  // whose entries are dropped.
  EXPECT_TRUE(hasLineWith(err, {"warning", "key 0001 (Strength) = 150", "outside 0..100", "100 is used"})) << err;
  EXPECT_TRUE(hasLineWith(err, {"warning", "key 0001 (Strength) = \"strong\"", "text where a number belongs",
                                "ignored"})) << err;
  // No name in brackets follows the key here, since an unknown key has none to show.
  EXPECT_TRUE(hasLineWith(err, {"warning", "key 0009 = 1", "no such scripted key", "ignored"})) << err;
  EXPECT_TRUE(hasLineWith(err, {"warning", "\"abcdefg\"", "not four characters", "ignored"})) << err;
  EXPECT_EQ(err.find("t000"), std::string::npos) << "a text slot is the plug-in's own: " << err;
  // One line for each mistake: the unknown member, the separator, the 150, the text value, the
  // unknown key and the overlong key.
  EXPECT_EQ(ourLines(err), 6) << err;
  // mode 3, the last one given, leaves the image alone
  HostImage out;
  double dpi;
  std::string error;
  ASSERT_TRUE(loadImage(output, out, dpi, error)) << error;
  // Equal pixels also show that the ignored 4 did not replace the mode and that the later entry
  // for key 0000 won.
  EXPECT_EQ(out.data, image.data);
}

TEST_F(Command, AlphaIntoJpegAndResolutionsBeyondTheProtocolAreWarnedAbout) {
  std::string error, warning;
  ImageMetadata meta;
  // The integer part of a signed 16.16 number ends at 32767, so 40000 cannot be passed on to the
  // plug-in as it is.
  meta.dotsPerInch = 40000;  // an ordinary TIFF XResolution, beyond 16.16
  const std::string rgba = (dir / "rgba.tif").string();
  ASSERT_TRUE(saveImageAtomically(gradient(40, 30, 4, 8, true), rgba, meta, error, warning)) << error;
  const std::string jpg = (dir / "out.jpg").string();
  std::string err;
  ASSERT_EQ(run("run " FAKE_BUNDLE " " + rgba + " " + jpg + " --actions " + actions(0), &err), 0) << err;
  EXPECT_TRUE(hasLineWith(err, {"warning", "alpha plane is dropped", jpg})) << err;
  // Both numbers must stand in the same warning: the resolution of the file and the one given to
  // the plug-in in its place.
  EXPECT_TRUE(hasLineWith(err, {"warning", "40000 dpi", "32767 dpi"})) << err;
  // the file keeps its own resolution
  const std::string tif = (dir / "out.tif").string();
  ASSERT_EQ(run("run " FAKE_BUNDLE " " + rgba + " " + tif + " --actions " + actions(3), &err), 0) << err;
  HostImage out;
  ASSERT_TRUE(loadImage(tif, out, meta, error)) << error;
  // Only the value shown to the plug-in is limited. The tolerance of 1 allows for rounding in how
  // the file stores the resolution.
  EXPECT_NEAR(meta.dotsPerInch, 40000, 1);
  // TIFF has room for alpha, so the plane that the JPEG output had to drop is still there.
  EXPECT_EQ(out.planes, 4);
}

TEST_F(Command, ThePhotosExifReachesEveryOutputFormat) {
  const std::string photo = (dir / "photo.jpg").string();
  ASSERT_EQ(runCommand(binary("make_sample") + " " + photo), 0);
  ImageMetadata meta = readMetadata(photo);
  // Checked first so that a sample without Exif is not mistaken for a block lost by one of the
  // writers.
  ASSERT_FALSE(meta.exif.empty());
  for (const char* name : {"out.tif", "out.png", "out.jpg"}) {
    const std::string out = (dir / name).string();
    std::string err;
    ASSERT_EQ(run("run " FAKE_BUNDLE " " + photo + " " + out + " --actions " + actions(0), &err), 0) << err;
    EXPECT_EQ(readMetadata(out).exif.empty(), false) << name;
  }
}

// --- displays ---------------------------------------------------------------------------------

TEST_F(Command, ARunWithoutADialogNeverConnectsToADisplay) {
  std::string err;
  // a stale display: nothing may try to reach it
  EXPECT_EQ(run("run " FAKE_BUNDLE " " + input + " " + output + " --actions " + actions(0), &err, "DISPLAY=:55"), 0)
      << err;
  // Qt complains about XDG_RUNTIME_DIR when a graphical application starts without it, so its
  // absence from the output is a sign that none was started.
  EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
  EXPECT_EQ(run("run " FAKE_BUNDLE " " + input + " " + output + " --actions " + actions(0), &err), 0) << err;
}

TEST_F(Command, ADialogWithoutADisplaySaysHowToRunWithoutOne) {
  const std::string invert = std::string(QUO_PLUGIN_DIR) + "/Invert.plugin";
  if (!fs::exists(invert)) GTEST_SKIP() << "no Invert fixture in this build";
  // Two situations, no display named at all and one named that does not answer. Both must end in
  // the same single line of advice.
  for (const std::string env : {"", "DISPLAY=:55"}) {
    std::string err;
    EXPECT_EQ(run("run " + invert + " " + input + " " + output, &err, env), 1) << err;
    EXPECT_TRUE(hasLineWith(err, {"filterhost: ", "needs a display", "--actions FILE", "cloak.ini holding 111111",
                                  "/Quillon/PS13/Invert/"}))
        << err;
    // Only when a display was named is there something that could not be reached, so only then
    // does the message mention it.
    if (!env.empty()) {
      EXPECT_NE(err.find(":55 could not be reached"), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
    EXPECT_EQ(ourLines(err), 1) << err;
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(Command, AboutNamesAnUnknownBundleFirst) {
  std::string err;
  // Status 2 sets a wrong command line apart from the 1 of a run that failed. The name is looked
  // up before any display is wanted, so the user hears of the real mistake.
  EXPECT_EQ(run("about Nonesuch", &err), 2);
  EXPECT_NE(err.find("no filter named Nonesuch; the filters in"), std::string::npos) << err;
  EXPECT_EQ(err.find("display"), std::string::npos) << err;
}

// --- keys and version --------------------------------------------------------------------------

std::string stdoutOf(const std::string& command) {
  std::string out;
  // Mode "r" catches standard output only; what the command writes to standard error is not in the
  // result. If the shell cannot be started, the result is an empty string.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // Waits for the command to end. Its exit status is dropped, so callers judge by the text
    // alone.
    pclose(p);
  }
  return out;
}

TEST_F(Command, AboutKeysListsWhatAnActionsFileCanSet) {
  // DISPLAY is removed because the listing has to work on a machine without one.
  const std::string fake = stdoutOf("env -u DISPLAY " + binary("filterhost") + " about " FAKE_BUNDLE " --keys");
  EXPECT_TRUE(hasLineWith(fake, {"0001", "Strength", "slider", "0..100", "50"})) << fake;
  EXPECT_TRUE(hasLineWith(fake, {"0 Invert", "3 Keep", "5 Wait"})) << fake;
  // The separator is left out of the list but keeps its place in the numbering, which is why Wait
  // above is 5 and not 4. An actions file must use these numbers.
  EXPECT_FALSE(hasLineWith(fake, {"4 --"})) << fake;

  // a bundle whose list is empty has no script parameters and runs silently
  const fs::path plain = dir / "Plain.plugin";
  fs::create_directories(plain / "Contents" / "Linux");
  fs::create_directories(plain / "Contents" / "Resources");
  // The library carries the bundle's name, so the copy has to be renamed to Plain.so along with
  // its folder.
  fs::copy_file(fs::path(FAKE_BUNDLE) / "Contents" / "Linux" / "Fake.so", plain / "Contents" / "Linux" / "Plain.so");
  // The list exists but has only its heading. That says the filter has no script parameters, which
  // the test keeps apart from a bundle with entries.
  std::ofstream(plain / "Contents" / "Resources" / "ScriptKeys.txt") << "# key\tkind\tmin\tmax\tdefault\tname\titems\n";
  // XDG_CONFIG_HOME is set to a made-up folder only so that the path printed in the advice can be
  // foreseen.
  const std::string none = stdoutOf("env -u DISPLAY XDG_CONFIG_HOME=/cfg " + binary("filterhost") + " about " +
                                    plain.string() + " --keys");
  EXPECT_TRUE(hasLineWith(none, {"Plain has no script parameters", "cloak.ini holding 111111",
                                 "/cfg/Quillon/PS13/Plain/"})) << none;

  const std::string tenebrix = std::string(QUO_PLUGIN_DIR) + "/Tenebrix.plugin";
  if (fs::exists(tenebrix)) {
    const std::string t = stdoutOf("env -u DISPLAY " + binary("filterhost") + " about " + tenebrix + " --keys");
    EXPECT_TRUE(hasLineWith(t, {"0000", "Mode", "popup", "0..7", "7"})) << t;
    EXPECT_TRUE(hasLineWith(t, {"0 Novice Mode", "2 Global Contrast", "7 Expert Mode"})) << t;
    EXPECT_TRUE(hasLineWith(t, {"0010", "Dynamic Detail", "slider", "20..320", "80"})) << t;
  }
}

// The key list read back: a round trip of what the build writes, and every damaged line refused
// whole, never read in part.
TEST(ScriptKeyList, RoundTripAndDamagedLinesRefused) {
  // The second key uses both ends of the int range. The lowest value is written as a subtraction
  // because the literal 2147483648 does not fit in an int.
  const std::vector<quo::ScriptKey> keys{{"0000", "popup", 0, 7, 7, "Mode", "A|B"},
                                         {"0010", "slider", -2147483647 - 1, 2147483647, -5, "Detail", ""}};
  const auto back = quo::parseScriptKeys(quo::formatScriptKeys(keys));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].min, INT32_MIN);
  EXPECT_EQ((*back)[1].max, INT32_MAX);
  EXPECT_EQ((*back)[1].init, -5);
  EXPECT_EQ((*back)[0].items, "A|B");
  // Each line breaks the format in its own way: a letter after a number, a space after one, an
  // empty default, a maximum one above INT32_MAX, hexadecimal, a minimum above the maximum, a key
  // of three characters, and six fields where seven are needed.
  for (const char* line : {"0001\tslider\t12x\t20\t12\tS\t", "0001\tslider\t0\t20 \t12\tS\t",
                           "0001\tslider\t0\t20\t\tS\t", "0001\tslider\t0\t2147483648\t0\tS\t",
                           "0001\tslider\t0x1\t20\t0\tS\t", "0001\tslider\t5\t4\t4\tS\t",
                           "001\tslider\t0\t20\t0\tS\t", "0001\tslider\t0\t20\t0\tS"}) {
    SCOPED_TRACE(line);
    // A good line stands before the damaged one, so an empty result shows that the whole list is
    // refused and the good entry is not kept.
    EXPECT_FALSE(quo::parseScriptKeys(std::string("0000\tpopup\t0\t1\t0\tMode\tA|B\n") + line + "\n"));
  }
}

// A run whose dialog cannot be shown fails and leaves the filter's folders as they were: no
// first-run settings, and files of earlier runs untouched.
TEST_F(Command, ARunWithoutItsDialogLeavesTheFiltersFoldersAsTheyWere) {
  const fs::path config = dir / "config";
  for (const char* name : {"Tenebrix", "Grisolde"}) {
    SCOPED_TRACE(name);
    const std::string bundle = std::string(QUO_PLUGIN_DIR) + "/" + name + ".plugin";
    if (!fs::exists(bundle)) continue;
    // First run: nothing there before, nothing after.
    fs::remove_all(config);
    std::string err;
    // The settings folder is moved below the test folder, so everything the run might write can be
    // seen and the user's own settings stay out of it.
    EXPECT_EQ(run("run " + bundle + " " + input + " " + output, &err, "XDG_CONFIG_HOME=" + config.string()), 1);
    EXPECT_NE(err.find("needs a display"), std::string::npos) << err;
    // Only a filter with script parameters can be run from an actions file.
    EXPECT_EQ(err.find("--actions") != std::string::npos, std::string(name) == "Tenebrix") << err;
    EXPECT_NE(err.find("cloak.ini holding 111111"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(config / "Quillon")) << "a first run without its dialog left files";
    // A later run: the dialog-size file of the earlier one keeps its bytes, no file is added.
    const fs::path prefs = config / "Quillon" / "PS13" / name;
    fs::create_directories(prefs / "logfiles");
    // The content is compared byte for byte after the run, so a file rewritten with other values
    // would be noticed.
    const std::string size = std::string(name) + "1.0\n900\n700\n";
    std::ofstream(prefs / (std::string(name) == "Tenebrix" ? "TXdialog.ini" : "GRdialog.ini")) << size;
    EXPECT_EQ(run("run " + bundle + " " + input + " " + output, &err, "XDG_CONFIG_HOME=" + config.string()), 1);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(config)) left.push_back(fs::relative(e.path(), config).string());
    // Directory iteration has no fixed order, so the paths are sorted before the comparison.
    // Capitals sort before small letters, which puts the dialog file ahead of logfiles in the
    // expected list.
    std::sort(left.begin(), left.end());
    const std::string dialogFile = std::string("Quillon/PS13/") + name + "/" + (std::string(name) == "Tenebrix" ? "TXdialog.ini" : "GRdialog.ini");
    EXPECT_EQ(left, (std::vector<std::string>{"Quillon", "Quillon/PS13", std::string("Quillon/PS13/") + name, dialogFile,
                                              std::string("Quillon/PS13/") + name + "/logfiles"}));
    EXPECT_EQ(quo::test::fileContents(config / dialogFile), size);
    EXPECT_FALSE(fs::exists(output));
  }
}

// An actions file given to a filter without script parameters is ignored with one line: the
// run is the silent run without it, even where the file asks for the dialog.
TEST_F(Command, AnActionsFileForAFilterWithoutScriptParametersIsIgnoredWithOneLine) {
  const std::string bundle = std::string(QUO_PLUGIN_DIR) + "/Grisolde.plugin";
  if (!fs::exists(bundle)) GTEST_SKIP() << "no Grisolde in this build";
  const fs::path config = dir / "config";
  fs::create_directories(config / "Quillon" / "PS13" / "Grisolde");
  // These settings let the filter run without its dialog, as the message about a missing display
  // advises. Without them both kinds of run below would fail for want of a display.
  std::ofstream(config / "Quillon" / "PS13" / "Grisolde" / "cloak.ini") << "111111\n";
  const std::string env = "XDG_CONFIG_HOME=" + config.string();
  const std::string plain = (dir / "plain.png").string();
  std::string err;
  // The reference: the same silent run without an actions file. The runs below must give the same
  // pixels.
  ASSERT_EQ(run("run " + bundle + " " + input + " " + plain, &err, env), 0) << err;
  const std::string many = file("many.json", R"({"playInfo": 1, "descriptor": [["0000", 7], ["0070", 40], ["0071", 40]]})");
  // The second path does not exist. For a filter that takes parameters an unreadable actions file
  // is an error, but here the run still has to succeed.
  for (const std::string& actionsFile : {many, (dir / "absent.json").string()}) {
    SCOPED_TRACE(actionsFile);
    // Removed so that the output of an earlier pass cannot stand in for one that this pass failed
    // to write.
    fs::remove(output);
    EXPECT_EQ(run("run " + bundle + " " + input + " " + output + " --actions " + actionsFile, &err, env), 0) << err;
    EXPECT_EQ(ourLines(err), 1) << err;
    EXPECT_TRUE(hasLineWith(err, {"filterhost: warning: Grisolde has no script parameters", actionsFile, "is ignored"}))
        << err;
    EXPECT_EQ(load(output).data, load(plain).data);
  }
}

// The dialog never shows, so the first run's welcome does not reach the terminal: the host's
// report is all that is printed by the filter's run.
TEST_F(Command, ARunWithoutItsDialogPrintsOnlyTheHostsReport) {
  for (const char* name : {"Tenebrix", "Dunelle", "Orvalis", "Grisolde"}) {
    SCOPED_TRACE(name);
    const std::string bundle = std::string(QUO_PLUGIN_DIR) + "/" + name + ".plugin";
    if (!fs::exists(bundle)) continue;
    // A folder of its own for each filter makes each of these a first run, the case in which a
    // welcome would be due.
    const fs::path config = dir / ("first-" + std::string(name));
    std::string err;
    EXPECT_EQ(run("run " + bundle + " " + input + " " + output, &err, "XDG_CONFIG_HOME=" + config.string()), 1);
    EXPECT_NE(err.find("needs a display"), std::string::npos) << err;
    EXPECT_EQ(err.find("Welcome"), std::string::npos) << err;
    std::istringstream lines(err);
    // The host's own lines begin with "filterhost", so a line that begins with the filter's name
    // would have been printed by the filter.
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with(name)) << line;
  }
}

TEST_F(Command, VersionAndHelpGoToStandardOutput) {
  // The comparison is exact, line end included. Since stdoutOf does not catch standard error, text
  // sent there would leave this string empty.
  EXPECT_EQ(stdoutOf(binary("filterhost") + " --version"), "filterhost " QUO_TEST_VERSION "\n");
  const std::string help = stdoutOf(binary("filterhost") + " --help");
  for (const char* option : {"--mask", "--rect", "--title", "--actions", "--record", "--host-version",
                             "--overwrite-input", "--no-progress", "--keys", "--about", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// --- signals ------------------------------------------------------------------------------------

TEST_F(Command, SigtermAndSigintCancelWithNothingLeftBehind) {
  for (int sig : {SIGTERM, SIGINT}) {
    // A file of each run's own: the shell may not have opened it yet when the test first looks,
    // and an earlier run's "waiting" would send the signal before filterhost is there.
    const std::string errPath = (dir / ("err-" + std::to_string(sig) + ".txt")).string();
    // exec makes the shell replace itself with env, which in turn replaces itself with filterhost.
    // So pid below is filterhost's own, and the signal reaches it and not a shell in between. Mode
    // 5 is Wait, which keeps the plug-in busy until the signal comes.
    const std::string cmd = "exec env -u DISPLAY " + binary("filterhost") + " --no-progress run " FAKE_BUNDLE " " + input +
                            " " + output + " --actions " + actions(5) + " 2>" + errPath;
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn takes an array of pointers to non-const char, hence the cast. It returns an
    // error number instead of setting errno, so 0 means success.
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // wait until the plug-in is at work
    std::string err;
    // Looks up to 6000 times with 10 ms between, about a minute, which leaves room for a slow
    // machine but does not hang if the plug-in never starts.
    for (int i = 0; i < 6000 && err.find("waiting") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Opened anew on each pass, as the file may not exist yet or may have grown. A failed open
      // just leaves err empty and the loop goes on.
      std::ifstream in(errPath);
      err.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(err.find("waiting"), std::string::npos);
    kill(pid, sig);
    int status = 0;
    // Waits for the child to end, so the report is complete when it is read below and no finished
    // process is left over for the next signal.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The process must have left by itself. Had the signal's default action ended it, this would
    // be false and there would have been no chance to clean up.
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    // 3 is the status of a cancelled run, distinct from 1 for a failed run and 2 for an unknown
    // filter name, so scripts can tell them apart.
    EXPECT_EQ(WEXITSTATUS(status), 3) << sig;
    std::ifstream in(errPath);
    err.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(err.find("cancelled; nothing written"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(leftovers());
  }
}

}  // namespace
}  // namespace quo::host::test
