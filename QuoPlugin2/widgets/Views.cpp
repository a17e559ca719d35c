// The Qt side of the list bar, menu bar, hue bar, curve grid, navigator and press-and-hold button.
#include "QuoExtPlugin.h"
#include "QuoWidgets.h"

#include "MacRoman.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The red component sits in the low byte, so kListBarColor 0xC76630 becomes red 0x30 = 48, green
// 0x66 = 102 and blue 0xC7 = 199. Passing a value in the usual 0xRRGGBB order would swap red and
// blue.
QColor qcolor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Components of a Mac Roman text split at "|" when it has one, else at line ends.
std::vector<std::string> components(const char* text) {
  // One trailing empty part is dropped, so "A|B|" gives A and B, while "A||B" keeps its empty
  // middle part. Null and the empty text both give an empty vector. A single "|" anywhere makes
  // line ends ordinary characters.
  std::vector<std::string> out;
  const std::string s = text ? text : "";
  const char sep = s.find('|') != std::string::npos ? '|' : '\n';
  size_t start = 0;
  // The comparison includes the end of the text, so a separator in last place yields a final empty
  // part, which is then removed below.
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(start, end - start);
    // Lines may end in CR LF; the CR is cut off here so that it does not end up in a label.
    if (sep == '\n' && !part.empty() && part.back() == '\r') part.pop_back();
    out.push_back(part);
    start = end + 1;
  }
  if (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// A picture bitmap (rows top-down) drawn into r; bottomUp for bitmaps stored upside down.
void drawBitmap(QPainter& p, const QuoBitmap* bm, QRectF r, bool bottomUp = false) {
  // Bitmaps other than 3 or 4 samples per pixel match neither QImage format used below and are
  // skipped, as are null and empty ones.
  if (!bm || bm->width < 1 || bm->height < 1 || (bm->samplesPerPixel != 3 && bm->samplesPerPixel != 4)) return;
  // This QImage constructor wraps the pixels without copying them, so the bitmap must stay alive
  // and unchanged until the drawing is done. rowBytes is passed because rows may be padded beyond
  // width times samples.
  const QImage img(bm->pixels.data(), bm->width, bm->height, qsizetype(bm->rowBytes),
                   bm->samplesPerPixel == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
  p.drawImage(r, bottomUp ? img.mirrored(false, true) : img);
}

// A view widget that hands its paint and mouse input to functions of the view.
class ViewWidget : public QWidget {
 public:
  // Each function is optional. A mouse event whose function is unset is ignored, which lets Qt
  // offer it to the parent widget. An accepted press makes this widget the receiver of the moves
  // and the release that follow, even outside its area.
  std::function<void(QPainter&)> paint;
  // Points in Qt's widget coordinates (origin top-left).
  std::function<void(QPointF)> press, drag, release;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !press) return e->ignore();
    press(e->position());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // For a move, button() is not the held button, so the drag test looks at the set of buttons
    // that are down.
    if (!(e->buttons() & Qt::LeftButton) || !drag) return e->ignore();
    drag(e->position());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !release) return e->ignore();
    release(e->position());
  }
};

// The cast is unchecked: call it just for views constructed with a ViewWidget, as the bars,
// pictures and navigator here are. The press-and-hold button is not one of them.
ViewWidget* widgetOf(const ak::View* v) { return static_cast<ViewWidget*>(v->qwidget()); }

// A point of Qt's widget coordinates in the view's own (flipped or not).
ak::Point viewPoint(const ak::View* v, QPointF q) { return {q.x(), v->isFlipped() ? q.y() : v->frame().h - q.y()}; }

}  // namespace

QuoViewAM::QuoViewAM(QWidget* w, QuoDialog* q) : ak::View(w), m_pQL(q) { setFlipped(true); }

// ------------------------------------------------------------------ list bar

