// The application's connection to an X server that resets whenever its last client leaves.
#include "AkX11Hold.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A server of the test's own on a free display, which it names on a pipe once it listens.
class ResettingXServer : public ::testing::Test {
 protected:
    static inline pid_t pid = 0;
    static inline std::string display;

    static void SetUpTestSuite() {
        int fds[2];
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0 || pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr};
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        for (char c; poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    static void TearDownTestSuite() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    void SetUp() override {
        if (display.empty()) GTEST_SKIP() << "no Xvfb to start";
    }
};

// Right after the last client leaves, the server is resetting and drops a connection made then
// about one time in five here: every one of these rounds lands there, and each must still end
// with a connection held.
TEST_F(ResettingXServer, AConnectionIsHeldRightAfterTheLastClientLeft) {
    for (int round = 0; round < 20; ++round) {
        { ak::X11Hold last(display.c_str()); ASSERT_TRUE(last.held()) << round; }
        ak::X11Hold next(display.c_str());
        ASSERT_TRUE(next.held()) << round;
    }
}

// Only an application that is to open the X display needs the hold: filterhost names
// "xcb;offscreen" for a display it may not reach, the tests name the offscreen platform.
TEST(X11Hold, TakenOnlyForAnApplicationOnTheXDisplay) {
    struct Case {
        const char *platform, *display, *wayland;
        bool x11;
    } cases[] = {
        {"xcb;offscreen", ":1", "", true}, {"xcb", ":1", "wayland-0", true}, {"offscreen", ":1", "", false},
        {"wayland;xcb", ":1", "wayland-0", false}, {"", ":1", "", true}, {"", ":1", "wayland-0", false},
        {"", "", "", false},
    };
    const auto saved = [](const char* name) { const char* v = std::getenv(name); return std::string(v ? v : ""); };
    const std::string keep[3] = {saved("QT_QPA_PLATFORM"), saved("DISPLAY"), saved("WAYLAND_DISPLAY")};
    for (const Case& c : cases) {
        setenv("QT_QPA_PLATFORM", c.platform, 1);
        setenv("DISPLAY", c.display, 1);
        setenv("WAYLAND_DISPLAY", c.wayland, 1);
        EXPECT_EQ(ak::applicationUsesX11(), c.x11) << c.platform << " " << c.display << " " << c.wayland;
    }
    setenv("QT_QPA_PLATFORM", keep[0].c_str(), 1);
    setenv("DISPLAY", keep[1].c_str(), 1);
    setenv("WAYLAND_DISPLAY", keep[2].c_str(), 1);
}

TEST(X11Hold, NoDisplayNamedHoldsNothing) {
    EXPECT_FALSE(ak::X11Hold("").held());
    EXPECT_FALSE(ak::X11Hold(":9999").held());
}

}  // namespace
