#pragma once
// Plain geometry and input records of the AppKit layer: points, origin bottom-left, y upward.

#include <cstdint>

namespace ak {

struct Point {
    double x = 0, y = 0;
};

struct Size {
    double w = 0, h = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool operator==(const Rect&) const = default;
};

// Autoresizing bits: which margins and sizes follow the parent.
enum Autoresize : unsigned {
    MinXMargin = 1,
    WidthSizable = 2,
    MaxXMargin = 4,
    MinYMargin = 8,
    HeightSizable = 16,
    MaxYMargin = 32,
};

enum class ControlSize { Regular, Small, Mini };

enum class Align { Left, Center, Right };

// Modifier bits of the event being handled.
enum Modifier : unsigned {
    ModShift = 1,
    ModControl = 2,
    ModOption = 4,
    ModCommand = 8,
    ModCapsLock = 16,
};

enum class MouseButton { Left, Right, Other };

// Scroller parts, numbered as the framework counts them.
enum class HitPart : int {
    None = 0,
    DecrementPage = 1,
    Knob = 2,
    IncrementPage = 3,
    DecrementLine = 4,
    IncrementLine = 5,
    KnobSlot = 6,
};

// Function-key characters as the platform delivers them in key events.
enum KeyChar : char32_t {
    KeyEnter = 3,  // the keypad's Enter
    KeyBackspace = 127,
    KeyEscape = 27,
    KeyUpArrow = 0xF700,
    KeyDownArrow = 0xF701,
    KeyLeftArrow = 0xF702,
    KeyRightArrow = 0xF703,
    KeyF1 = 0xF704,
    KeyF2 = 0xF705,
    KeyF3 = 0xF706,
    KeyForwardDelete = 0xF728,
};

// The event being handled when an action arrives.
struct EventInfo {
    int clickCount = 0;
    unsigned modifiers = 0;
};

}  // namespace ak
