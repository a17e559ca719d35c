// The preset list: a scrolled grid of thumbnail and label cells under collapsible group titles,
// and the process-wide thumbnail lists.
#include "QuoDialog.h"
#include "QuoWidgets.h"

#include "MacRoman.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

// ------------------------------------------------------------------ thumbnail lists

namespace {
// An empty optional is a slot that was not allocated, which differs from an allocated list without
// images. The array is built at the first call and shared by the whole process.
std::array<std::optional<QuoImageList>, 10>& imageLists() {
  static std::array<std::optional<QuoImageList>, 10> lists;
  return lists;
}
// Shared by all preset lists. The setters change just the flag, yet row heights depend on it, so
// lists on screen need a redisplay afterwards.
bool shownImages = true, shownLabels = true;
constexpr uint32_t kGroupTitleColor = 0xC76630;  // device RGB (0.19, 0.4, 0.78)
}  // namespace

// Allocating a slot in use drops its images and starts an empty list. The capacity is reserved
// memory, not a limit, as putImageList can grow the list beyond it.
int allocImageList(int list, int, int, int capacity, int, int) {
  if (list < 0 || list > 9 || capacity < 1) return 0;
  auto& l = imageLists()[size_t(list)];
  l.emplace();
  l->reserve(size_t(capacity));
  return 1;
}

bool freeImageList(int list) {
  if (list < 0 || list > 9 || !imageLists()[size_t(list)]) return false;
  imageLists()[size_t(list)].reset();
  return true;
}

int putImageList(int list, int i, std::shared_ptr<const QuoBitmap> image, int) {
  if (list < 0 || list > 9 || !imageLists()[size_t(list)]) return 0;
  QuoImageList& l = *imageLists()[size_t(list)];
  // An index past the end appends instead of leaving a gap: 7 in a list of 3 images lands at 3.
  // Negative indices append too and are tested first, since the cast would make them huge.
  if (i < 0 || size_t(i) >= l.size())
    l.push_back(std::move(image));
  else
    l[size_t(i)] = std::move(image);
  return 1;
}

// The pointer leads into the slot, so later puts show through it and it must not be used once the
// slot is freed.
const QuoImageList* getImageList(int list) {
  if (list < 0 || list > 9 || !imageLists()[size_t(list)]) return nullptr;
  return &*imageLists()[size_t(list)];
}

// ------------------------------------------------------------------ the grid's Qt side

