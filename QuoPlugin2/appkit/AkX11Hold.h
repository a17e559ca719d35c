#pragma once
// A connection of our own to the X server, held while the application opens its own.

namespace ak {

// Holds a connection to the X server named (nullptr: $DISPLAY) for as long as it lives. An X
// server resets when its last client leaves (the keyboard query's short connection may be that
// one) and drops the connections made during the reset; one of our own, held from before the
// application connects until after, keeps the application's connection out of such a reset.
// A try that falls into a reset under way is made again a little later, for about a second.
class X11Hold {
 public:
    explicit X11Hold(const char* display = nullptr);
    ~X11Hold();
    X11Hold(const X11Hold&) = delete;
    X11Hold& operator=(const X11Hold&) = delete;
    bool held() const { return connection_ != nullptr; }

 private:
    void* connection_ = nullptr;
};

// True when an application made now opens the X display: Qt's platform is xcb, named first in
// QT_QPA_PLATFORM or, with none named, taken for $DISPLAY when there is no Wayland display.
bool applicationUsesX11();

}  // namespace ak
