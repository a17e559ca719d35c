/*
 * Keeps a tree of views over Qt widgets, holding frames as doubles in the superview's coordinates
 * and turning them into Qt's rounded top-left geometry when they change. Each widget carries a
 * pointer back to its View in the "akview" property. A view taken out of the tree is parked under
 * a hidden holder, either its window's or a global one, and addSubview brings it back from there.
 * A size change runs from setFrame through layoutSubviews down to the children. The parked list
 * and the current event are plain globals without locking.
 */
#include "AkView.h"

#include "AkQt.h"
#include "MacRoman.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace ak {

QString toQ(const std::string& macRoman) { return QString::fromStdString(macRomanToUtf8(macRoman)); }
std::string fromQ(const QString& s) { return utf8ToMacRoman(s.toStdString()); }
// The lowest byte is red: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
QColor colorFromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Qt's keyboard modifiers have no bit for Caps Lock, so ModCapsLock is never set here.
unsigned modifiersFromQt(Qt::KeyboardModifiers m) {
    unsigned r = 0;
    if (m & Qt::ShiftModifier) r |= ModShift;
    if (m & Qt::ControlModifier) r |= ModControl;
    if (m & Qt::AltModifier) r |= ModOption;
    if (m & Qt::MetaModifier) r |= ModCommand;
    return r;
}

namespace {

EventInfo g_event;

// A hidden holder for views taken out of their superview outside any window.
QWidget* globalPark() {
    // Built on first use, because a QWidget can only be created once the application object
    // exists.
    static QWidget* park = [] {
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        return w;
    }();
    return park;
}

std::vector<View*>& globalParked() {
    static std::vector<View*> v;
    return v;
}

}  // namespace

void setCurrentEvent(const EventInfo& e) { g_event = e; }
EventInfo currentEvent() { return g_event; }

// ---------------------------------------------------------------- View

View::View() : View(new QWidget) {}

// With a null widget the view has none until adopt() is called.
View::View(QWidget* w) {
    if (w) adopt(w);
}

// The bool only selects this overload: the widget keeps its parent and the view is not parked.
View::View(QWidget* w, bool) : w_(w) {
    w_->setProperty("akview", QVariant::fromValue(quintptr(this)));
    w_->setMouseTracking(true);
}

void View::adopt(QWidget* w) {
    w_ = w;
    w_->setProperty("akview", QVariant::fromValue(quintptr(this)));
    // Without tracking, Qt sends move events only while a button is held.
    w_->setMouseTracking(true);
    w_->setParent(globalPark());
    // A new view counts as parked, and so as hidden, until addSubview places it.
    parked_ = true;
    globalParked().push_back(this);
}

View::~View() {
    // Each child's destructor erases itself from subs_, so the loop needs a copy. The children
    // must go before w_ is deleted: Qt deletes child widgets with their parent, and the children
    // would then delete theirs a second time.
    auto subs = subs_;
    for (View* s : subs) delete s;
    if (super_) {
        auto& v = super_->subs_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    auto& g = globalParked();
    g.erase(std::remove(g.begin(), g.end(), this), g.end());
    for (Window* win : allWindows()) win->forgetParked(this);
    delete w_;
}

View* View::fromWidget(const QWidget* w) {
    // Climbs the parents so that a Qt widget inside a control still leads to the view that owns
    // it.
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property("akview");
        if (v.isValid()) return reinterpret_cast<View*>(v.value<quintptr>());
    }
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->super_) v = v->super_;
    // A view parked in a window still belongs to it; one whose topmost ancestor is in the global
    // holder gives null.
    for (Window* win : allWindows())
        if (win->contentView() == v || win->isParked(v)) return win;
    return nullptr;
}

void View::place() {
    if (!super_) return;
    const double ph = super_->frame_.h;
    // In a parent 200 high that is not flipped, a frame at y = 20 with height 30 lands at Qt's y =
    // 150. Without a superview nothing is placed; addSubview does it later from the stored frame.
    const double qy = super_->flipped_ ? frame_.y : ph - frame_.y - frame_.h;
    w_->setGeometry(int(std::lround(frame_.x)), int(std::lround(qy)), std::max(0, int(std::lround(frame_.w))),
                    std::max(0, int(std::lround(frame_.h))));
}

void View::setFrame(Rect r) {
    const Size old{frame_.w, frame_.h};
    frame_ = r;
    // The content view fills its window, so its size is changed through the top-level widget.
    if (!super_ && window() && window()->contentView() == this) {
        window()->resizeTop(Size{r.w, r.h});
    } else {
        place();
    }
    if (old.w != r.w || old.h != r.h) layoutSubviews(old);
}

namespace {

// Distributes a size change over the flexible parts of one axis, as autoresizing does.
void autoresizeAxis(double& pos, double& len, double delta, bool minFlex, bool lenFlex, bool maxFlex) {
    const int parts = int(minFlex) + int(lenFlex) + int(maxFlex);
    if (parts == 0 || delta == 0) return;
    // The change is split equally among the flexible parts. With delta 30 and a flexible near
    // margin and length, both pos and len grow by 15; if the far margin flexes too, each grows by
    // 10 and the far margin takes the rest.
    const double share = delta / parts;
    if (minFlex) pos += share;
    if (lenFlex) len = std::max(0.0, len + share);
}

}  // namespace

