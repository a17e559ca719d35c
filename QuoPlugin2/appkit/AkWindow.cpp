// Windows, the modal run and the layer's input filter.

#include "AkQt.h"
#include "AkView.h"
#include "AkX11Hold.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <optional>

namespace ak {
namespace {

// Windows in creation order: the constructor appends and the destructor erases, so no entry
// outlives its window.
std::vector<Window*>& windows() {
    static std::vector<Window*> w;
    return w;
}

// Null for objects that are not widgets and for widgets whose top level belongs to no Window, such
// as a pop-up list.
Window* windowOf(QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return nullptr;
    QWidget* top = w->window();
    for (Window* win : windows())
        if (win->top() == top) return win;
    return nullptr;
}

// Characters of a key as the platform reports them, function keys in its private range.
char32_t keyChar(const QKeyEvent* e) {
    // Named keys are matched before the text, because Backspace or Escape would otherwise yield
    // their control characters.
    switch (e->key()) {
        case Qt::Key_Backspace: return KeyBackspace;
        case Qt::Key_Delete: return KeyForwardDelete;
        case Qt::Key_Escape: return KeyEscape;
        case Qt::Key_Up: return KeyUpArrow;
        case Qt::Key_Down: return KeyDownArrow;
        case Qt::Key_Left: return KeyLeftArrow;
        case Qt::Key_Right: return KeyRightArrow;
        case Qt::Key_F1: return KeyF1;
        case Qt::Key_F2: return KeyF2;
        case Qt::Key_F3: return KeyF3;
        default: break;
    }
    const QString t = e->text();
    if (!t.isEmpty()) return t.toUcs4().value(0);
    // Without text the key code serves. Qt numbers letters by their capitals, so Key_A (0x41)
    // becomes 'a'.
    if (e->key() >= Qt::Key_Space && e->key() <= Qt::Key_AsciiTilde) return char32_t(QChar(e->key()).toLower().unicode());
    return 0;
}

unsigned modifierBit(int key) {
    switch (key) {
        case Qt::Key_Shift: return ModShift;
        case Qt::Key_Control: return ModControl;
        case Qt::Key_Alt: return ModOption;
        case Qt::Key_Meta: return ModCommand;
        case Qt::Key_CapsLock: return ModCapsLock;
        default: return 0;
    }
}

// Watches every event of the application for the layer's windows: the event being handled,
// mouse moves for tracking rectangles, right-button releases, keys and modifier changes.
class InputFilter : public QObject {
public:
    // Caps Lock state, kept here because Qt's keyboard modifiers do not include it. Each press of
    // the key toggles it.
    unsigned caps = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        // The filter sits on the application and sees all its events, so the types it has no use
        // for leave first.
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease &&
            t != QEvent::MouseMove && t != QEvent::KeyPress && t != QEvent::KeyRelease)
            return false;
        Window* win = windowOf(o);
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!win) {
                // A key event may be addressed to an object outside the layer's widgets; the focus
                // widget then tells whose key it is.
                if (QWidget* f = QApplication::focusWidget()) win = windowOf(f);
            }
            if (!win || k->isAutoRepeat()) return false;
            // A key event that propagates to parents passes here once per widget: handle it once.
            if (e == last_ && t == lastType_) return false;
            last_ = e;
            lastType_ = t;
            // A modifier's own key sets or clears its bit by hand, so the delegate gets the state
            // after the event: Shift pressed with Control held gives both bits, and releasing
            // Shift leaves Control.
            if (const unsigned bit = modifierBit(k->key())) {
                unsigned mods = modifiersFromQt(k->modifiers()) | caps;
                if (bit == ModCapsLock) {
                    // Only the press toggles; the release reports the same state again.
                    if (t == QEvent::KeyPress) caps ^= ModCapsLock;
                    mods = (mods & ~ModCapsLock) | caps;
                } else if (t == QEvent::KeyPress) {
                    mods |= bit;
                } else {
                    mods &= ~bit;
                }
                setCurrentEvent({0, mods});
                win->handleFlags(mods);
                return false;
            }
            // Recorded before the pop-up check, so the current event is up to date even for keys
            // that go no further here.
            setCurrentEvent({0, modifiersFromQt(k->modifiers()) | caps});
            // Keys typed while a pop-up list is open belong to the list: Escape closes it and
            // must not cancel the dialog behind it.
            if (QApplication::activePopupWidget()) return false;
            // A key acts on its release (Escape cancels then) only in the window that got its
            // press: the release of an Escape that closed a message box over the dialog is not
            // the dialog's.
            if (t == QEvent::KeyPress) {
                pressedIn_[k->key()] = win;
            } else {
                const auto at = pressedIn_.find(k->key());
                const bool ours = at != pressedIn_.end() && at->second == win;
                // The entry goes even when the release lands in another window, so an old press
                // cannot match a later release.
                if (at != pressedIn_.end()) pressedIn_.erase(at);
                if (!ours) return false;
            }
            if (t == QEvent::KeyPress && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                // Return in an editable line field stays with the field. Elsewhere it clicks the
                // default button, and returning true keeps the key from the focused widget and
                // from handleKeyDown. With no button to press, it goes on as an ordinary key.
                auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (!(field && !field->isReadOnly()) && win->pressDefaultButton()) return true;
            }
            if (t == QEvent::KeyRelease) win->handleKeyUp(keyChar(k));
            if (t == QEvent::KeyPress) win->handleKeyDown(keyChar(k));
            return false;
        }
        auto* m = static_cast<QMouseEvent*>(e);
        // Starts from the previous event so that the click count carries over: after a double
        // click, the release and the moves of the drag still read 2, until another event sets it
        // anew.
        EventInfo info = currentEvent();
        info.modifiers = modifiersFromQt(m->modifiers()) | caps;
        if (t == QEvent::MouseButtonPress) info.clickCount = 1;
        if (t == QEvent::MouseButtonDblClick) info.clickCount = 2;
        setCurrentEvent(info);
        if (!win || t != QEvent::MouseMove) return false;
        // Qt hands a copy of a mouse event to each parent it propagates to: one move, one report.
        const QPointF g = m->globalPosition();
        if (g == lastMove_ && m->timestamp() == lastStamp_ && win == lastWin_) return false;
        lastMove_ = g;
        lastStamp_ = m->timestamp();
        lastWin_ = win;
        // Qt measures y down from the top, the layer up from the bottom: in a window 400 high, a
        // Qt y of 30 becomes 370.
        const QPointF local = win->top()->mapFromGlobal(g);
        win->handleMouseMove({local.x(), win->top()->height() - local.y()});
        return false;
    }

