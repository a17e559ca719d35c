// The control views of the AppKit layer.

#include "AkQt.h"
#include "AkView.h"
#include "MacRoman.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace ak {
namespace {

// ------------------------------------------------------------ scroller widget

class ScrollerWidget : public QWidget {
public:
    // The widget keeps no scroll state. It paints from the Scroller's layout() and hands presses,
    // drags and releases back to it, so painting and hit testing share one geometry.
    explicit ScrollerWidget(Scroller* s) : s_(s) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Scroller::Layout l = s_->layout();
        const bool on = isEnabled();
        const QRectF all(0, 0, width(), height());
        p.fillRect(all, QColor(214, 214, 214));
        p.setPen(QColor(160, 160, 160));
        p.drawRect(all.adjusted(0, 0, -1, -1));
        // Turns a span along the scroll axis into a rectangle over the widget's full thickness, so
        // the drawing below serves both orientations.
        auto along = [&](double a, double len) {
            return l.horizontal ? QRectF(a, 0, len, height()) : QRectF(0, a, width(), len);
        };
        // Track, arrows and knob.
        p.fillRect(along(l.trackStart, l.trackLen).adjusted(1, 1, -1, -1), QColor(236, 236, 236));
        const double length = l.horizontal ? width() : height();
        drawArrow(p, along(0, l.arrow), true, l.horizontal, on);
        drawArrow(p, along(length - l.arrow, l.arrow), false, l.horizontal, on);
        // A disabled scroller shows its track and greyed arrows but no knob.
        if (on) {
            QPainterPath knob;
            knob.addRoundedRect(along(l.knobStart, l.knobLen).adjusted(1, 1, -1, -1), 2, 2);
            p.fillPath(knob, QColor(110, 110, 110));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        track(e);
        // Alt held during the press asks for a jump to the spot instead of a page step.
        s_->userPress(alongOf(e), e->modifiers() & Qt::AltModifier);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) {
            track(e);
            s_->userDrag(alongOf(e));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        track(e);
        s_->userRelease();
    }

private:
    // Runs before the Scroller is called, so the modifiers of this mouse event are already
    // recorded when an action fires from it.
    static void track(QMouseEvent* e) { setCurrentEvent({1, modifiersFromQt(e->modifiers())}); }
    double alongOf(QMouseEvent* e) const { return s_->layout().horizontal ? e->position().x() : e->position().y(); }
    static void drawArrow(QPainter& p, QRectF r, bool dec, bool horizontal, bool on) {
        p.setPen(QColor(160, 160, 160));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QPointF c = r.center();
        // Half the triangle's size: a quarter of the box's shorter side, but at least 2. A 16 by
        // 16 box gives 4.
        const double k = std::max(2.0, std::min(r.width(), r.height()) / 4);
        QPolygonF tri;
        if (horizontal)
            tri << QPointF(c.x() + (dec ? k : -k), c.y() - k) << QPointF(c.x() + (dec ? k : -k), c.y() + k)
                << QPointF(c.x() + (dec ? -k : k), c.y());
        else
            tri << QPointF(c.x() - k, c.y() + (dec ? k : -k)) << QPointF(c.x() + k, c.y() + (dec ? k : -k))
                << QPointF(c.x(), c.y() + (dec ? -k : k));
        p.setBrush(on ? QColor(70, 70, 70) : QColor(170, 170, 170));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
    }
    Scroller* s_;
};

class CanvasWidget : public QWidget {
public:
    // The public fields below are the whole drawing state. Canvas writes them and then asks for a
    // repaint; paintEvent layers fill, picture and border in that order.
    explicit CanvasWidget(Canvas* c) : c_(c) {}
    bool fill = false;
    QColor fillColor;
    QImage picture;
    QRectF dest;
    int borderWidth = 0;
    QColor borderColor;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (fill) p.fillRect(rect(), fillColor);
        if (!picture.isNull()) {
            // dest is in view points with the origin bottom-left unless the view is flipped.
            QRectF d = dest;
            // Qt measures from the top: in a 100 high view, a picture 30 high at y = 10 gets its
            // top edge at 60.
            if (!c_->isFlipped()) d.moveTop(height() - dest.y() - dest.height());
            p.drawImage(d, picture);
        }
        if (borderWidth > 0) {
            QPen pen(borderColor);
            pen.setWidth(borderWidth);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle's outline, so half its width is pulled inside.
            // The extra 1 at the right and bottom is there because drawRect covers one pixel more
            // than the rectangle's size.
            const int h = borderWidth / 2;
            p.drawRect(rect().adjusted(h, h, -h - 1, -h - 1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override { send(MouseEvent::Down, e, 1); }
    // Qt sends press, release, double-click, release, so a handler sees Down with count 1, Up,
    // Down with count 2, Up. The second press does not arrive as an ordinary press.
    void mouseDoubleClickEvent(QMouseEvent* e) override { send(MouseEvent::Down, e, 2); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Without a handler a right click is the window's (a context menu for this control).
        if (e->button() == Qt::RightButton && !c_->hasMouseHandler()) return e->ignore();
        send(MouseEvent::Up, e, 1);
        // The click comes after the Up event, and not at all when the left button is let go
        // outside the widget.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) c_->userClick();
    }
    // Qt delivers moves without a held button only while mouse tracking is on for the widget.
    void mouseMoveEvent(QMouseEvent* e) override { send(e->buttons() ? MouseEvent::Drag : MouseEvent::Move, e, 1); }
    void enterEvent(QEnterEvent* e) override { plain(MouseEvent::Enter); }
    void leaveEvent(QEvent*) override { plain(MouseEvent::Exit); }
    void wheelEvent(QWheelEvent* e) override {
        MouseEvent m{MouseEvent::Wheel, toView(e->position()), MouseButton::Other, modifiersFromQt(e->modifiers())};
        // Qt counts 120 units for one notch of a common wheel, so one notch becomes 1.0 and finer
        // devices give fractions.
        m.wheelDelta = e->angleDelta().y() / 120.0;
        c_->deliver(m);
    }

private:
    // Handlers get the view's own coordinates: y is counted from the bottom unless the view is
    // flipped.
    Point toView(QPointF q) const { return {q.x(), c_->isFlipped() ? q.y() : height() - q.y()}; }
    void send(MouseEvent::Type t, QMouseEvent* e, int clicks) {
        // For a move event Qt's button() is empty, so a drag has to be read from the held buttons.
        // Left wins when several are down.
        const Qt::MouseButton b = t == MouseEvent::Drag ? ((e->buttons() & Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton)
                                                        : e->button();
        MouseEvent m{t, toView(e->position()),
                     b == Qt::LeftButton ? MouseButton::Left : b == Qt::RightButton ? MouseButton::Right : MouseButton::Other,
                     modifiersFromQt(e->modifiers()), clicks};
        c_->deliver(m);
    }
    void plain(MouseEvent::Type t) {
        // A leave event carries no position, so both enter and exit ask for the pointer's current
        // place. On exit this can lie outside the view.
        const QPointF q = mapFromGlobal(QCursor::pos());
        c_->deliver(MouseEvent{t, toView(q)});
    }
    Canvas* c_;
};

template <class W>
W* as(const View* v) {
    // The cast is unchecked: W must be the class, or a base of the class, that the control's
    // constructor adopted. It also gives const getters a mutable widget.
    return static_cast<W*>(v->qwidget());
}

QFont sized(QFont f, int px) {
    f.setPixelSize(px);
    return f;
}

}  // namespace

// ------------------------------------------------------------ Scroller

Scroller::Scroller() : Control(nullptr) { adopt(new ScrollerWidget(this)); }

void Scroller::setFloatValue(double f) {
    // NaN would pass through clamp and spoil the layout, so anything not finite becomes 0. Setting
    // the value repaints but does not fire the action.
    value_ = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    qwidget()->update();
}

void Scroller::setKnobProportion(double p) {
    knob_ = std::clamp(p, 0.0, 1.0);
    qwidget()->update();
}

// Everything derives from the widget's current size. At 200 by 16 with knob_ 0.25 and value_ 0.5,
// the arrows are 16, the track 168 from 16, the knob 42 long, and it starts at 16 + 0.5 * 126 =
// 79.
Scroller::Layout Scroller::layout() const {
    const double w = qwidget()->width(), h = qwidget()->height();
    Layout l{};
    l.horizontal = w >= h;
    const double length = l.horizontal ? w : h, thick = l.horizontal ? h : w;
    // The cap at a quarter leaves at least half the length to the track in a short or nearly
    // square scroller.
    l.arrow = std::min(thick, length / 4);
    l.trackStart = l.arrow;
    l.trackLen = std::max(0.0, length - 2 * l.arrow);
    // The knob stays at least 6 long so it can be grabbed, unless the track itself is shorter.
    l.knobLen = std::min(l.trackLen, std::max(6.0, knob_ * l.trackLen));
    l.knobStart = l.trackStart + value_ * (l.trackLen - l.knobLen);
    return l;
}

void Scroller::userPress(double a, bool jump) {
    const Layout l = layout();
    // Gives back the widget's length along the scroll axis, since layout() took the two arrows off
    // it.
    const double length = l.trackLen + 2 * l.arrow;
    tracking_ = false;
    if (a < l.arrow) {
        hit_ = HitPart::DecrementLine;
    } else if (a >= length - l.arrow) {
        hit_ = HitPart::IncrementLine;
    } else if (a >= l.knobStart && a < l.knobStart + l.knobLen) {
        hit_ = HitPart::Knob;
        tracking_ = true;
        // Remembers where within the knob the press landed, so the first drag does not make the
        // knob leap to the pointer.
        grab_ = a - l.knobStart;
        return;  // the knob reports when it moves
    } else if (jump) {
        // Jump to the spot, then go on dragging from the knob's middle.
        const double room = l.trackLen - l.knobLen;
        // Inverts layout()'s knobStart formula with the knob centred on the press: with a track of
        // 168 from 16 and a knob of 42, a press at 100 gives (100 - 21 - 16) / 126 = 0.5. When the
        // knob fills the track there is no room to divide by, and the value is 0.
        setFloatValue(room > 0 ? (a - l.knobLen / 2 - l.trackStart) / room : 0);
        hit_ = HitPart::KnobSlot;
        tracking_ = true;
        grab_ = l.knobLen / 2;
    } else {
        // For arrows and page areas value_ stays unchanged here. The action learns the part from
        // hit_, and the step is left to its receiver.
        hit_ = a < l.knobStart ? HitPart::DecrementPage : HitPart::IncrementPage;
    }
    fire();
}

void Scroller::userDrag(double a) {
    // Presses on an arrow or page area leave tracking_ off, so moving the mouse afterwards does
    // nothing.
    if (!tracking_) return;
    const Layout l = layout();
    const double room = l.trackLen - l.knobLen;
    // A pointer beyond the track gives a result outside 0 to 1, which setFloatValue clamps, so the
    // knob stops at the end.
    setFloatValue(room > 0 ? (a - grab_ - l.trackStart) / room : 0);
    hit_ = HitPart::Knob;
    fire();
}

void Scroller::userRelease() {
    // Arrow and page presses have already reported on the press and send nothing more on release.
    if (!tracking_) return;
    tracking_ = false;
    // The end of a knob drag reports as a knob-slot hit at the final position.
    hit_ = HitPart::KnobSlot;
    fire();
}

// ------------------------------------------------------------ Button

namespace {

// The widget comes back without a parent, for the constructor to adopt. Each class made here
// derives from QAbstractButton, which Button's methods rely on when they cast.
QWidget* makeButtonWidget(Button::Kind k) {
    using K = Button::Kind;
    switch (k) {
        case K::Switch:
            return new QCheckBox;
        case K::ImageSwitch:
        case K::Image:
        case K::Disclosure:
        case K::Help: {
            auto* t = new QToolButton;
            t->setAutoRaise(k != K::Help);
            // Kinds that are not checkable ignore setState and report state 0.
            t->setCheckable(k == K::ImageSwitch || k == K::Help);
            if (k == K::Disclosure) t->setArrowType(Qt::RightArrow);
            if (k == K::Help) t->setText("?");
            t->setToolButtonStyle(k == K::Help ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
            return t;
        }
        default: {
            auto* b = new QPushButton;
            b->setCheckable(k == K::Toggle);
            b->setFlat(k == K::Link || k == K::Image);
            // In a dialog Qt makes push buttons auto-default, which would let Return press
            // whichever has the focus. With this off, setDefault decides.
            b->setAutoDefault(false);
            return b;
        }
    }
}

}  // namespace

Button::Button(Kind k) : Control(nullptr), kind_(k) {
    adopt(makeButtonWidget(k));
    auto* b = as<QAbstractButton>(this);
    // TabFocus lets the keyboard reach these kinds, while a mouse click leaves the focus where it
    // was.
    b->setFocusPolicy(k == Kind::Push || k == Kind::Switch || k == Kind::DisclosureButton || k == Kind::Textured
                          ? Qt::TabFocus
                          : Qt::NoFocus);
    // The clicked signal comes from the user or performClick, not from setChecked, so setState
    // does not fire the action.
    QObject::connect(b, &QAbstractButton::clicked, b, [this] { fire(); });
}

void Button::setTitle(const std::string& macRoman) {
    // These kinds show a fixed question mark or arrow, so a title is dropped.
    if (kind_ == Kind::Help || kind_ == Kind::Disclosure) return;
    as<QAbstractButton>(this)->setText(toQ(macRoman));
}

std::string Button::title() const { return fromQ(as<QAbstractButton>(this)->text()); }

void Button::setState(int on) {
    auto* b = as<QAbstractButton>(this);
    if (b->isCheckable()) b->setChecked(on != 0);
}

int Button::state() const { return as<QAbstractButton>(this)->isChecked() ? 1 : 0; }

namespace {
// Red goes in the low byte: red 0x11, green 0x22, blue 0x33 give 0x332211. Alpha is lost.
uint32_t bgrOf(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }
}  // namespace

void Button::setBackForeColor(uint32_t back, uint32_t fore) {
    QWidget* w = qwidget();
    QPalette p = w->palette();
    // Push buttons, tool buttons and check boxes draw from different palette roles, so all the
    // likely ones get the colour.
    for (QPalette::ColorRole r : {QPalette::Button, QPalette::Window, QPalette::Base}) p.setColor(r, colorFromBgr(back));
    for (QPalette::ColorRole r : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        p.setColor(r, colorFromBgr(fore));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->update();
}

uint32_t Button::backColor() const { return bgrOf(qwidget()->palette().color(QPalette::Button)); }
uint32_t Button::titleColor() const { return bgrOf(qwidget()->palette().color(QPalette::ButtonText)); }

void Button::setDefault(bool on) {
    // Only push buttons can be a dialog's default; for the other widget classes the cast gives
    // null and the call has no effect.
    if (auto* p = qobject_cast<QPushButton*>(qwidget())) p->setDefault(on);
}

void Button::performClick() {
    auto* b = as<QAbstractButton>(this);
    // click() toggles a checkable button and emits clicked, so the state is already new when the
    // action fires.
    if (b->isEnabled()) b->click();
}

bool Button::setImage(const std::string& path) {
    QPixmap pm;
    // When loading fails the previous icon stays.
    if (!pm.load(QString::fromStdString(path))) return false;
    auto* b = as<QAbstractButton>(this);
    b->setIcon(QIcon(pm));
    // Without this Qt would scale a larger picture down to the style's icon size.
    b->setIconSize(pm.size());
    return true;
}

void Button::setTextColor(uint32_t bgr) {
    auto* b = as<QAbstractButton>(this);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, colorFromBgr(bgr));
    b->setPalette(pal);
}

void Button::setFontPixels(int px) { qwidget()->setFont(sized(qwidget()->font(), px)); }

Size Button::fittingSize() const {
    const QSize s = qwidget()->sizeHint();
    // A link (a slider's label) is its text: the push button's minimum width would centre the
    // text away from the slider it names.
    if (kind_ == Kind::Link) {
        const QFontMetrics fm(qwidget()->font());
        return {double(fm.horizontalAdvance(as<QAbstractButton>(this)->text()) + 4), double(s.height())};
    }
    return {double(s.width()), double(s.height())};
}

// ------------------------------------------------------------ PopUp

PopUp::PopUp() : Control(nullptr) {
    adopt(new QComboBox);
    auto* c = as<QComboBox>(this);
    c->setFocusPolicy(Qt::TabFocus);
    // The activated signal reports a choice by the user, even of the item already selected.
    // Selecting from code does not emit it, so selectItem stays silent.
    QObject::connect(c, &QComboBox::activated, c, [this](int) { fire(); });
}

void PopUp::removeAllItems() { as<QComboBox>(this)->clear(); }
void PopUp::addItem(const std::string& macRoman) { as<QComboBox>(this)->addItem(toQ(macRoman)); }
void PopUp::addSeparator() {
    auto* c = as<QComboBox>(this);
    // A separator takes an index of its own, so it counts in itemCount and shifts the items after
    // it.
    c->insertSeparator(c->count());
}
int PopUp::itemCount() const { return as<QComboBox>(this)->count(); }
std::string PopUp::itemTitle(int i) const { return fromQ(as<QComboBox>(this)->itemText(i)); }
bool PopUp::isSeparator(int i) const {
    // Qt's combo box marks its separators with this text in the accessible description role.
    return as<QComboBox>(this)->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}
void PopUp::selectItem(int i) { as<QComboBox>(this)->setCurrentIndex(i); }
int PopUp::selectedIndex() const { return as<QComboBox>(this)->currentIndex(); }
void PopUp::userChoose(int i) {
    // Separators and indices out of range cannot be chosen by hand, so they are refused before
    // anything changes.
    if (i < 0 || i >= itemCount() || isSeparator(i)) return;
    selectItem(i);
    // Fired by hand because setCurrentIndex does not emit activated.
    fire();
}

// ------------------------------------------------------------ TextField

TextField::TextField(bool editable) : Control(nullptr), editable_(editable) {
    if (editable) {
        auto* e = new QLineEdit;
        e->setFrame(false);
        adopt(e);
        // The textEdited signal skips changes made by setText, so setString does not call
        // changed_.
        QObject::connect(e, &QLineEdit::textEdited, e, [this] {
            if (changed_) changed_();
        });
        // Qt emits this when Return is pressed or the field loses the focus.
        QObject::connect(e, &QLineEdit::editingFinished, e, [this] {
            if (ended_) ended_();
        });
    } else {
        auto* l = new QLabel;
        // Otherwise Qt guesses the format, and a text that looks like markup would be rendered as
        // rich text.
        l->setTextFormat(Qt::PlainText);
        // A static text wraps inside its frame, as a multi-line label does.
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        adopt(l);
    }
}

void TextField::setString(const std::string& macRoman) {
    if (editable_)
        as<QLineEdit>(this)->setText(toQ(macRoman));
    else
        as<QLabel>(this)->setText(toQ(macRoman));
}

std::string TextField::string() const {
    return fromQ(editable_ ? as<QLineEdit>(this)->text() : as<QLabel>(this)->text());
}

void TextField::setAlignment(Align a) {
    const Qt::Alignment h = a == Align::Center ? Qt::AlignHCenter : a == Align::Right ? Qt::AlignRight : Qt::AlignLeft;
    if (editable_)
        as<QLineEdit>(this)->setAlignment(h | Qt::AlignVCenter);
    else
        as<QLabel>(this)->setAlignment(h | (top_ ? Qt::AlignTop : Qt::AlignVCenter));
}

void TextField::setTopAligned(bool top) {
    // A line edit stays vertically centred, so the request is ignored.
    if (editable_) return;
    top_ = top;
    auto* l = as<QLabel>(this);
    l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | (top ? Qt::AlignTop : Qt::AlignVCenter));
}

void TextField::setTextColor(uint32_t bgr) {
    QPalette pal = qwidget()->palette();
    // A line edit paints with the roles Text and Base, a label with WindowText and Window;
    // setBackgroundColor splits the same way.
    pal.setColor(editable_ ? QPalette::Text : QPalette::WindowText, colorFromBgr(bgr));
    qwidget()->setPalette(pal);
}

void TextField::setBackgroundColor(uint32_t bgr) {
    QPalette pal = qwidget()->palette();
    pal.setColor(editable_ ? QPalette::Base : QPalette::Window, colorFromBgr(bgr));
    qwidget()->setPalette(pal);
    // A label does not paint its Window colour by itself, so the background has to be switched on
    // too.
    setDrawsBackground(true);
}

void TextField::setDrawsBackground(bool on) { qwidget()->setAutoFillBackground(on); }

bool TextField::isEditing() const { return editable_ && qwidget()->hasFocus(); }

Size TextField::fittingSize() const {
    const QFontMetrics fm(qwidget()->font());
    // A static text is measured unwrapped, breaking only at its own line ends, because the size
    // hint of a wrapping label may be narrower than the text. The 4 added below is slack against
    // wrapping, and the height is at least one line even for an empty text.
    const QSize s = editable_ ? qwidget()->sizeHint() : fm.size(0, as<QLabel>(this)->text());
    return {double(s.width() + (editable_ ? 0 : 4)), double(std::max(s.height(), fm.height()))};
}

// ------------------------------------------------------------ Box

Box::Box() : View(nullptr) { adopt(new QGroupBox); }

void Box::setTitle(const std::string& macRoman) { as<QGroupBox>(this)->setTitle(toQ(macRoman)); }
std::string Box::title() const { return fromQ(as<QGroupBox>(this)->title()); }

// ------------------------------------------------------------ TabView

namespace {

class TabWidget : public QWidget {
public:
    TabWidget() {
        panel = new QFrame(this);
        panel->setFrameShape(QFrame::StyledPanel);
        bar = new QTabBar(this);
        // The panel already draws the frame, so the bar's own base line is left out.
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setFocusPolicy(Qt::NoFocus);
    }
    QTabBar* bar;
    QFrame* panel;
};

}  // namespace

TabView::TabView() : Control(nullptr) {
    auto* t = new TabWidget;
    adopt(t);
    // Reached when the user switches tabs; code that changes the bar blocks its signals. The pages
    // are switched before the action fires, so its receiver sees the new page.
    QObject::connect(t->bar, &QTabBar::currentChanged, t, [this](int i) {
        selectPage(i);
        fire();
    });
}

// With a 300 by 200 frame and a bar 30 high this gives 1, 1, 298, 168. The y of 1 counts from the
// bottom, which leaves the bar's height free at the top.
Rect TabView::contentRect() const {
    auto* t = as<TabWidget>(this);
    const double barH = t->bar->count() ? t->bar->sizeHint().height() : 0;
    const Rect f = frame();
    // Pages fill the panel under the tabs, inside its one-point border.
    return {1, 1, std::max(0.0, f.w - 2), std::max(0.0, f.h - barH - 2)};
}

// Works from frame() and ignores its argument, so other methods call it with an empty size to lay
// everything out again after tabs or labels change.
void TabView::frameChanged(Size) {
    auto* t = as<TabWidget>(this);
    const int w = int(std::lround(frame().w)), h = int(std::lround(frame().h));
    const QSize bs = t->bar->sizeHint();
    // The bar is centred, and cut to the frame's width when its tabs need more.
    const int bw = std::min(bs.width(), w);
    t->bar->setGeometry((w - bw) / 2, 0, bw, t->bar->count() ? bs.height() : 0);
    // The panel's top edge runs behind the middle of the tabs, which is why the bar has to be
    // raised above it. A bar 30 high puts the edge at 15.
    const int top = t->bar->count() ? bs.height() / 2 : 0;
    t->panel->setGeometry(0, top, w, std::max(0, h - top));
    t->panel->lower();
    t->bar->raise();
    for (View* p : pages_) p->setFrame(contentRect());
}

View* TabView::addPage(const std::string& identifier) {
    auto* t = as<TabWidget>(this);
    auto* page = new View;
    // ids_, pages_ and the bar's tabs run in parallel by index, so each change must touch all
    // three.
    ids_.push_back(identifier);
    pages_.push_back(page);
    {
        // Adding the first tab makes it current, which would otherwise fire the action as if the
        // user had chosen it.
        const QSignalBlocker block(t->bar);
        t->bar->addTab(QString());
    }
    addSubview(page);
    frameChanged({});
    // Selects the same page again to hide the new one; the first page added becomes the selected
    // one.
    selectPage(selectedPage() < 0 ? 0 : selectedPage());
    return page;
}

// The page is detached but not deleted, and goes back to the caller. An index out of range gives
// null.
View* TabView::removePage(int i) {
    if (i < 0 || i >= pageCount()) return nullptr;
    auto* t = as<TabWidget>(this);
    View* page = pages_[size_t(i)];
    pages_.erase(pages_.begin() + i);
    ids_.erase(ids_.begin() + i);
    {
        // Removing the current tab makes the bar pick another, which must not fire the action. The
        // new choice is read back below to show its page.
        const QSignalBlocker block(t->bar);
        t->bar->removeTab(i);
    }
    page->removeFromSuperview();
    frameChanged({});
    selectPage(t->bar->currentIndex());
    return page;
}

int TabView::pageCount() const { return int(pages_.size()); }
std::string TabView::pageIdentifier(int i) const { return i >= 0 && i < pageCount() ? ids_[size_t(i)] : std::string(); }
void TabView::setPageLabel(int i, const std::string& macRoman) {
    auto* t = as<TabWidget>(this);
    if (i < 0 || i >= pageCount()) return;
    t->bar->setTabText(i, toQ(macRoman));
    // A new text changes the bar's natural width, so it has to be centred again.
    frameChanged({});
}
std::string TabView::pageLabel(int i) const { return fromQ(as<TabWidget>(this)->bar->tabText(i)); }
View* TabView::pageView(int i) const { return i >= 0 && i < pageCount() ? pages_[size_t(i)] : nullptr; }

void TabView::setPageView(int i, View* v) {
    if (i < 0 || i >= pageCount() || !v) return;
    View* old = pages_[size_t(i)];
    if (old == v) return;
    // Takes the new view out of any parent it still has before it joins this one.
    v->removeFromSuperview();
    pages_[size_t(i)] = v;
    // The replaced page is detached, not deleted here, and unlike in removePage it is not handed
    // back.
    old->removeFromSuperview();
    addSubview(v);
    v->setFrame(contentRect());
    v->setHidden(i != selectedPage());
}

void TabView::selectPage(int i) {
    auto* t = as<TabWidget>(this);
    // An index out of range keeps the current tab, but the loop below still brings the pages'
    // visibility in line with it.
    if (i >= 0 && i < pageCount()) {
        const QSignalBlocker block(t->bar);
        t->bar->setCurrentIndex(i);
    }
    // Only the selected page is in sight, as if the others were out of the view tree.
    for (int k = 0; k < pageCount(); ++k) pages_[size_t(k)]->setHidden(k != t->bar->currentIndex());
}

int TabView::selectedPage() const { return as<TabWidget>(this)->bar->currentIndex(); }

int TabView::tabAt(Point p) const {
    auto* t = as<TabWidget>(this);
    // The point counts y from the bottom, Qt from the top. The result is -1 when no tab lies
    // there.
    const QPoint q(int(p.x), int(frame().h - p.y));
    return t->bar->tabAt(t->bar->mapFrom(t, q));
}

Rect TabView::tabRect(int i) const {
    auto* t = as<TabWidget>(this);
    const QRect r = t->bar->tabRect(i).translated(t->bar->pos());
    // Flips back to a bottom origin: in a 200 high frame, a tab 30 high at Qt's y = 0 gets y =
    // 170.
    return {double(r.x()), frame().h - r.y() - r.height(), double(r.width()), double(r.height())};
}

// ------------------------------------------------------------ Segmented

namespace {

class SegmentWidget : public QWidget {
public:
    // A button group is exclusive by default, so checking one segment releases the others.
    SegmentWidget() { group = new QButtonGroup(this); }
    QButtonGroup* group;
    std::vector<QToolButton*> buttons;
};

}  // namespace

Segmented::Segmented() : Control(nullptr) {
    auto* s = new SegmentWidget;
    adopt(s);
    // Comes from clicks only; selectSegment checks a button without firing the action.
    QObject::connect(s->group, &QButtonGroup::idClicked, s, [this](int) { fire(); });
}

void Segmented::setSegmentCount(int n) {
    auto* s = as<SegmentWidget>(this);
    while (int(s->buttons.size()) > n) {
        // Deleting the button also takes it out of the group and the widget. Segments are dropped
        // and added at the end, so the group's ids stay equal to the indices.
        delete s->buttons.back();
        s->buttons.pop_back();
    }
    while (int(s->buttons.size()) < n) {
        auto* b = new QToolButton(s);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(s->font());
        s->group->addButton(b, int(s->buttons.size()));
        s->buttons.push_back(b);
        // A child added to a parent that is already visible stays hidden until shown.
        b->show();
    }
    frameChanged({});
}

int Segmented::segmentCount() const { return int(as<SegmentWidget>(this)->buttons.size()); }

void Segmented::setLabel(int i, const std::string& macRoman) {
    auto* s = as<SegmentWidget>(this);
    if (i < 0 || i >= segmentCount()) return;
    s->buttons[size_t(i)]->setText(toQ(macRoman));
    frameChanged({});
}

std::string Segmented::label(int i) const {
    auto* s = as<SegmentWidget>(this);
    return i >= 0 && i < segmentCount() ? fromQ(s->buttons[size_t(i)]->text()) : std::string();
}

void Segmented::selectSegment(int i) {
    auto* s = as<SegmentWidget>(this);
    // An index out of range leaves the selection as it is.
    if (i >= 0 && i < segmentCount()) s->buttons[size_t(i)]->setChecked(true);
}

// The id is the segment's index, or -1 while none is checked.
int Segmented::selectedSegment() const { return as<SegmentWidget>(this)->group->checkedId(); }

Rect Segmented::segmentRect(int i) const {
    auto* s = as<SegmentWidget>(this);
    if (i < 0 || i >= segmentCount()) return {};
    const QRect r = s->buttons[size_t(i)]->geometry();
    return {double(r.x()), frame().h - r.y() - r.height(), double(r.width()), double(r.height())};
}

Size Segmented::fittingSize() const {
    double w = 0, h = 0;
    for (auto* b : as<SegmentWidget>(this)->buttons) {
        // The natural size is all widths side by side and the tallest height; frameChanged uses
        // the width as its divisor.
        w += b->sizeHint().width();
        h = std::max(h, double(b->sizeHint().height()));
    }
    return {w, h};
}

void Segmented::frameChanged(Size) {
    // Segments share the frame in proportion to their natural widths.
    auto* s = as<SegmentWidget>(this);
    const Size fit = fittingSize();
    const int w = int(std::lround(frame().w)), h = int(std::lround(frame().h));
    int x = 0;
    for (size_t i = 0; i < s->buttons.size(); ++i) {
        // The last segment takes what rounding left over: three equal segments in a width of 100
        // get 33, 33 and 34. Without natural widths the frame is split evenly.
        const int bw = i + 1 == s->buttons.size() ? w - x
                       : fit.w > 0                ? int(s->buttons[i]->sizeHint().width() * w / fit.w)
                                                  : w / int(s->buttons.size());
        s->buttons[i]->setGeometry(x, 0, std::max(0, bw), h);
        x += bw;
    }
}

// ------------------------------------------------------------ Progress

Progress::Progress() : View(nullptr) {
    auto* p = new QProgressBar;
    p->setTextVisible(false);
    adopt(p);
}

// Limits are cut to whole numbers, so a range of 0 to 1 has just two steps. A high end below the
// low one is raised to it, and Qt shows 0 to 0 as a busy bar.
void Progress::setRange(double lo, double hi) { as<QProgressBar>(this)->setRange(int(lo), int(std::max(lo, hi))); }
// The fraction is dropped, and Qt ignores a value outside the range.
void Progress::setValue(double v) { as<QProgressBar>(this)->setValue(int(v)); }
double Progress::value() const { return as<QProgressBar>(this)->value(); }

// ------------------------------------------------------------ Canvas

Canvas::Canvas() : Control(nullptr) { adopt(new CanvasWidget(this)); }

void Canvas::setFillColor(uint32_t bgr) {
    auto* c = as<CanvasWidget>(this);
    c->fill = true;
    c->fillColor = colorFromBgr(bgr);
    c->update();
}

void Canvas::clearFill() {
    as<CanvasWidget>(this)->fill = false;
    qwidget()->update();
}

void Canvas::setPicture(const uint8_t* data, int width, int height, int64_t rowBytes, int channels, Rect dest) {
    auto* c = as<CanvasWidget>(this);
    // Unusable input clears the canvas instead of leaving the old picture up.
    if (!data || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        clearPicture();
        return;
    }
    const QImage view(data, width, height, qsizetype(rowBytes),
                      channels == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    // The first image merely wraps the caller's memory. The deep copy lets the caller free or
    // reuse the buffer once this returns.
    c->picture = view.copy();
    // Kept in view coordinates and flipped while painting, so it follows later changes of the
    // view's height.
    c->dest = QRectF(dest.x, dest.y, dest.w, dest.h);
    c->update();
}

void Canvas::clearPicture() {
    as<CanvasWidget>(this)->picture = QImage();
    qwidget()->update();
}

void Canvas::setBorder(uint32_t bgr, int width) {
    auto* c = as<CanvasWidget>(this);
    c->borderColor = colorFromBgr(bgr);
    // A width of 0 turns the border off, as paintEvent skips it.
    c->borderWidth = width;
    c->update();
}

// ------------------------------------------------------------ Cursor

Cursor::Cursor(const std::string& path, double hotX, double hotY) : d_(new Impl) {
    QPixmap pm;
    // With an empty path or a picture that fails to load, the cursor stays as Impl set it up and
    // hasImage() tells the caller whether to fall back.
    if (!path.empty() && pm.load(QString::fromStdString(path))) {
        // The hot spot is given in whole pixels of the picture, so fractions are cut off.
        d_->cursor = QCursor(pm, int(hotX), int(hotY));
        d_->image = true;
    }
}

Cursor::~Cursor() = default;
bool Cursor::hasImage() const { return d_->image; }

}  // namespace ak