void View::layoutSubviews(Size old) {
    const double dw = frame_.w - old.w, dh = frame_.h - old.h;
    // The view's own parts are laid out before its subviews are resized.
    frameChanged(old);
    for (View* s : subs_) {
        Rect f = s->frame_;
        if (autoresizes_ && s->mask_) {
            autoresizeAxis(f.x, f.w, dw, s->mask_ & MinXMargin, s->mask_ & WidthSizable, s->mask_ & MaxXMargin);
            autoresizeAxis(f.y, f.h, dh, s->mask_ & MinYMargin, s->mask_ & HeightSizable, s->mask_ & MaxYMargin);
        }
        if (f == s->frame_)
            s->place();  // the parent's height moved it in Qt's top-left coordinates
        else
            s->setFrame(f);
    }
}

void View::addSubview(View* v) {
    // Adding a view again to the same superview changes nothing, not even its order.
    if (v->super_ == this) return;
    if (v->super_) {
        auto& o = v->super_->subs_;
        o.erase(std::remove(o.begin(), o.end(), v), o.end());
        v->super_ = nullptr;
    }
    // The view may be in the global list or parked in a window; it has to leave both before it
    // joins the tree.
    auto& g = globalParked();
    g.erase(std::remove(g.begin(), g.end(), v), g.end());
    for (Window* win : allWindows()) win->forgetParked(v);
    v->parked_ = false;
    v->super_ = this;
    subs_.push_back(v);
    v->w_->setParent(w_);
    v->place();
    // QWidget::setParent hides the widget, so its visibility is restored last, from the view's own
    // flag.
    v->w_->setVisible(!v->hidden_);
}

void View::removeFromSuperview() {
    if (!super_) return;
    // Has to be read before super_ is cleared, since window() finds its answer by climbing through
    // super_.
    Window* win = window();
    auto& o = super_->subs_;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    super_ = nullptr;
    parked_ = true;
    if (win) {
        win->park(this);
    } else {
        w_->setParent(globalPark());
        globalParked().push_back(this);
    }
}

void View::setFlipped(bool f) {
    if (flipped_ == f) return;
    flipped_ = f;
    // The frames keep their numbers; only the edge they are measured from changes, so each child
    // has to be placed again.
    for (View* s : subs_) s->place();
}

void View::setHidden(bool h) {
    hidden_ = h;
    // While parked, the flag is only remembered; addSubview applies it.
    if (!parked_) w_->setVisible(!h);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->super_)
        if (v->hidden_ || v->parked_) return true;
    return false;
}

void View::setEnabled(bool e) {
    enabled_ = e;
    w_->setEnabled(e);
}

void View::setToolTip(const std::string& macRoman) { w_->setToolTip(toQ(macRoman)); }

void View::setFocusRing(bool on) { w_->setAttribute(Qt::WA_MacShowFocusRect, on); }

void View::setNeedsDisplay() { w_->update(); }

void View::setName(const std::string& name) { w_->setObjectName(QString::fromStdString(name)); }
std::string View::name() const { return w_->objectName().toStdString(); }

void View::setCursor(const Cursor* c) {
    // A null cursor, or one whose image did not load, gives the widget back its parent's cursor.
    if (c && c->hasImage())
        w_->setCursor(c->impl()->cursor);
    else
        w_->unsetCursor();
}

Size View::fittingSize() const {
    const QSize s = w_->sizeHint();
    return s.isValid() ? Size{double(s.width()), double(s.height())} : Size{frame_.w, frame_.h};
}

Point View::convertTo(Point p, const View* other) const {
    // Up to the content view's coordinates, then down into other.
    for (const View* v = this; v->super_; v = v->super_) {
        const View* s = v->super_;
        // yb is the height above the view's bottom edge. In a flipped view 100 high at y = 40, p.y
        // = 10 gives yb = 90, which becomes 130 in an unflipped superview or 50 in a flipped one.
        const double yb = v->flipped_ ? v->frame_.h - p.y : p.y;
        p.y = s->flipped_ ? v->frame_.y + (v->frame_.h - yb) : v->frame_.y + yb;
        p.x += v->frame_.x;
    }
    return other ? other->convertFrom(p, nullptr) : p;
}

Point View::convertFrom(Point p, const View* other) const {
    // The two conversions call each other, but the inner call passes null and so ends there.
    if (other) p = other->convertTo(p, nullptr);
    std::vector<const View*> chain;
    for (const View* v = this; v->super_; v = v->super_) chain.push_back(v);
    // The chain was gathered from this view upward and is walked backward, so the outermost frame
    // is undone first. This reverses convertTo: 130 in the unflipped superview gives yb = 90 and
    // then 10 in the flipped view.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        const double yb = v->super_->flipped_ ? v->frame_.h - (p.y - v->frame_.y) : p.y - v->frame_.y;
        p.y = v->flipped_ ? v->frame_.h - yb : yb;
        p.x -= v->frame_.x;
    }
    return p;
}

// ---------------------------------------------------------------- Control

int Control::fontPixels(ControlSize s) { return s == ControlSize::Regular ? 13 : s == ControlSize::Small ? 11 : 9; }

// The dialogs' frames were laid out for a narrow system font: a condensed family keeps their
// texts inside them at the regular, small and mini sizes.
void useDialogFont() {
    QFont f = QApplication::font();
    // Qt takes the first family that is installed, with the application's own as the last resort.
    f.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("Arial Narrow"), f.family()});
    f.setPixelSize(Control::fontPixels(ControlSize::Regular));
    QApplication::setFont(f);
}

void Control::setControlSize(ControlSize s) {
    size_ = s;
    // Starts from the widget's present font, so only the size changes.
    QFont f = qwidget()->font();
    f.setPixelSize(fontPixels(s));
    qwidget()->setFont(f);
}

double View::backingScale() const { return w_ ? w_->devicePixelRatioF() : 1.0; }

}  // namespace ak