private:
    // Kept only for comparison and not dereferenced, since the event may be gone by the next call.
    const QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    std::map<int, const Window*> pressedIn_;  // by Qt key: the window its press went to
    QPointF lastMove_{-1e9, -1e9};
    quint64 lastStamp_ = 0;
    Window* lastWin_ = nullptr;
};

// Null until ensureApplication installs the filter; its check keeps this to one filter, so no
// event is reported twice.
InputFilter* g_filter = nullptr;

class TopWidget : public QWidget {
public:
    explicit TopWidget(Window* w) : win_(w) {}

protected:
    // The delegate decides through handleClose; ignoring the event keeps the window open.
    // Window::close hides the widget directly and does not pass here.
    void closeEvent(QCloseEvent* e) override {
        if (win_->handleClose())
            e->accept();
        else
            e->ignore();
    }
    // A right-button release that no view took reaches the window, as in a responder chain.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::RightButton) return QWidget::mouseReleaseEvent(e);
        win_->handleRightUp({e->position().x(), height() - e->position().y()});
    }
    // Brings a resize by the user or the window manager into the view tree. A resize begun by
    // resizeTop also comes back here, and ends because the sizes then agree.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        win_->resizeTop(Size{double(e->size().width()), double(e->size().height())});
    }

private:
    Window* win_;
};

}  // namespace

const std::vector<Window*>& allWindows() { return windows(); }

// Searched from the newest window back, so with nested modal runs the window created last is the
// one returned.
Window* modalWindow() {
    for (auto it = windows().rbegin(); it != windows().rend(); ++it)
        if ((*it)->isInModalRun()) return *it;
    return nullptr;
}

bool displayAvailable() {
    // A variable that is set but empty counts as absent.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

bool interactiveDisplay() {
    if (!displayAvailable()) return false;
    // The prefix test also covers a platform name followed by options. The running application is
    // asked as well, since its platform may have been chosen by other means than the variable.
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && std::string_view(p).starts_with("offscreen")) return false;
    return !(QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("offscreen"));
}

bool openUrl(const std::string& url) {
    ensureApplication();
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

namespace {
// Empty until setLocalFileOpener is called. Being a local static, it is constructed on first use,
// whatever the order of static initialisation.
std::function<bool(const std::string&)>& localFileOpener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}
}  // namespace

void setLocalFileOpener(std::function<bool(const std::string&)> opener) { localFileOpener() = std::move(opener); }

bool openLocalFile(const std::string& path) {
    // An installed opener replaces the desktop service entirely: its result is final, and no
    // application is created for it.
    if (localFileOpener()) return localFileOpener()(path);
    ensureApplication();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string localeDisplayName() {
    QString id;
    // The first variable that is not empty wins, in the order of precedence POSIX gives them for
    // messages.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* s = std::getenv(v); s && *s) {
            id = QString::fromLocal8Bit(s);
            break;
        }
    // Drops the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE", which gives "German
    // (Germany)".
    id = id.section('.', 0, 0).section('@', 0, 0);
    // An unset, C or POSIX locale names no real language, so it is shown as English (United
    // States).
    const QLocale l = id.isEmpty() || id == "C" || id == "POSIX" ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                                 : QLocale(id);
    return QStringLiteral("%1 (%2)")
        .arg(QLocale::languageToString(l.language()), QLocale::territoryToString(l.territory()))
        .toStdString();
}