namespace {

// The lowest byte is red: 0xC76630 gives red 48, green 102 and blue 199.
QColor qcolor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Paints straight from the view's cells and passes clicks and arrow keys to its table, which keeps
// the selection. It holds no copy of the data, so a change of cells shows after relayout.
class GridWidget : public QWidget {
 public:
  explicit GridWidget(PresetListView* v) : v_(v) { setFocusPolicy(Qt::ClickFocus); }
  // Needed after a change of the cells or the row heights, because the scroll range follows this
  // fixed height. The call of numberOfRows also refreshes the table's m_maxIndex.
  void relayout() {
    const int rows = v_->numberOfRows();
    setFixedHeight(std::max(1, v_->rowTop(rows)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int C = v_->columns();
    if (C < 1) return;
    const double cw = double(width()) / C;
    const int rows = v_->numberOfRows();
    QFont cellFont = font();
    // Pixel sizes must be positive, so small row heights stop at 6. A text row of 18 gives cells
    // 12 and titles 14.
    cellFont.setPixelSize(std::max(6, v_->m_textRowHeight - 6));
    QFont titleFont = font();
    titleFont.setPixelSize(std::max(6, v_->m_textRowHeight - 4));
    for (int row = 0; row < rows; ++row) {
      const int top = v_->rowTop(row), h = v_->heightOfRow(row);
      for (int col = 0; col < C; ++col) {
        const size_t k = size_t(row * C + col);
        // The last row may hold fewer cells than there are columns.
        if (k >= v_->m_listItems.size()) break;
        const QuoImageTextCell& c = v_->m_listItems[k];
        const QRectF f(col * cw, top, cw, h);
        // Cells with a negative index get no highlight even when the table's selection is on them.
        const bool selected = row == v_->table.m_selectedRow && col == v_->table.m_selectedColumn && c.m_idx >= 0;
        if (selected) {
          QPainterPath path;
          path.addRoundedRect(f, 3, 3);
          p.fillPath(path, qcolor(v_->table.m_selectionColor));
        }
        const QString text = QString::fromStdString(ak::macRomanToUtf8(c.text));
        if (c.m_image) {
          const QuoBitmap& bm = *c.m_image;
          if (PresetListView::getShowImages() && bm.width > 0 && bm.height > 0) {
            // The QImage wraps the bitmap's memory without copying it, so it is used just for the
            // draw call that follows.
            const QImage img(bm.pixels.data(), bm.width, bm.height, qsizetype(bm.rowBytes),
                             bm.samplesPerPixel == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            p.drawImage(QPointF(f.x() + std::trunc((cw - bm.width) / 2), f.y() + 3), img);
          }
          if (PresetListView::getShowLabels()) {
            // An image 48 high puts the label at 51, within the room heightOfRow reserves: 48 + 6
            // plus the text row.
            const double offset = PresetListView::labelOffset(c);
            const QRectF label(f.x(), f.y() + offset, cw, h - offset);
            p.setFont(cellFont);
            p.setPen(selected ? Qt::white : Qt::black);
            const QString shown = QFontMetrics(cellFont).elidedText(text, Qt::ElideRight, int(cw));
            p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, shown);
          }
        } else if (!text.isEmpty()) {
          // The title is drawn from its own cell across the whole row; the cells after it are
          // blank padding. A thin line fills the rest up to 10 before the right edge and is left
          // out when the title reaches that far.
          if (c.m_idx == -1 && c.m_bIsGroupItem) {
            p.setFont(titleFont);
            p.setPen(qcolor(kGroupTitleColor));
            const QFontMetrics fm(titleFont);
            p.drawText(QPointF(f.x() + 10, f.y() + fm.ascent()), text);
            const double from = f.x() + 10 + fm.horizontalAdvance(text) + 3, to = C * cw - 10;
            if (to > from) p.fillRect(QRectF(from, f.y() + int(h / 2), to - from, 1), qcolor(kGroupTitleColor).lighter(150));
          } else {
            p.setFont(cellFont);
            p.setPen(Qt::black);
            p.drawText(QPointF(f.x() + 5, f.y() + QFontMetrics(cellFont).ascent()), text);
          }
        }
      }
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return e->ignore();
    v_->table.mouseDown({e->position().x(), e->position().y()});
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Maps the arrows to the codes that QuoTableView::keyDown knows; other keys become 0, which it
    // ignores.
    const int code = e->key() == Qt::Key_Left    ? 123
                     : e->key() == Qt::Key_Right ? 124
                     : e->key() == Qt::Key_Down  ? 125
                     : e->key() == Qt::Key_Up    ? 126
                                                 : 0;
    v_->table.keyDown(code);
  }
  // The table takes its keys itself; the window controller still sees their release.
  void keyReleaseEvent(QKeyEvent* e) override { e->ignore(); }

 private:
  PresetListView* v_;
};

// These unchecked casts rely on the constructor: the view's widget is the scroll area and its
// content is the GridWidget, so neither may be replaced by another class.
QScrollArea* scrollOf(const PresetListView* v) { return static_cast<QScrollArea*>(v->qwidget()); }
GridWidget* gridOf(const PresetListView* v) { return static_cast<GridWidget*>(scrollOf(v)->widget()); }

}  // namespace

// ------------------------------------------------------------------ PresetListView

PresetListView::PresetListView(ak::Rect frame, QuoDialog* q) : QuoViewAM(new QScrollArea, q) {
  QScrollArea* s = scrollOf(this);
  s->setFrameShape(QFrame::StyledPanel);
  // A scroll bar that is always there keeps the viewport's width, and so the column width, steady
  // while groups open and close.
  s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the grid take the viewport's width, while relayout fixes its height. The scroll area owns
  // the grid from setWidget on.
  s->setWidgetResizable(true);
  auto* grid = new GridWidget(this);
  s->setWidget(grid);
  s->setFocusProxy(grid);
  setFrame(frame);
}

PresetListView::~PresetListView() = default;

void PresetListView::setTextRowHeight(int h) {
  m_textRowHeight = h;
  redisplay();
}

// The width without scroll bar and border, the one the grid is painted at, so mouseDown finds the
// columns where they are drawn.
double PresetListView::getTableWidth() const { return scrollOf(this)->viewport()->width(); }

void PresetListView::addPaddingItems(std::vector<QuoImageTextCell>& list, int k, int g, bool isGroup) const {
  for (int i = 0; i < k; ++i) {
    QuoImageTextCell c;
    c.m_belongsToGroup = g;
    c.m_bIsGroupItem = isGroup;
    list.push_back(c);
  }
}

// Flattens the groups into whole rows, so that a cell's index gives its row and column. With 4
// columns a group of 6 yields a title and 3 blanks, then 6 items and 2 blanks: 12 cells, 3 rows.
// It appends to m_listItems without clearing it, so a rebuild has to start from an empty list.
void PresetListView::updateItemsList() {
  const int C = std::max(columns_, 1);
  for (size_t g = 0; g < m_listGroups.size(); ++g) {
    ListGroupItem& group = m_listGroups[g];
    QuoImageTextCell title;
    title.text = group.m_groupName;
    title.m_belongsToGroup = int(g);
    title.m_bIsGroupItem = true;
    m_listItems.push_back(title);
    // The blanks of a title row count as group items too, so a click anywhere on that row hits the
    // title.
    addPaddingItems(m_listItems, C - 1, int(g), true);
    const int rest = int(group.m_list.size() % size_t(C));
    // The blanks go into the group's own list, so expanding it later inserts whole rows. Another
    // pass with the same column count finds no remainder and adds none.
    if (rest) addPaddingItems(group.m_list, C - rest, int(g), false);
    if (group.m_bExpanded) m_listItems.insert(m_listItems.end(), group.m_list.begin(), group.m_list.end());
  }
}

// Expects the first cell of a title row, as the group's items are taken to start one full row
// later: with 4 columns and k = 8, at 12.
void PresetListView::expandOrCollapseGroup(int k) {
  if (!isGroupTitle(k)) return;
  const int g = m_listItems[size_t(k)].m_belongsToGroup;
  if (g < 0 || size_t(g) >= m_listGroups.size()) return;
  ListGroupItem& group = m_listGroups[size_t(g)];
  const size_t at = std::min(size_t(k + std::max(columns_, 1)), m_listItems.size());
  const size_t m = group.m_list.size();
  if (!group.m_bExpanded)
    m_listItems.insert(m_listItems.begin() + ptrdiff_t(at), group.m_list.begin(), group.m_list.end());
  else
    m_listItems.erase(m_listItems.begin() + ptrdiff_t(at), m_listItems.begin() + ptrdiff_t(std::min(at + m, m_listItems.size())));
  // Flipped after the cells are changed, since the branch above reads the old state.
  group.invertGroupState();
  table.reloadData();
}

bool PresetListView::isGroupTitle(int k) const {
  return k >= 0 && size_t(k) < m_listItems.size() && m_listItems[size_t(k)].m_bIsGroupItem;
}

int PresetListView::idxOfCell(int k) const {
  return k >= 0 && size_t(k) < m_listItems.size() ? m_listItems[size_t(k)].m_idx : -1;
}

// Counts the group's cells in the flat list that have text, leaving out titles and padding; a
// collapsed group gives 0. With indexInGroup it bounds the keyboard's moves.
int PresetListView::countItemsOfCell(int k) const {
  if (k < 0 || size_t(k) >= m_listItems.size()) return 0;
  const int g = m_listItems[size_t(k)].m_belongsToGroup;
  return int(std::count_if(m_listItems.begin(), m_listItems.end(), [g](const QuoImageTextCell& c) {
    return c.m_belongsToGroup == g && !c.m_bIsGroupItem && !c.text.empty();
  }));
}

// Padding before k would be counted too, but it stands behind a group's items and so does not
// shift their positions.
int PresetListView::indexInGroup(int k) const {
  if (k < 0 || size_t(k) >= m_listItems.size()) return 0;
  const int g = m_listItems[size_t(k)].m_belongsToGroup;
  int p = 0;
  for (int i = 0; i < k; ++i)
    if (m_listItems[size_t(i)].m_belongsToGroup == g && !m_listItems[size_t(i)].m_bIsGroupItem) ++p;
  return p;
}

std::shared_ptr<const QuoBitmap> PresetListView::getImageAtIndex(int i) const {
  if (!m_listImages || i < 0 || size_t(i) >= m_listImages->size()) return nullptr;
  return (*m_listImages)[size_t(i)];
}

double PresetListView::labelOffset(const QuoImageTextCell& c) {
  // Without images shown the label takes the row's top, where the row has room for it.
  return c.m_image && shownImages ? c.m_image->height + 3 : 0;
}

int PresetListView::getCtlGroupState(int g) const {
  return g >= 0 && size_t(g) < m_listGroups.size() && m_listGroups[size_t(g)].m_bExpanded ? 1 : 0;
}

// Sets the flag without touching the cells in m_listItems, so it belongs before updateItemsList.
// Later, expandOrCollapseGroup takes the flag as telling whether the group's cells are in the
// list, and keeps both in step.
void PresetListView::setCtlGroupState(int g, int state) {
  if (g >= 0 && size_t(g) < m_listGroups.size()) m_listGroups[size_t(g)].m_bExpanded = state != 0;
}

void PresetListView::setShowImages(bool on) { shownImages = on; }
bool PresetListView::getShowImages() { return shownImages; }
void PresetListView::setShowLabels(bool on) { shownLabels = on; }
bool PresetListView::getShowLabels() { return shownLabels; }

int PresetListView::numberOfRows() {
  if (columns_ < 1) return 0;
  // performClick rejects indices from this value on, so it has to follow each change of the list.
  table.m_maxIndex = int(m_listItems.size());
  return int((m_listItems.size() + size_t(columns_) - 1) / size_t(columns_));
}

// The first cell decides for the whole row, so images in one row should share a height. An image
// of 48 and a text row of 18 give 72. With neither part shown, the text height keeps the row from
// collapsing.
int PresetListView::heightOfRow(int row) const {
  const size_t k = size_t(row) * size_t(std::max(columns_, 1));
  int h = 0;
  if (k < m_listItems.size()) {
    const QuoImageTextCell& c = m_listItems[k];
    if (shownImages && c.m_image) h += c.m_image->height + 6;
  }
  if (shownLabels) h += m_textRowHeight;
  return h ? h : m_textRowHeight;
}

int PresetListView::rowTop(int row) const {
  int y = 0;
  for (int r = 0; r < row; ++r) y += heightOfRow(r);
  return y;
}

// Adds up the same heights as rowTop, so hits match the painting. A y on a boundary belongs to the
// lower row; above the grid or below the last row the result is -1.
int PresetListView::rowAt(double y) const {
  if (columns_ < 1 || y < 0) return -1;
  const int rows = int((m_listItems.size() + size_t(columns_) - 1) / size_t(columns_));
  int top = 0;
  for (int r = 0; r < rows; ++r) {
    top += heightOfRow(r);
    if (y < top) return r;
  }
  return -1;
}

int PresetListView::getItemTop() const {
  const int y = scrollOf(this)->verticalScrollBar()->value();
  const int r = rowAt(y);
  if (r < 0) return 0;
  // A row cut off at the top does not count: with rows 20 high and the bar at 30, row 1 starts at
  // 20, so the answer is 2.
  return rowTop(r) < y ? r + 1 : r;
}

void PresetListView::setItemTop(int row) {
  if (row < 0) return;
  // The grid's height has to cover the current rows before the bar is moved.
  gridOf(this)->relayout();
  QScrollArea* s = scrollOf(this);
  const int top = rowTop(row), h = heightOfRow(row);
  QScrollBar* bar = s->verticalScrollBar();
  const int view = s->viewport()->height();
  // Scrolls no further than needed, and not at all for a row in full view. A row at 200 with
  // height 72 in a view of 150 moves the bar from 0 to 122.
  if (top < bar->value())
    bar->setValue(top);
  else if (top + h > bar->value() + view)
    bar->setValue(top + h - view);
}

void PresetListView::listClicked() {
  // The flag swallows a single click and is cleared by it.
  if (m_listClicked) {
    m_listClicked = false;
    return;
  }
  // ProcessListClick: the control whose widget this list is, with the table's value.
  if (!m_pQL) return;
  const int n = m_pQL->FindControlIndex(this);
  if (n < 0) return;
  // Saved before the new value overwrites it, because the control action is given the old one.
  const int previous = m_pQL->ctl[size_t(n)].val;
  m_pQL->ctl[size_t(n)].val = table.tableValue();
  m_pQL->PerformControlAction(n, EV_CLICK, previous);
}

void PresetListView::redisplay() { gridOf(this)->relayout(); }

// ------------------------------------------------------------------ QuoTableView

int QuoTableView::selectedQuoTableViewItem() const {
  // Without a selection both parts are -1 and the result is negative, which performClick rejects.
  return owner_->columns() * m_selectedRow + m_selectedColumn;
}

void QuoTableView::mouseDown(ak::Point p) {
  const int C = owner_->columns();
  const double width = owner_->getTableWidth();
  if (C < 1 || width <= 0) return;
  const int row = owner_->rowAt(p.y);
  const int col = int(p.x / (width / C));
  // The cast truncates toward zero, so a slightly negative x would give column 0; hence the test
  // of x itself. A miss leaves the selection as it was.
  if (row < 0 || p.x < 0 || col >= C) return;
  m_selectedRow = row;
  m_selectedColumn = col;
  performClick();
}

// Mouse and arrow keys both end here, with the selection already set. A title row toggles its
// group and loses the selection; another cell is reported to the dialog through listClicked.
void QuoTableView::performClick() {
  const int C = owner_->columns();
  const int k = selectedQuoTableViewItem();
  if (k >= m_maxIndex || k < 0) return;
  if (owner_->isGroupTitle(C * m_selectedRow)) {
    m_selectedRow = m_selectedColumn = -1;
    // Rounds down to the row's first cell, 10 to 8 with 4 columns. It uses k because the selection
    // has just been cleared.
    owner_->expandOrCollapseGroup(C * (k / C));
  } else {
    m_idxCell = owner_->idxOfCell(k);
    owner_->listClicked();
  }
  owner_->redisplay();
}

// Moves within the selected cell's group, so arrows do not reach titles or other groups, and then
// acts like a click on the new cell.
void QuoTableView::keyDown(int code) {
  if (m_selectedRow < 0 || m_selectedColumn < 0) return;
  const int C = owner_->columns();
  const int k = selectedQuoTableViewItem();
  const int p = owner_->indexInGroup(k), n = owner_->countItemsOfCell(k);
  if (n < 1) return;
  int target = p;
  switch (code) {
    case 123: target = p - 1; break;
    case 124: target = p + 1; break;
    case 125: target = p + C; break;
    case 126: target = p - C; break;
    default: return;
  }
  // With 4 columns and 6 items, Down from position 4 aims at 8 and stops at 5.
  target = target < 0 ? 0 : std::min(target, n - 1);
  const int item = k + (target - p);
  const int row = item / C, col = item % C;
  // At the group's end the cell stays the same, and no further click is reported.
  if (row == m_selectedRow && col == m_selectedColumn) return;
  m_selectedRow = row;
  m_selectedColumn = col;
  owner_->setItemTop(row);
  performClick();
}

void QuoTableView::reloadData() {
  // Cells have moved, so an old row and column could point at a different item.
  m_selectedRow = m_selectedColumn = -1;
  // Called for its update of m_maxIndex; the count itself is not used.
  owner_->numberOfRows();
  owner_->redisplay();
}
