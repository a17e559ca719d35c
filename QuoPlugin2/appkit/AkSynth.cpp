/*
 * Plays a user's input to the dialogs by building Qt mouse and key events and sending them
 * straight to a widget, which handles them before the call returns. Mouse input first turns a
 * point of a view, window or scroller into a widget and a local position, then passes through one
 * function that also moves the real cursor. Keys go to the focused widget of the given window, or
 * to its top widget, while typed text goes to its field directly. Positions come from the current
 * geometry, so the widgets must be laid out beforehand.
 */
#include "AkSynth.h"

#include "AkQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ak::synth {
namespace {

// Qt has no modifier for caps lock, so that bit is dropped.
Qt::KeyboardModifiers qtMods(unsigned m) {
    Qt::KeyboardModifiers r;
    if (m & ModShift) r |= Qt::ShiftModifier;
    if (m & ModControl) r |= Qt::ControlModifier;
    if (m & ModOption) r |= Qt::AltModifier;
    if (m & ModCommand) r |= Qt::MetaModifier;
    return r;
}

Qt::MouseButton qtButton(MouseButton b) {
    return b == MouseButton::Left ? Qt::LeftButton : b == MouseButton::Right ? Qt::RightButton : Qt::MiddleButton;
}

// b is the button that changes, held the buttons down after the event: a press has both set, a
// release has held empty, a move has b empty.
void mouse(QWidget* target, QEvent::Type t, QPoint local, Qt::MouseButton b, Qt::MouseButtons held,
           Qt::KeyboardModifiers m) {
    const QPointF global = target->mapToGlobal(QPointF(local));
    if (QCursor::pos() != global.toPoint()) {
        // The platform reports the move itself; let it arrive before the button does.
        QCursor::setPos(global.toPoint());
        // Pending handlers run here too, so target must survive them.
        QCoreApplication::processEvents();
        // A plain move has now arrived through the platform, and sending it again would double it.
        // With the left button held it is still sent, since the platform knows nothing of the
        // simulated button.
        if (t == QEvent::MouseMove && !(held & Qt::LeftButton)) return;
    }
    QMouseEvent e(t, QPointF(local), global, b, held, m);
    QApplication::sendEvent(target, &e);
}

// The deepest widget under a point of v, and the point in its coordinates.
QWidget* target(View* v, Point p, QPoint& local) {
    QWidget* w = v->qwidget();
    // An unflipped view counts y from its bottom: y 10 in a view 50 high becomes 40.
    const QPoint q(int(p.x), v->isFlipped() ? int(p.y) : int(v->frame().h - p.y));
    QWidget* child = w->childAt(q);
    QWidget* t = child ? child : w;
    local = t->mapFrom(w, q);
    return t;
}

// Gives the key code and the text its event carries. Keys such as arrows leave text untouched, so
// callers pass it in empty.
Qt::Key qtKey(char32_t c, QString& text) {
    switch (c) {
        case KeyBackspace: return Qt::Key_Backspace;
        case KeyForwardDelete: return Qt::Key_Delete;
        case KeyEscape: return Qt::Key_Escape;
        case KeyUpArrow: return Qt::Key_Up;
        case KeyDownArrow: return Qt::Key_Down;
        case KeyLeftArrow: return Qt::Key_Left;
        case KeyRightArrow: return Qt::Key_Right;
        case KeyF1: return Qt::Key_F1;
        case KeyF2: return Qt::Key_F2;
        case KeyF3: return Qt::Key_F3;
        case '\r': text = "\r"; return Qt::Key_Return;
        case KeyEnter: text = "\r"; return Qt::Key_Enter;
        default: break;
    }
    text = QString::fromUcs4(&c, 1);
    // Qt's codes for ASCII letters are the capitals: 'a' gives Key_A, and only the text keeps the
    // case. Characters beyond ASCII are told by their text alone.
    if (c < 0x80) return Qt::Key(QChar(char16_t(c)).toUpper().unicode());
    return Qt::Key_unknown;
}

// Focus in another window doesn't count; the top widget gets the key then.
QWidget* keyTarget(Window* w) {
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == w->top() ? f : w->top();
}

}  // namespace