// Call before creating any widget. An application that already exists, such as a host's, is used
// as it is.
void ensureApplication() {
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, so they must last as long as it does.
        static int argc = 1;
        static char name[] = "quo";
        static char* argv[] = {name, nullptr};
        // Taken before the application connects and released at the end of this block, after its
        // constructor has run.
        std::optional<X11Hold> hold;
        if (applicationUsesX11()) hold.emplace();
        new QApplication(argc, argv);
        useDialogFont();
    }
    // Checked apart from the application, so the filter is also installed on one created
    // elsewhere.
    if (!g_filter) {
        g_filter = new InputFilter;
        QApplication::instance()->installEventFilter(g_filter);
    }
}

void processEvents(int ms) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    // processEvents returns as soon as nothing is pending, so a positive ms needs a loop of its
    // own to wait the time out while still handling events. With 0, only what is pending is
    // handled.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The application is the timer's context: fn runs in its thread, and is dropped if the application
// is destroyed first.
void singleShot(int ms, std::function<void()> fn) { QTimer::singleShot(ms, QApplication::instance(), std::move(fn)); }

int64_t largestScreenArea() {
    int64_t best = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const double k = s->devicePixelRatio();
        // The ratio applies to both sides, giving physical pixels: 1920 by 1080 at ratio 2 counts
        // 8294400. Without screens the result is 0.
        best = std::max(best, int64_t(double(g.width()) * g.height() * k * k));
    }
    return best;
}

Size screenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {0, 0};
    const QRect g = s->availableGeometry();
    return {double(g.width()), double(g.height())};
}

// ---------------------------------------------------------------- Window

Window::Window(Size content) {
    ensureApplication();
    auto* top = new TopWidget(this);
    top->setAttribute(Qt::WA_DeleteOnClose, false);
    top->setFocusPolicy(Qt::ClickFocus);
    top->setMouseTracking(true);
    windows().push_back(this);
    content_.reset(new View(top, true));
    park_ = new QWidget(top);
    park_->hide();
    resizeTop(content);
}

Window::~Window() {
    if (loop_) static_cast<QEventLoop*>(loop_)->exit(0);
    // A copy, so the loop stays valid if deleting a view takes it out of parked_ through
    // forgetParked.
    auto parked = parked_;
    for (View* v : parked) delete v;
    content_.reset();
    auto& w = windows();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

QWidget* Window::top() const { return content_ ? content_->qwidget() : nullptr; }

// Keeps a detached view alive under a hidden child widget. The window deletes it in its destructor
// unless forgetParked has withdrawn it.
void Window::park(View* v) {
    v->qwidget()->setParent(park_);
    parked_.push_back(v);
}

void Window::forgetParked(View* v) { parked_.erase(std::remove(parked_.begin(), parked_.end(), v), parked_.end()); }

bool Window::isParked(const View* v) const { return std::find(parked_.begin(), parked_.end(), v) != parked_.end(); }

void Window::resizeTop(Size s) {
    if (!content_) return;
    View& c = *content_;
    const Size old{c.frame_.w, c.frame_.h};
    // The frame is stored before the widget is resized, because the resize event calls back in
    // here. A width of 300.4 resizes the widget to 300; the event then stores 300 and lays out
    // once more, and the next comparison finds nothing to do.
    c.frame_ = {0, 0, s.w, s.h};
    QWidget* t = top();
    const QSize want(int(std::lround(s.w)), int(std::lround(s.h)));
    if (t->size() != want) t->resize(want);
    if (old.w != s.w || old.h != s.h) {
        c.layoutSubviews(old);
        if (delegate_) delegate_->windowDidResize();
    }
}

void Window::setTitle(const std::string& macRoman) { top()->setWindowTitle(toQ(macRoman)); }
std::string Window::title() const { return fromQ(top()->windowTitle()); }
void Window::setContentSize(Size s) { resizeTop(s); }
Size Window::contentSize() const { return {content_->frame_.w, content_->frame_.h}; }
void Window::setMinContentSize(Size s) { top()->setMinimumSize(int(s.w), int(s.h)); }

void Window::setFloating(bool on) {
    // Qt hides a visible window when its flags change, so it has to be shown again afterwards.
    top()->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

bool Window::isFloating() const { return top()->windowFlags() & Qt::WindowStaysOnTopHint; }

void Window::center() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect g = s->availableGeometry();
    top()->move(g.center() - QPoint(top()->width() / 2, top()->height() / 2));
}

void Window::makeKeyAndOrderFront() {
    top()->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) top()->raise();
    top()->activateWindow();
    QApplication::setActiveWindow(top());
}

