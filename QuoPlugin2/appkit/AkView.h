#pragma once
// Views, controls and windows of the AppKit layer. No Qt type appears here: the framework
// sees frames in points in the parent's coordinates (origin bottom-left, y upward unless the
// parent is flipped) and texts in Mac Roman; Qt stays behind these classes.

#include "AkTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace ak {

class Window;
class View;
class Cursor;

// True when windows can be shown: a window system, or Qt's offscreen platform, is named.
bool displayAvailable();
// A display a person looks at: not the offscreen platform, where a modal question would wait
// for an answer that never comes.
bool interactiveDisplay();
// Opens an address, or a local file with its default application, through the desktop's
// services (never a shell); false when nothing could open it.
bool openUrl(const std::string& url);
bool openLocalFile(const std::string& path);
// Tests: what opens local files instead of the desktop (none: the desktop again).
void setLocalFileOpener(std::function<bool(const std::string&)> opener);
// Display name in US English of the current locale (from LC_ALL, LC_MESSAGES or LANG), UTF-8.
std::string localeDisplayName();
// Creates the process's application object when the host has none.
void ensureApplication();
// Runs pending events (and timers) for about ms milliseconds.
void processEvents(int ms = 0);
// The event being handled by the current action (click count, modifiers).
EventInfo currentEvent();
// The modifier keys held right now (Modifier bits), read from the keyboard; none where there is
// no keyboard to ask (no display, or the offscreen platform).
unsigned keyboardModifiers();
// A text of a view that needs more room than it has (widths and heights in points).
struct TextFitProblem {
    std::string text;  // Mac Roman
    double need = 0, room = 0;
    const char* why = "";
};
// The texts a view shows (its title or label, pop-up items, tab and segment labels) that are
// wider than the room inside the view, cut by the edges of its superview, or covered by a shown
// control beside them; measured with the fonts the widgets draw with.
std::vector<TextFitProblem> textFitProblems(const View* v);

// The window of the innermost modal run, or null.
Window* modalWindow();
// Calls fn once on the main thread after ms milliseconds.
void singleShot(int ms, std::function<void()> fn);
// Largest screen area in device pixels (points x scale squared), and the usable screen size in points.
int64_t largestScreenArea();
Size screenSize();

class View {
public:
    View();  // plain container view
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const { return frame_; }
    Rect bounds() const { return {0, 0, frame_.w, frame_.h}; }
    void setFrame(Rect r);
    void setFrameOrigin(Point p) { setFrame({p.x, p.y, frame_.w, frame_.h}); }
    void setFrameSize(Size s) { setFrame({frame_.x, frame_.y, s.w, s.h}); }

    View* superview() const { return super_; }
    const std::vector<View*>& subviews() const { return subs_; }
    void addSubview(View* v);
    // Takes the view out of its superview and parks it: alive, hidden from sight, not a window.
    void removeFromSuperview();
    Window* window() const;

    bool isFlipped() const { return flipped_; }
    void setFlipped(bool f);
    void setHidden(bool h);
    bool isHidden() const { return hidden_; }
    bool isHiddenOrHasHiddenAncestor() const;
    virtual void setEnabled(bool e);
    bool isEnabled() const { return enabled_; }
    void setAutoresizingMask(unsigned m) { mask_ = m; }
    unsigned autoresizingMask() const { return mask_; }
    void setAutoresizesSubviews(bool a) { autoresizes_ = a; }
    void setToolTip(const std::string& macRoman);
    void setFocusRing(bool on);
    void setNeedsDisplay();
    void setCursor(const Cursor* c);

    // The size that fits the view's content; sizeToFit keeps the frame's origin.
    virtual Size fittingSize() const;
    void sizeToFit() { setFrameSize(fittingSize()); }

    // Point conversions between this view and another view of the same window (null: the window).
    Point convertTo(Point p, const View* other) const;
    Point convertFrom(Point p, const View* other) const;

    // Caller's word for the view, free for the framework (e.g. the control index).
    int tag = -1;
    // The view's class name as the window system lists it.
    void setName(const std::string& name);
    std::string name() const;

    QWidget* qwidget() const { return w_; }
    // Device pixels per point of the screen the view is shown on.
    double backingScale() const;
    static View* fromWidget(const QWidget* w);

protected:
    explicit View(QWidget* w);
    // A view for a window's own top-level widget: never parked.
    View(QWidget* w, bool topLevel);
    void adopt(QWidget* w);
    // Re-applies the frame and every subview's frame after a size change of this view.
    void layoutSubviews(Size oldSize);
    // Lays out a view's own parts after its size changed.
    virtual void frameChanged(Size oldSize) {}
    friend class Window;
    friend struct ViewAccess;

private:
    void place();

    QWidget* w_ = nullptr;
    View* super_ = nullptr;
    std::vector<View*> subs_;
    Rect frame_;
    Size laidOut_;
    unsigned mask_ = 0;
    bool autoresizes_ = true;
    bool flipped_ = false;
    bool hidden_ = false;
    bool enabled_ = true;
    bool parked_ = false;
};