void clickAt(View* v, Point p, MouseButton b, int clickCount, unsigned modifiers) {
    QPoint local;
    QWidget* t = target(v, p, local);
    const Qt::MouseButton qb = qtButton(b);
    const Qt::KeyboardModifiers m = qtMods(modifiers);
    // From the second round on the press is a double-click, as Qt reports it: a count of 2 sends
    // press, release, double-click, release. The widget is looked up once, so it must survive the
    // first click.
    for (int k = 0; k < clickCount; ++k) {
        mouse(t, k == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, local, qb, qb, m);
        mouse(t, QEvent::MouseButtonRelease, local, qb, Qt::NoButton, m);
    }
}

void click(View* v, int clickCount, unsigned modifiers) {
    clickAt(v, {v->frame().w / 2, v->frame().h / 2}, MouseButton::Left, clickCount, modifiers);
}

// The widget under the first point gets the whole drag, as with Qt's mouse grab, so later points
// are converted to its coordinates and may lie outside it. A path of one point is a press and a
// release on the spot.
void drag(View* v, const std::vector<Point>& path, MouseButton b) {
    if (path.empty()) return;
    QPoint local;
    QWidget* t = target(v, path.front(), local);
    const QWidget* w = v->qwidget();
    auto in = [&](Point p) {
        return t->mapFrom(w, QPoint(int(p.x), v->isFlipped() ? int(p.y) : int(v->frame().h - p.y)));
    };
    const Qt::MouseButton qb = qtButton(b);
    mouse(t, QEvent::MouseButtonPress, local, qb, qb, Qt::NoModifier);
    for (size_t k = 1; k < path.size(); ++k) mouse(t, QEvent::MouseMove, in(path[k]), Qt::NoButton, qb, Qt::NoModifier);
    mouse(t, QEvent::MouseButtonRelease, in(path.back()), qb, Qt::NoButton, Qt::NoModifier);
}

