// The modifier keys held at this moment, read from the keyboard rather than from an event: a
// run without a window (silent mode) has no event to look at.
#include "AkQt.h"

#include <dlfcn.h>

#include <QGuiApplication>

#include <cstdlib>
#include <string_view>

namespace ak {
namespace {

bool offscreenPlatform() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    if (p && std::string_view(p).starts_with("offscreen")) return true;
    return QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Without an application object asking Qt would mean creating one, which opens the display
// for good; a short connection of our own to the X server is enough. libX11 is loaded when
// needed, so a machine without it simply reports no keys.
unsigned x11Modifiers() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return 0;
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using RootFn = unsigned long (*)(void*);
    using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*);
    static void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return 0;
    const auto open = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
    const auto root = reinterpret_cast<RootFn>(dlsym(lib, "XDefaultRootWindow"));
    const auto query = reinterpret_cast<QueryFn>(dlsym(lib, "XQueryPointer"));
    if (!open || !close || !root || !query) return 0;
    void* dpy = open(nullptr);
    if (!dpy) return 0;
    unsigned long rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    const bool ok = query(dpy, root(dpy), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) != 0;
    close(dpy);
    if (!ok) return 0;
    // X's state bits: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64.
    unsigned m = 0;
    if (mask & 1) m |= ModShift;
    if (mask & 2) m |= ModCapsLock;
    if (mask & 4) m |= ModControl;
    if (mask & 8) m |= ModOption;
    if (mask & 64) m |= ModCommand;
    return m;
}

}  // namespace

unsigned keyboardModifiers() {
    if (offscreenPlatform()) return 0;  // no keyboard there
    // A plain core application has no keyboard state of its own to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return modifiersFromQt(QGuiApplication::queryKeyboardModifiers());
    return x11Modifiers();
}

}  // namespace ak