class Control : public View {
public:
    using Action = std::function<void()>;
    void setAction(Action a) { action_ = std::move(a); }
    void setControlSize(ControlSize s);
    ControlSize controlSize() const { return size_; }
    // Pixel size of the system font for a control size.
    static int fontPixels(ControlSize s);

protected:
    using View::View;
    // Only a user's action fires: code that changes a value never calls this.
    void fire() {
        if (action_) action_();
    }
    Action action_;
    ControlSize size_ = ControlSize::Regular;
};

// Scroll bar with arrows at both ends and a knob of fixed proportion.
class Scroller : public Control {
public:
    Scroller();
    void setFloatValue(double f);
    double floatValue() const { return value_; }
    void setKnobProportion(double p);
    double knobProportion() const { return knob_; }
    // The part the user hit, for the action being fired.
    HitPart hitPart() const { return hit_; }

    // Geometry and input of the drawn scroller, in its own widget pixels.
    struct Layout {
        bool horizontal;
        double arrow, trackStart, trackLen, knobLen, knobStart;
    };
    Layout layout() const;
    void userPress(double along, bool jump);
    void userDrag(double along);
    void userRelease();

private:
    double value_ = 0, knob_ = 0.05;
    HitPart hit_ = HitPart::None;
    bool tracking_ = false;
    double grab_ = 0;
};

class Button : public Control {
public:
    enum class Kind { Push, Switch, Square, Toggle, ImageSwitch, Image, Disclosure, Help, Link, DisclosureButton, Textured };
    explicit Button(Kind k);
    Kind kind() const { return kind_; }
    void setTitle(const std::string& macRoman);
    std::string title() const;
    void setState(int on);
    int state() const;
    // Loads an image file (UTF-8 path); false leaves the button without image.
    bool setImage(const std::string& path);
    void setTextColor(uint32_t bgr);
    void setFontPixels(int px);
    Size fittingSize() const override;
    // The cell's background and the colour of its whole title, 0x00BBGGRR; read back for tests.
    void setBackForeColor(uint32_t back, uint32_t fore);
    uint32_t backColor() const;
    uint32_t titleColor() const;
    // Drawn as the window's default button (see Window::setDefaultButton).
    void setDefault(bool on);
    // A click as the user's, when the button is enabled.
    void performClick();

private:
    Kind kind_;
};

class PopUp : public Control {
public:
    PopUp();
    void removeAllItems();
    void addItem(const std::string& macRoman);
    void addSeparator();
    int itemCount() const;
    std::string itemTitle(int i) const;
    bool isSeparator(int i) const;
    void selectItem(int i);
    int selectedIndex() const;
    void userChoose(int i);
};

// One-line editable field, or a static, possibly multi-line, text.
class TextField : public Control {
public:
    explicit TextField(bool editable);
    bool isEditable() const { return editable_; }
    void setString(const std::string& macRoman);
    std::string string() const;
    void setAlignment(Align a);
    // A static text's lines start at the top of its frame instead of being centred in it.
    void setTopAligned(bool top);
    void setTextColor(uint32_t bgr);
    void setBackgroundColor(uint32_t bgr);
    void setDrawsBackground(bool on);
    // Typing calls onChanged after every edit; onEnded when editing ends (Return or focus loss).
    void setOnChanged(Action a) { changed_ = std::move(a); }
    void setOnEnded(Action a) { ended_ = std::move(a); }
    bool isEditing() const;
    Size fittingSize() const override;

private:
    friend struct ViewAccess;
    bool editable_;
    bool top_ = false;
    Action changed_, ended_;
};

class Box : public View {
public:
    Box();
    void setTitle(const std::string& macRoman);
    std::string title() const;
};

class TabView : public Control {
public:
    TabView();
    // Appends a page with a new empty view and returns the view.
    View* addPage(const std::string& identifier);
    // Removes page i; its view is parked and returned (the caller decides its fate).
    View* removePage(int i);
    int pageCount() const;
    std::string pageIdentifier(int i) const;
    void setPageLabel(int i, const std::string& macRoman);
    std::string pageLabel(int i) const;
    View* pageView(int i) const;
    // Makes v page i's view (taken out of its superview first); the old page view is parked.
    void setPageView(int i, View* v);
    void selectPage(int i);
    int selectedPage() const;
    // Index of the tab under a point in this view's coordinates, or -1; a tab's rectangle.
    int tabAt(Point p) const;
    Rect tabRect(int i) const;
    // Offset of a page view's frame inside the tab view (pages fill the content area).
    Rect contentRect() const;

protected:
    void frameChanged(Size oldSize) override;

private:
    std::vector<View*> pages_;
    std::vector<std::string> ids_;
};