// Leaves the button down until releaseAt, which looks up its widget afresh and may reach another
// one if its point differs.
void pressAt(View* v, Point p) {
    QPoint local;
    QWidget* t = target(v, p, local);
    mouse(t, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

void releaseAt(View* v, Point p) {
    QPoint local;
    QWidget* t = target(v, p, local);
    mouse(t, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

void moveMouse(Window* w, Point wp) {
    QWidget* top = w->top();
    const QPoint q(int(wp.x), int(top->height() - wp.y));
    QWidget* child = top->childAt(q);
    QWidget* t = child ? child : top;
    mouse(t, QEvent::MouseMove, t->mapFrom(top, q), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

void rightClickAt(Window* w, Point wp) {
    clickAt(w->contentView(), wp, MouseButton::Right);
}

// Picks a spot along the scroller's axis inside the wanted part and clicks there, halfway across
// its breadth.
void clickScroller(Scroller* s, HitPart part, unsigned modifiers) {
    const Scroller::Layout l = s->layout();
    // An arrow at each end plus the track: arrows of 16 and a track of 100 make 132, so the far
    // arrow is hit at 124.
    const double length = l.trackLen + 2 * l.arrow;
    double a = 0;
    switch (part) {
        case HitPart::DecrementLine: a = l.arrow / 2; break;
        case HitPart::IncrementLine: a = length - l.arrow / 2; break;
        // Midway between the track's start and the knob: 16 and 36 give 26. When the knob rests at
        // that end there is no gap, and the point falls on the knob's edge.
        case HitPart::DecrementPage: a = (l.trackStart + l.knobStart) / 2; break;
        case HitPart::IncrementPage: a = (l.knobStart + l.knobLen + l.trackStart + l.trackLen) / 2; break;
        default: a = l.knobStart + l.knobLen / 2; break;
    }
    QWidget* w = s->qwidget();
    const QPoint q = l.horizontal ? QPoint(int(a), w->height() / 2) : QPoint(w->width() / 2, int(a));
    const Qt::KeyboardModifiers m = qtMods(modifiers);
    mouse(w, QEvent::MouseButtonPress, q, Qt::LeftButton, Qt::LeftButton, m);
    mouse(w, QEvent::MouseButtonRelease, q, Qt::LeftButton, Qt::NoButton, m);
}

void dragKnob(Scroller* s, double f, unsigned modifiers, int steps) {
    const Scroller::Layout l = s->layout();
    QWidget* w = s->qwidget();
    auto at = [&](double a) { return l.horizontal ? QPoint(int(a), w->height() / 2) : QPoint(w->width() / 2, int(a)); };
    const double from = l.knobStart + l.knobLen / 2;
    // f runs from 0 to 1 over the knob's free travel. With the track at 16, 100 long, a knob of 20
    // and f 0.5, the knob starts at 56 and its middle is at 66. The layout was read before the
    // press, so this goal stays put while the knob moves.
    const double to = l.trackStart + f * (l.trackLen - l.knobLen) + l.knobLen / 2;
    const Qt::KeyboardModifiers m = qtMods(modifiers);
    mouse(w, QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton, m);
    // Even steps, the last landing on the goal; with steps 0 no move is sent at all.
    for (int k = 1; k <= steps; ++k)
        mouse(w, QEvent::MouseMove, at(from + (to - from) * k / steps), Qt::NoButton, Qt::LeftButton, m);
    mouse(w, QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton, m);
}

void key(Window* w, char32_t c, unsigned modifiers) {
    QString text;
    const Qt::Key k = qtKey(c, text);
    QWidget* t = keyTarget(w);
    QKeyEvent press(QEvent::KeyPress, k, qtMods(modifiers), text);
    QApplication::sendEvent(t, &press);
    // The press may have moved the focus, and a real release goes to the widget focused by then.
    // The window must outlive the press.
    t = keyTarget(w);
    QKeyEvent release(QEvent::KeyRelease, k, qtMods(modifiers), text);
    QApplication::sendEvent(t, &release);
}

void keyRelease(Window* w, char32_t c) {
    QString text;
    const Qt::Key k = qtKey(c, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(keyTarget(w), &release);
}

// The press carries its own modifier, the release none. Any value but the four named becomes caps
// lock, which carries none either way.
void modifierKey(Window* w, Modifier m, bool down) {
    const Qt::Key k = m == ModShift     ? Qt::Key_Shift
                      : m == ModControl ? Qt::Key_Control
                      : m == ModOption  ? Qt::Key_Alt
                      : m == ModCommand ? Qt::Key_Meta
                                        : Qt::Key_CapsLock;
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, k, down ? qtMods(m) : Qt::NoModifier);
    QApplication::sendEvent(keyTarget(w), &e);
}

// Each character goes to the field's own widget, whatever has the focus. Mac Roman characters each
// fit one UTF-16 unit, so going by QChar splits none.
void typeText(TextField* f, const std::string& text) {
    Window* w = f->window();
    if (w) w->makeFirstResponder(f);
    const QString s = toQ(text);
    for (QChar ch : s) {
        const char32_t c = ch.unicode();
        QString t;
        const Qt::Key k = qtKey(c, t);
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, t);
        QApplication::sendEvent(f->qwidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, t);
        QApplication::sendEvent(f->qwidget(), &release);
    }
}

void pressReturn(Window* w) { key(w, '\r'); }

// No event is sent here; the choice is handed to the pop-up directly.
void chooseItem(PopUp* p, int i) { p->userChoose(i); }
namespace {
Point centre(Rect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
}  // namespace

// The tab's centre is a point of the view itself, and clickAt turns it over if the view isn't
// flipped.
void selectTab(TabView* t, int i) { clickAt(t, centre(t->tabRect(i))); }
void selectSegment(Segmented* s, int i) { clickAt(s, centre(s->segmentRect(i))); }

// Sends a close event, as the title bar's button does; the window may refuse it and stay open.
void closeBox(Window* w) { w->top()->close(); }

}  // namespace ak::synth
