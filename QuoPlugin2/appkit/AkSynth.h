#pragma once
// A person's input, synthesised as real window-system events: for tests that drive dialogs
// offscreen through the same paths as a user.

#include "AkView.h"

#include <string>
#include <vector>

namespace ak::synth {

// Clicks at a point of the view (its centre by default), in the view's coordinates.
void click(View* v, int clickCount = 1, unsigned modifiers = 0);
void clickAt(View* v, Point p, MouseButton b = MouseButton::Left, int clickCount = 1, unsigned modifiers = 0);
// A drag through points of the view: press at the first, moves with the button held, release at
// the last, all to the widget under the first point, as the window system's mouse grab does.
void drag(View* v, const std::vector<Point>& path, MouseButton b = MouseButton::Left);
// The two halves of a click, for a press that is held.
void pressAt(View* v, Point p);
void releaseAt(View* v, Point p);
// Moves the mouse to a point of the window's content, as a person would.
void moveMouse(Window* w, Point windowPoint);
void rightClickAt(Window* w, Point windowPoint);
// Clicks a part of a scroller (arrows or page areas).
void clickScroller(Scroller* s, HitPart part, unsigned modifiers = 0);
// Drags a scroller's knob to the fraction f of its travel, in steps; releases at the end.
void dragKnob(Scroller* s, double f, unsigned modifiers = 0, int steps = 4);
// Presses and releases a key, given as its character (function keys as KeyChar).
void key(Window* w, char32_t c, unsigned modifiers = 0);
// Only the release of a key, as a window gets it when the press went to another one (a message
// box that the press closed).
void keyRelease(Window* w, char32_t c);
void modifierKey(Window* w, Modifier m, bool down);
// Focuses the field and types the text one key at a time.
void typeText(TextField* f, const std::string& text);
// Presses Return in the field with the focus, ending its editing.
void pressReturn(Window* w);
// Chooses an item as the pop-up's menu does when the user picks it.
void chooseItem(PopUp* p, int i);
// Clicks a tab or a segment.
void selectTab(TabView* t, int i);
void selectSegment(Segmented* s, int i);
// The window's close box.
void closeBox(Window* w);

}  // namespace ak::synth