ListBar::ListBar(ak::Rect frame, int index, QuoDialog* q) : QuoViewAM(new ViewWidget, q), m_rct(frame), m_index(index) {
  // The vertical layout in addLabels counts y from the bottom, so the flip set by the base class
  // is undone here.
  setFlipped(false);
  setFrame(frame);
  widgetOf(this)->paint = [this](QPainter& p) {
    const QRectF all(0, 0, this->frame().w, this->frame().h);
    p.fillRect(all, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(all.adjusted(0, 0, -1, -1));
  };
}

ListBar::~ListBar() = default;

// Reads the orientation, so setVertical has to come first, and addTabs has to come afterwards
// because it makes one page per label present. Label widths or heights are whole numbers, and the
// rounding remainder is handled differently in the two directions.
void ListBar::addLabels(int n) {
  if (n <= 0) return;
  const double w = m_rct.w;
  double h = m_rct.h;
  std::vector<ak::Rect> frames;
  if (m_bVertical) {
    // The bar shrinks to a whole number of rows: height 100 with 3 labels gives k = 33 and a new
    // height of 99. The rows start at y 66, 33 and 1, so label 0 is on top and the last one stays
    // clear of the bottom border line.
    const int k = int(h / n);
    h = double(k) * n;
    setFrame({m_rct.x, m_rct.y, m_rct.w, h});
    m_rct.h = h;
    for (int i = 0; i < n; ++i) frames.push_back({1, i == n - 1 ? 1 : h - double(k) * (i + 1), w - 2, double(k)});
  } else {
    // The last label takes up the remainder: width 100 with 3 labels gives k = 32, starts at 0, 32
    // and 64, and a last width of 100 - 1 - 64 = 35.
    const int k = int((w - 2) / n);
    for (int i = 0; i < n; ++i) {
      const double x = double(k) * i;
      frames.push_back({x, 1, i == n - 1 ? w - 1 - x : double(k), h - 2});
    }
  }
  for (int i = 0; i < n; ++i) {
    auto* b = new ak::Button(ak::Button::Kind::Link);
    b->setControlSize(ak::ControlSize::Mini);
    b->setFocusRing(false);
    b->setFrame(frames[size_t(i)]);
    // listBarPressed gets the label's index back by subtracting 100, so the tag base must be the
    // same in both places.
    b->tag = 100 + i;
    ak::View* sender = b;
    b->setAction([this, sender] { listBarPressed(sender); });
    auto* t = new ak::TextField(false);
    t->setControlSize(ak::ControlSize::Mini);
    t->setAlignment(ak::Align::Center);
    t->setBackgroundColor(kListBarColor);
    t->setDrawsBackground(false);
    t->setFrame({0, 0, frames[size_t(i)].w, frames[size_t(i)].h});
    t->tag = 200 + i;
    b->addSubview(t);
    addSubview(b);
    labels_.push_back(b);
    texts_.push_back(t);
  }
}

// Texts beyond the last label are dropped, and labels for which the list has no text keep the one
// they had.
void ListBar::renameLabels(const char* text) {
  const std::vector<std::string> parts = components(text);
  for (size_t i = 0; i < parts.size() && i < texts_.size(); ++i) texts_[i]->setString(parts[i]);
}

// Works once; later calls change nothing. The pages start hidden until switchTab shows one. They
// are attached to the bar's superview, so the bar should already be in its parent when this is
// called.
void ListBar::addTabs(ak::Rect frame) {
  if (m_hasTabs) return;
  m_hasTabs = true;
  for (size_t i = 0; i < labels_.size(); ++i) {
    auto* page = new ak::View;
    page->setFrame(frame);
    page->setHidden(true);
    m_Tabs.push_back(page);
    if (superview()) superview()->addSubview(page);
  }
}

ak::View* ListBar::tabViewAtIndex(int i) const { return i >= 0 && i < numberOfTabs() ? m_Tabs[size_t(i)] : nullptr; }

ak::View* ListBar::label(int i) const { return i >= 0 && i < labelCount() ? labels_[size_t(i)] : nullptr; }

// Indices outside the labels are ignored, which lets callers pass the initial -1 without a test.
// Clearing the style sheet gives the field its plain look back.
void ListBar::highlight(int i, bool on) {
  if (i < 0 || i >= int(texts_.size())) return;
  // The selected label's field draws its background in the bar's colour, its text in white.
  texts_[size_t(i)]->qwidget()->setStyleSheet(on ? QString("background-color: %1; color: white;").arg(qcolor(kListBarColor).name())
                                                 : QString());
}

// Selects from code: unlike listBarPressed it does not report a click to the dialog. The index is
// stored unchecked; one outside the labels highlights nothing and shows no page.
void ListBar::setIdx(int i) {
  highlight(m_curSelected, false);
  m_curSelected = i;
  if (i != -1) highlight(i, true);
  setNeedsDisplay();
  switchTab();
}

void ListBar::listBarPressed(ak::View* sender) {
  highlight(m_curSelected, false);
  // The new selection is stored before the dialog is told, so a handler that calls getIdx already
  // reads the pressed label. The page changes after the handler has returned.
  m_curSelected = sender->tag - 100;
  highlight(m_curSelected, true);
  setNeedsDisplay();
  if (m_pQL) m_pQL->ProcessControlClickByIndex(m_index);
  switchTab();
}

void ListBar::switchTab() {
  if (!m_hasTabs) return;
  // Hiding every page first means that no record of the previously shown page is needed. The
  // dialog then refreshes its control bounds and tracking areas, because a different set of
  // controls may now be visible.
  for (ak::View* p : m_Tabs) p->setHidden(true);
  // A hidden bar shows no page; showing the bar shows its page (the kind's state handling).
  if (ak::View* p = tabViewAtIndex(m_curSelected); p && !isHidden()) p->setHidden(false);
  if (m_pQL) {
    m_pQL->UpdateCtlBounds();
    m_pQL->UpdateTrackingAreas();
  }
}

bool ListBar::getItemText(int i, char* buffer, int length) const {
  if (i < 0 || i >= int(texts_.size()) || !buffer || length <= 0) return false;
  const std::string s = texts_[size_t(i)]->string();
  // One byte is kept for the terminator: with length 4, "Global" is returned as "Glo". The test
  // for length <= 0 above keeps length - 1 from wrapping to a huge size.
  const size_t n = std::min(s.size(), size_t(length - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
  return true;
}

// ------------------------------------------------------------------ menu bar

std::function<bool()> MenuBarAM::cancelTracking = [] {
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return false;
  popup->close();
  return true;
};

MenuBarAM::MenuBarAM(ak::Rect frame, int index, QuoDialog* q) : QuoViewAM(new ViewWidget, q), m_rct(frame), m_index(index) {
  setFrame(frame);
}

// Rebuilds the items and leaves m_curSelected alone. items_ and lit_ run in parallel by index and
// must be cleared and filled together. The loop that removes the old items walks a copy of the
// subview list, since removal changes the list itself.
void MenuBarAM::setItemLabels(const char* text) {
  // The old items are parked, not deleted: one of them may be the sender being handled.
  for (ak::View* v : std::vector<ak::View*>(subviews())) v->removeFromSuperview();
  items_.clear();
  lit_.clear();
  const std::vector<std::string> parts = components(text);
  m_cItems = int(parts.size());
  double x = 0;
  for (int i = 0; i < m_cItems; ++i) {
    auto* b = new ak::Button(ak::Button::Kind::Link);
    b->setControlSize(ak::ControlSize::Mini);
    b->setFocusRing(false);
    b->setTitle(parts[size_t(i)]);
    // The width of 999 is provisional; the next line replaces it with the width that fits the
    // title. Items of widths 40 and 55 then start at 0 and 42, with a gap of 2 between them.
    b->setFrame({x, 0, 999, m_rct.h});
    b->setFrameSize({b->fittingSize().w, m_rct.h});
    b->tag = 100 + i;
    ak::View* sender = b;
    b->setAction([this, sender] { menuBarPressed(sender); });
    // Without this Qt would not fill the button's background from the palette, and the colours set
    // by colour() could stay unseen.
    b->qwidget()->setAutoFillBackground(true);
    addSubview(b);
    items_.push_back(b);
    lit_.push_back(false);
    colour(i, false);
    x += b->frame().w + 2;
  }
}

ak::View* MenuBarAM::item(int i) const { return i >= 0 && i < int(items_.size()) ? items_[size_t(i)] : nullptr; }

bool MenuBarAM::highlighted(int i) const { return i >= 0 && i < int(lit_.size()) && lit_[size_t(i)]; }

// The point is in the coordinates of the bar's parent: the item's origin plus the bar's. For an
// index without an item it is the bar's own origin.
ak::Point MenuBarAM::getMenuItemPoint(int i) const {
  const ak::Rect bar = frame();
  const ak::View* it = item(i);
  if (!it) return {bar.x, bar.y};
  return {it->frame().x + bar.x, it->frame().y + bar.y};
}

void MenuBarAM::colour(int i, bool selected) {
  ak::View* it = item(i);
  if (!it) return;
  lit_[size_t(i)] = selected;
  QWidget* w = it->qwidget();
  QPalette pal = w->palette();
  // The normal background comes from the application's palette, as the item's own palette may
  // still hold the selection colour from an earlier call.
  const QColor back = selected ? qcolor(kListBarColor) : QApplication::palette().color(QPalette::Window);
  pal.setColor(QPalette::Button, back);
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::ButtonText, selected ? Qt::white : Qt::black);
  w->setPalette(pal);
  w->update();
}

void MenuBarAM::menuBarPressed(ak::View* sender) {
  // A sender that is no longer among the items, for example after setItemLabels replaced them, is
  // ignored before its tag is used.
  const auto it = std::find(items_.begin(), items_.end(), sender);
  if (it == items_.end()) return;
  m_curSelected = sender->tag - 100;
  for (int i = 0; i < m_cItems; ++i) colour(i, false);
  const int i = int(it - items_.begin());
  colour(i, true);
  // The item stays lit for as long as this call runs. The handler may replace the items meanwhile;
  // colour() then ignores an index that has gone.
  if (m_pQL) m_pQL->ProcessControlClickByIndex(m_index);
  colour(i, false);
}

void MenuBarAM::switchMenu() {
  ak::Window* w = window();
  if (!w || !m_pQL || !m_pQL->wndCtrl) return;
  // The window's mouse position is converted to the bar's coordinates, in which the item frames
  // below are expressed as well.
  const ak::Point p = convertFrom(w->mouseLocation(), nullptr);
  if (!bounds().contains(p)) return;
  for (ak::View* v : subviews()) {
    if (!v->frame().contains(p)) continue;
    const int i = v->tag - 100;
    // The tests run from left to right, so the open menu is closed only when the mouse is on a
    // different item and the dialog has a current pop-up menu. If nothing could be closed, no
    // press follows.
    if (i != m_curSelected && m_pQL->wndCtrl->getCurrentPopupMenu() && cancelTracking && cancelTracking()) {
      ak::View* next = v;
      std::weak_ptr<int> alive = alive_;
      // The press of the next item waits for a later turn of the event loop instead of running
      // inside this timer call. By then the bar may be gone or its items replaced, so the weak
      // pointer is tested first and the item is looked up again before use.
      ak::singleShot(0, [this, next, alive] {
        if (!alive.expired() && std::find(items_.begin(), items_.end(), next) != items_.end()) menuBarPressed(next);
      });
    }
    return;
  }
}

// The timer is made on first use and then kept. Its parent is the bar's widget, so it is deleted
// with that widget and cannot call into the bar afterwards. Starting it while it runs just
// restarts the interval.
void MenuBarAM::beginMenuTracking() {
  auto* t = static_cast<QTimer*>(timer_);
  if (!t) {
    t = new QTimer(qwidget());
    t->setInterval(100);
    QObject::connect(t, &QTimer::timeout, qwidget(), [this] { switchMenu(); });
    timer_ = t;
  }
  t->start();
}

void MenuBarAM::endMenuTracking() {
  if (auto* t = static_cast<QTimer*>(timer_)) t->stop();
}

// ------------------------------------------------------------------ hue bar and curve grid

PictureViewAM::PictureViewAM(QWidget* w, QuoDialog* q, int index) : QuoViewAM(w, q), m_index(index) {}

HueBarAM::HueBarAM(ak::Rect frame, int index, QuoDialog* q) : PictureViewAM(new ViewWidget, q, index) {
  setFlipped(false);
  setFrame(frame);
  ViewWidget* vw = widgetOf(this);
  vw->paint = [this](QPainter& p) {
    const auto* ext = dynamic_cast<QuoExtPlugin*>(m_pQL);
    // A picture set on the view itself takes precedence over the plug-in's shared hue bar image;
    // with neither, nothing is drawn.
    const QuoBitmap* bm = image ? image : ext ? ext->hueBarImage.get() : nullptr;
    if (m_pQL) drawBitmap(p, bm, QRectF(0, 0, this->frame().w, this->frame().h));
  };
  vw->press = [this](QPointF q) { mouseDown(viewPoint(this, q)); };
  vw->drag = [this](QPointF q) { mouseDragged(viewPoint(this, q)); };
  vw->release = [this](QPointF) { mouseUp(); };
}

HueBarAM::~HueBarAM() {
  // The plug-in's pointer is cleared only if it still names this view, so a newer hue bar that has
  // taken its place stays registered. The cast inspects the dialog object, which therefore has to
  // be alive when the view is destroyed.
  if (auto* ext = dynamic_cast<QuoExtPlugin*>(m_pQL); ext && ext->hueBarView == this) ext->hueBarView = nullptr;
}

void HueBarAM::mouseDown(ak::Point p) {
  m_ClickedPt = p;
  if (m_pQL) m_pQL->PerformControlAction(m_index, EV_LEFTDOWN, 0, &m_ClickedPt);
}

void HueBarAM::mouseDragged(ak::Point p) {
  m_ClickedPt = p;
  if (m_pQL) m_pQL->PerformControlAction(m_index, EV_LEFTDRAG, 0, &m_ClickedPt);
}

// The release carries no point; m_ClickedPt still holds the last one from the press or drag.
void HueBarAM::mouseUp() {
  if (m_pQL) m_pQL->ProcessControlClickByIndex(m_index);
}

CurveGridAM::CurveGridAM(ak::Rect frame, int index, QuoDialog* q) : PictureViewAM(new ViewWidget, q, index), m_rct(frame) {
  setFlipped(false);
  setFrame(frame);
  ViewWidget* vw = widgetOf(this);
  vw->paint = [this](QPainter& p) {
    const auto* ext = dynamic_cast<QuoExtPlugin*>(m_pQL);
    const QuoBitmap* bm = image ? image : ext ? ext->curveGridImage : nullptr;
    if (m_pQL) drawBitmap(p, bm, QRectF(0, 0, this->frame().w, this->frame().h));
  };
  vw->drag = [this](QPointF q) { mouseDragged(viewPoint(this, q)); };
  vw->release = [this](QPointF q) { mouseUp(viewPoint(this, q)); };
  // A press alone sends nothing, but starts the drag that follows.
  vw->press = [](QPointF) {};
}

void CurveGridAM::mouseDragged(ak::Point p) {
  // Points outside the view are dropped, so a release outside it sends no EV_CLICK even after
  // drags inside.
  if (!bounds().contains(p) || !m_pQL) return;
  // Turns the bottom-up y into one from the top: height 200 and y 150 give 50. The height is that
  // of the creation frame, so m_rct has to match the view's size. The point is a local, so the
  // receiver must not keep its address.
  const ak::Point top{p.x, m_rct.h - p.y};
  m_pQL->PerformControlAction(m_index, EV_LEFTDRAG, 0, &top);
}

void CurveGridAM::mouseUp(ak::Point p) {
  if (!bounds().contains(p) || !m_pQL) return;
  const ak::Point top{p.x, m_rct.h - p.y};
  m_pQL->PerformControlAction(m_index, EV_CLICK, 0, &top);
}

// ------------------------------------------------------------------ navigator

QuoNavViewClsName::QuoNavViewClsName(ak::Rect frame, QuoDialog* q, int index)
    : QuoViewAM(new ViewWidget, q), m_IdxCtrl(index) {
  setFrame(frame);
  ViewWidget* vw = widgetOf(this);
  vw->paint = [this](QPainter& p) {
    auto* ext = dynamic_cast<QuoExtPlugin*>(m_pQL);
    if (!ext) return;
    // The geometry is asked for anew at each paint, so moving the frame takes no more than a
    // repaint.
    const QuoExtPlugin::NavDrawing d = ext->DrawNavigation();
    if (!d.thumb) return;
    // The thumbnail is stored bottom row first.
    drawBitmap(p, d.thumb, QRectF(d.thumbRect.x, d.thumbRect.y, d.thumbRect.w, d.thumbRect.h), true);
    p.setPen(d.white ? Qt::white : Qt::red);
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps a one-pixel line inside the frame: x 10 and width 50 give a
    // rectangle from 10.5 to 59.5, which covers pixels 10 to 59.
    p.drawRect(QRectF(d.frame.x + 0.5, d.frame.y + 0.5, d.frame.w - 1, d.frame.h - 1));
  };
  vw->press = [this](QPointF q) { mouseDown(viewPoint(this, q)); };
  vw->drag = [this](QPointF q) { mouseDragged(viewPoint(this, q)); };
  vw->release = [this](QPointF) { mouseUp(); };
}

QuoNavViewClsName::~QuoNavViewClsName() {
  if (auto* ext = dynamic_cast<QuoExtPlugin*>(m_pQL); ext && ext->naviView == this) ext->naviView = nullptr;
}

void QuoNavViewClsName::mouseDown(ak::Point p) { m_ClickedPt = p; }

void QuoNavViewClsName::mouseDragged(ak::Point p) {
  m_bDragged = true;
  // The dialog gets the step since the previous point, not the total distance: a press at (10,10)
  // and drags to (14,12) and (15,12) report (4,2) and (1,0).
  const ak::Point delta{p.x - m_ClickedPt.x, p.y - m_ClickedPt.y};
  m_ClickedPt = p;
  if (m_pQL) m_pQL->PerformControlAction(m_IdxCtrl, EV_NAVDRAG, 0, &delta);
}

void QuoNavViewClsName::mouseUp() {
  if (m_pQL) {
    // Any drag event makes the gesture a drag, even if the mouse returned to where it started;
    // otherwise the press point is reported as a click. The flag is reset below so that the next
    // press starts as a possible click.
    if (m_bDragged)
      m_pQL->PerformControlAction(m_IdxCtrl, EV_NAVDRAGEND, 0);
    else
      m_pQL->PerformControlAction(m_IdxCtrl, EV_CLICK, 0, &m_ClickedPt);
  }
  m_bDragged = false;
}

// ------------------------------------------------------------------ press-and-hold button

std::function<double()> RepeatButton::clock = [] {
  // A steady clock, so that setting the system time cannot disturb the double-click interval.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
};

namespace {
// The release a hold queues to end the button's tracking.
class HoldEnd : public QMouseEvent {
 public:
  // The class adds no data; its type alone lets the event filter tell this release from the
  // user's.
  HoldEnd(QPointF at, QPointF global)
      : QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier) {}
};
}  // namespace

// The button's own mouse tracking: periodic events from a press on, every 0.2 s, until the
// release (the user's, or the one a hold queues).
struct RepeatButton::Input : QObject {
  RepeatButton* b;
  QTimer timer;
  // True from a press to the release that ends it. After a hold it is already false when the user
  // really lets go.
  bool tracking = false;
  explicit Input(RepeatButton* button) : b(button) {
    timer.setInterval(200);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { b->ctrlPeriodic(Periodic, clock(), false); });
  }
  // Left-button events are consumed here by returning true, so Qt's own button code does not see
  // them, and the pressed look has to be set by hand with setDown. Qt sends a double-click event
  // in place of the second press, so it counts as a press too.
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease)
      return false;
    if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
    if (t == QEvent::MouseButtonRelease) {
      if (!tracking) return true;  // the user's release after a hold already ended it
      tracking = false;
      timer.stop();
      static_cast<QAbstractButton*>(b->qwidget())->setDown(false);
      b->ctrlPeriodic(LeftMouseUp, clock(), dynamic_cast<HoldEnd*>(e) != nullptr);
      return true;
    }
    tracking = true;
    b->setState(1);
    static_cast<QAbstractButton*>(b->qwidget())->setDown(true);
    // The periodic delay is 0: the first periodic event comes with the press.
    b->ctrlPeriodic(Periodic, clock(), false);
    // Should a release be handled during the call above, tracking is false again and the timer
    // must stay off.
    if (tracking) timer.start();
    return true;
  }
  void endHold() {
    timer.stop();
    QWidget* w = b->qwidget();
    const QPointF centre(w->width() / 2.0, w->height() / 2.0);
    // The event is posted, not sent, so the running handler finishes before the release arrives.
    // Qt's event queue takes ownership of it.
    QCoreApplication::postEvent(w, new HoldEnd(centre, w->mapToGlobal(centre)));
  }
};

