#include "AkX11Hold.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace ak {
namespace {

// libxcb, loaded when needed (a machine without it has no X display to reach). Unlike libX11,
// it reports a dropped connection instead of ending the process.
struct Xcb {
    using ConnectFn = void* (*)(const char*, int*);
    using HasErrorFn = int (*)(void*);
    using DisconnectFn = void (*)(void*);
    ConnectFn connect = nullptr;
    HasErrorFn hasError = nullptr;
    DisconnectFn disconnect = nullptr;

    Xcb() {
        void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return;
        connect = reinterpret_cast<ConnectFn>(dlsym(lib, "xcb_connect"));
        hasError = reinterpret_cast<HasErrorFn>(dlsym(lib, "xcb_connection_has_error"));
        disconnect = reinterpret_cast<DisconnectFn>(dlsym(lib, "xcb_disconnect"));
        if (!hasError || !disconnect) connect = nullptr;
    }
};

const Xcb& xcb() {
    static const Xcb lib;
    return lib;
}

bool named(const char* display) {
    if (!display) display = std::getenv("DISPLAY");
    return display && *display;
}

}  // namespace

X11Hold::X11Hold(const char* display) {
    const Xcb& x = xcb();
    if (!x.connect || !named(display)) return;
    for (int i = 0; i < 50 && !connection_; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A connection whose setup the server answered counts as a client: no reset drops it.
        void* c = x.connect(display, nullptr);
        if (!x.hasError(c)) connection_ = c;
        else x.disconnect(c);
    }
}

X11Hold::~X11Hold() {
    if (connection_) xcb().disconnect(connection_);
}

bool applicationUsesX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        const std::string_view p(platform);
        return p.substr(0, p.find(';')) == "xcb";
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return named(nullptr) && !(wayland && *wayland);
}

}  // namespace ak