bool Window::isVisible() const { return top()->isVisible(); }

// Only hides: the delegate is not asked, and a modal run goes on until stopModal.
void Window::close() {
    top()->hide();
}

int Window::runModal() {
    // A stop asked for before the run is honoured once: after stopModal(1), the next runModal
    // returns 1 without showing the window, and the one after that runs normally.
    if (stopAsked_) {
        stopAsked_ = false;
        return code_;
    }
    // Set before the window is shown, since Qt applies a change of modality only at the next show.
    top()->setWindowModality(Qt::ApplicationModal);
    if (!top()->isVisible()) makeKeyAndOrderFront();
    QEventLoop loop;
    // Points to a local of this call, so it is valid only while exec runs and is cleared
    // afterwards.
    loop_ = &loop;
    running_ = true;
    const int code = loop.exec();
    running_ = stopping_ = false;
    loop_ = nullptr;
    return code;
}

void Window::stopModal(int code) {
    if (stopping_) return;  // the first stop of a run names its code
    if (running_ && loop_) {
        stopping_ = true;
        static_cast<QEventLoop*>(loop_)->exit(code);
    } else {
        // With no run under way the code is kept for the next runModal; a later stop before it
        // replaces the code.
        stopAsked_ = true;
        code_ = code;
    }
}

void Window::setDefaultButton(Button* b) {
    if (default_ && default_ != b) default_->setDefault(false);
    default_ = b;
    if (b) b->setDefault(true);
}

bool Window::pressDefaultButton() {
    Button* b = default_;
    // A parked or hidden button is not clicked; false lets the input filter treat Return as an
    // ordinary key.
    if (!b || isParked(b) || b->isHiddenOrHasHiddenAncestor()) return false;
    b->performClick();
    return true;
}

void Window::makeFirstResponder(View* v) {
    QWidget* f = QApplication::focusWidget();
    if (v) {
        v->qwidget()->setFocus(Qt::OtherFocusReason);
    } else {
        // Null means no view has the focus: the top widget takes it, which firstResponder reports
        // as null.
        if (f && f->window() == top()) f->clearFocus();
        top()->setFocus(Qt::OtherFocusReason);
    }
}

View* Window::firstResponder() const {
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != top() || f == top()) return nullptr;
    return View::fromWidget(f);
}

Point Window::mouseLocation() const {
    const QPoint l = top()->mapFromGlobal(QCursor::pos());
    return {double(l.x()), double(top()->height() - l.y())};
}

int64_t Window::addTrackingRect(Rect r, int userData) {
    const int64_t tag = nextTag_++;
    // Starts as outside, so a pointer already within the rectangle is reported as entering at its
    // next move.
    tracks_.push_back({tag, r, userData, false});
    return tag;
}

void Window::removeTrackingRect(int64_t tag) {
    // An unknown tag changes nothing, and removing a rectangle the pointer is in sends no
    // mouseExited.
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), [tag](const Track& t) { return t.tag == tag; }),
                  tracks_.end());
}

void Window::setCursor(const Cursor* c) {
    if (c && c->hasImage())
        top()->setCursor(c->impl()->cursor);
    else
        top()->unsetCursor();
}

bool Window::saveImage(const std::string& path) const {
    return top()->grab().save(QString::fromStdString(path), "PNG");
}

void Window::handleMouseMove(Point p) {
    // Copies: a delegate may add or remove rectangles while it handles one.
    std::vector<std::pair<int, bool>> changes;
    for (Track& t : tracks_) {
        const bool in = t.r.contains(p);
        if (in != t.inside) {
            t.inside = in;
            changes.emplace_back(t.user, in);
        }
    }
    if (!delegate_) return;
    // Reports follow the order in which rectangles were added, not exits first: moving from A to
    // B, with B added earlier, enters B before leaving A. The move itself comes last.
    for (auto [user, in] : changes) {
        if (in)
            delegate_->mouseEntered(user);
        else
            delegate_->mouseExited(user);
    }
    delegate_->mouseMoved(p);
}

void Window::handleRightUp(Point p) {
    if (delegate_) delegate_->rightMouseUp(p);
}

void Window::handleKeyUp(char32_t c) {
    if (delegate_ && c) delegate_->keyUp(c);
}

void Window::handleKeyDown(char32_t c) {
    if (delegate_) delegate_->keyDown(c);
}

void Window::handleFlags(unsigned m) {
    if (delegate_) delegate_->flagsChanged(m);
}

// Without a delegate the window may close.
bool Window::handleClose() { return delegate_ ? delegate_->windowShouldClose() : true; }

}  // namespace ak