RepeatButton::RepeatButton(QuoDialog* q) : ak::Button(ak::Button::Kind::ImageSwitch), m_pQL(q), input_(new Input(this)) {
  qwidget()->installEventFilter(input_.get());
}

// The filter is removed before input_ is destroyed, while the widget can still receive events.
RepeatButton::~RepeatButton() { qwidget()->removeEventFilter(input_.get()); }

// Two Periodic events in a row mean a hold. Pressed at 10.0 s, the button gets its first Periodic
// at once and the second at 10.2 s, which triggers the hold. Released at 10.1 s instead, it gets
// LeftMouseUp and reports a click or a double click.
void RepeatButton::ctrlPeriodic(EventType type, double time, bool own) {
  if (!m_pQL) return;
  if (type == Periodic && prevType == Periodic) {
    // Held for one interval: a click and EV_REPEAT, then the hold ends with a queued release.
    m_pQL->ProcessControlClick(this);
    m_pQL->ProcessControlPeriodic(this);
    setState(0);
    input_->endHold();
    // Makes the next Periodic event count as the first of a new press, even before the queued
    // release has been handled.
    prevType = LeftMouseUp;
    return;
  }
  if (type == LeftMouseUp) {
    // The hold's own release only ends the button's tracking: it is no click of the user's.
    if (!own) {
      // The time runs from the previous user release: releases at 10.1, 10.5 and 10.9 s give a
      // click and two double clicks, as each one moves prevRelease on. A double click is reported
      // in place of a second click, and a hold leaves prevRelease as it was.
      if (time - prevRelease > 0.75)
        m_pQL->ProcessControlClick(this);
      else
        m_pQL->ProcessControlDoubleClick(this);
      prevRelease = time;
    }
    setState(0);
  }
  prevType = type;
}