class Segmented : public Control {
public:
    Segmented();
    void setSegmentCount(int n);
    int segmentCount() const;
    void setLabel(int i, const std::string& macRoman);
    std::string label(int i) const;
    void selectSegment(int i);
    int selectedSegment() const;
    Rect segmentRect(int i) const;
    Size fittingSize() const override;

protected:
    void frameChanged(Size oldSize) override;
};

class Progress : public View {
public:
    Progress();
    void setRange(double lo, double hi);
    void setValue(double v);
    double value() const;
};

// Mouse input of a drawn view, in the view's coordinates.
struct MouseEvent {
    enum Type { Down, Up, Move, Drag, Enter, Exit, Wheel } type;
    Point point;
    MouseButton button = MouseButton::Left;
    unsigned modifiers = 0;
    int clickCount = 1;
    double wheelDelta = 0;
};

// A view that the framework draws into: fill colour, an RGB picture and an optional border.
class Canvas : public Control {
public:
    Canvas();
    void setFillColor(uint32_t bgr);
    void clearFill();
    // Copies an 8-bit RGB (3 bytes a pixel) or RGBA (4) picture; drawn at dest in view points.
    void setPicture(const uint8_t* data, int width, int height, int64_t rowBytes, int channels, Rect dest);
    void clearPicture();
    void setBorder(uint32_t bgr, int width);
    void setMouseHandler(std::function<void(const MouseEvent&)> h) { mouse_ = std::move(h); }
    bool hasMouseHandler() const { return bool(mouse_); }
    void deliver(const MouseEvent& e) {
        if (mouse_) mouse_(e);
    }
    void userClick() { fire(); }

private:
    std::function<void(const MouseEvent&)> mouse_;
};

class Cursor {
public:
    // Image file (UTF-8 path) and hot spot from the top-left; a missing file gives a cursor without image.
    Cursor(const std::string& path, double hotX, double hotY);
    ~Cursor();
    bool hasImage() const;
    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    std::unique_ptr<Impl> d_;
};

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose() { return true; }
    virtual void windowDidResize() {}
    virtual void keyUp(char32_t c) {}
    // A key pressed; c is 0 for a key without a character.
    virtual void keyDown(char32_t c) {}
    virtual void flagsChanged(unsigned modifiers) {}
    virtual void mouseMoved(Point windowPoint) {}
    virtual void rightMouseUp(Point windowPoint) {}
    virtual void mouseEntered(int userData) {}
    virtual void mouseExited(int userData) {}
};

// A window whose content view is not flipped; stays above the host's windows when floating.
class Window {
public:
    explicit Window(Size content);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    View* contentView() const { return content_.get(); }
    void setDelegate(WindowDelegate* d) { delegate_ = d; }
    WindowDelegate* delegate() const { return delegate_; }
    void setTitle(const std::string& macRoman);
    std::string title() const;
    void setContentSize(Size s);
    Size contentSize() const;
    void setMinContentSize(Size s);
    void setFloating(bool on);
    bool isFloating() const;
    void center();
    void makeKeyAndOrderFront();
    bool isVisible() const;
    void close();

    // Runs the window modally until stopModal; a stop asked for before the run ends it at once.
    int runModal();
    void stopModal(int code);
    bool isInModalRun() const { return running_ && !stopping_; }

    // Return and Enter press the default button, unless an editable text field has the focus
    // (there they end the editing, as in every field) or a menu is open. Escape reaches the
    // delegate's keyUp as any key does.
    void setDefaultButton(Button* b);
    Button* defaultButton() const { return default_; }
    bool pressDefaultButton();

    // Null makes the window its own first responder.
    void makeFirstResponder(View* v);
    // The view holding the keyboard focus, or null when the window itself has it.
    View* firstResponder() const;
    Point mouseLocation() const;

    // Rectangles in content-view coordinates that report enter and exit with their user data.
    int64_t addTrackingRect(Rect r, int userData);
    void removeTrackingRect(int64_t tag);
    size_t trackingRectCount() const { return tracks_.size(); }

    void setCursor(const Cursor* c);
    // Renders the window's content into a PNG file.
    bool saveImage(const std::string& path) const;

    // Layer internals: parking, the top-level widget, input from the layer's event filter.
    void park(View* v);
    void forgetParked(View* v);
    bool isParked(const View* v) const;
    void resizeTop(Size s);
    QWidget* top() const;
    void handleMouseMove(Point windowPoint);
    void handleRightUp(Point windowPoint);
    void handleKeyUp(char32_t c);
    void handleKeyDown(char32_t c);
    void handleFlags(unsigned modifiers);
    bool handleClose();

private:
    struct Track {
        int64_t tag;
        Rect r;
        int user;
        bool inside;
    };
    std::unique_ptr<View> content_;
    WindowDelegate* delegate_ = nullptr;
    std::vector<Track> tracks_;
    int64_t nextTag_ = 1;
    std::vector<View*> parked_;
    QWidget* park_ = nullptr;
    Button* default_ = nullptr;
    bool running_ = false, stopping_ = false, stopAsked_ = false;
    int code_ = 0;
    void* loop_ = nullptr;
};

}  // namespace ak
