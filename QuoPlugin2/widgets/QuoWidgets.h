// The extended dialog widgets: list bar, menu bar, hue bar, curve grid, navigator, preset list
// and press-and-hold button, and the control kinds that build them. The views report the user's
// actions only through the dialog's PerformControlAction and ProcessControlClickByIndex. No Qt
// type appears here; the views' Qt side lives in this folder's sources.
#pragma once

#include "AkView.h"
#include "QuoBitmap.h"
#include "QuoCtlKinds.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QuoDialog;

// The selection colour of list bars and menu bars: device RGB (0.19, 0.4, 0.78).
inline constexpr uint32_t kListBarColor = 0xC76630;

// Control kinds of the extended build: all eight, or the hue bar alone (kind 41).
void RegisterExtendedCtlKinds(QuoCtlKinds& kinds);
void RegisterHueBarKind(QuoCtlKinds& kinds);

// Base of the extended views: the owning dialog, flipped unless a view says otherwise.
class QuoViewAM : public ak::View {
 public:
  QuoDialog* m_pQL;

 protected:
  QuoViewAM(QWidget* w, QuoDialog* q);
};

// A row or column of labels of which one is selected; optionally one page view per label,
// siblings of the bar, of which the selected label's is shown.
class ListBar : public QuoViewAM {
 public:
  ListBar(ak::Rect frame, int index, QuoDialog* q);
  ~ListBar() override;
  void setVertical() { m_bVertical = true; }
  void addLabels(int n);
  void renameLabels(const char* macRoman);
  void addTabs(ak::Rect frame);
  int numberOfTabs() const { return int(m_Tabs.size()); }
  ak::View* tabViewAtIndex(int i) const;
  int getIdx() const { return m_curSelected; }
  void setIdx(int i);
  void listBarPressed(ak::View* sender);
  void switchTab();
  bool getItemText(int i, char* buffer, int length) const;
  int labelCount() const { return int(labels_.size()); }
  ak::View* label(int i) const;

 private:
  void highlight(int i, bool on);
  ak::Rect m_rct;
  int m_curSelected = -1;
  bool m_bVertical = false;
  bool m_hasTabs = false;
  std::vector<ak::View*> m_Tabs;
  int m_index;
  std::vector<ak::View*> labels_;
  std::vector<ak::TextField*> texts_;
};

// A row of text items that each open a pop-up menu; the user slides from one open menu to the
// next as in an application's menu bar.
class MenuBarAM : public QuoViewAM {
 public:
  MenuBarAM(ak::Rect frame, int index, QuoDialog* q);
  void setItemLabels(const char* macRoman);
  int getIdx() const { return m_curSelected; }
  int itemCount() const { return m_cItems; }
  ak::View* item(int i) const;
  ak::Point getMenuItemPoint(int i) const;
  void menuBarPressed(ak::View* sender);
  // Moves an open menu to the item under the mouse; the filter runs it every 0.1 s while one of
  // the bar's menus is open (beginMenuTracking, endMenuTracking).
  void switchMenu();
  void beginMenuTracking();
  void endMenuTracking();
  // Closes the open pop-up menu; false when none is open. Qt's by default; tests replace it.
  static std::function<bool()> cancelTracking;
  bool highlighted(int i) const;

 private:
  void colour(int i, bool selected);
  ak::Rect m_rct;
  int m_curSelected = -1;
  int m_cItems = 0;
  int m_index;
  std::vector<ak::View*> items_;
  std::vector<bool> lit_;
  void* timer_ = nullptr;
  // Outlives the bar only in the deferred item change, which then does nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A picture view whose picture the plug-in paints into a bitmap it owns.
class PictureViewAM : public QuoViewAM {
 public:
  // Drawn into the bounds when present; the view does not own it.
  const QuoBitmap* image = nullptr;
  int m_index;

 protected:
  PictureViewAM(QWidget* w, QuoDialog* q, int index);
};

// A hue spectrum with two markers that delimit a hue range; every mouse point is reported.
class HueBarAM : public PictureViewAM {
 public:
  HueBarAM(ak::Rect frame, int index, QuoDialog* q);
  ~HueBarAM() override;
  ak::Point m_ClickedPt;
  void mouseDown(ak::Point p);
  void mouseDragged(ak::Point p);
  void mouseUp();
};

// The curve editor's picture: drags and releases inside the bounds, points from the top edge.
class CurveGridAM : public PictureViewAM {
 public:
  CurveGridAM(ak::Rect frame, int index, QuoDialog* q);
  ak::Rect m_rct;
  void mouseDragged(ak::Point p);
  void mouseUp(ak::Point p);
};

// A thumbnail of the whole image with a frame around the part the preview shows.
class QuoNavViewClsName : public QuoViewAM {
 public:
  QuoNavViewClsName(ak::Rect frame, QuoDialog* q, int index);
  ~QuoNavViewClsName() override;
  ak::Point m_ClickedPt;
  int m_IdxCtrl;
  bool m_bDragged = false;
  void mouseDown(ak::Point p);
  void mouseDragged(ak::Point p);
  void mouseUp();
};

// The press-and-hold image button: a click, a double click, or held for one 0.2 s interval
// a click and EV_REPEAT, after which the hold ends.
class RepeatButton : public ak::Button {
 public:
  explicit RepeatButton(QuoDialog* q);
  ~RepeatButton() override;
  enum EventType { Other = 0, LeftMouseUp = 2, Periodic = 16 };
  // The handler of the button's action for an event of the given type and time (seconds).
  // own marks the release the handler itself queued to end a hold.
  void ctrlPeriodic(EventType type, double time, bool own);
  // Seconds of a monotonic clock; tests replace it.
  static std::function<double()> clock;
  QuoDialog* m_pQL;
  // The hold state, per button: the previous event type and the previous release's time.
  EventType prevType = Other;
  double prevRelease = 0;

 private:
  struct Input;
  std::unique_ptr<Input> input_;
};

// --- preset list -----------------------------------------------------------------------------

class QuoTableView;
class PresetListView;

// One cell of the preset grid: a thumbnail, a label, or both.
struct QuoImageTextCell {
  std::string text;                         // Mac Roman
  std::shared_ptr<const QuoBitmap> m_image;  // kept alive while the cell shows it
  bool m_bIsGroupItem = false;
  int m_belongsToGroup = -1;
  int m_idx = -1;
};

struct ListGroupItem {
  std::string m_groupName;
  bool m_bExpanded = false;
  std::vector<QuoImageTextCell> m_list;
  void setGroupTitle(const char* text) { m_groupName = text ? text : ""; }
  const std::string& getGroupTitle() const { return m_groupName; }
  void setGroupState(bool on) { m_bExpanded = on; }
  bool getGroupState() const { return m_bExpanded; }
  void invertGroupState() { m_bExpanded = !m_bExpanded; }
  void addObj(QuoImageTextCell c) { m_list.push_back(std::move(c)); }
  std::vector<QuoImageTextCell>* getListPtr() { return &m_list; }
};

// The ten process-wide thumbnail lists, numbered 0 to 9.
using QuoImageList = std::vector<std::shared_ptr<const QuoBitmap>>;
int allocImageList(int list, int width, int height, int capacity, int unused1 = 0, int unused2 = 0);
bool freeImageList(int list);
int putImageList(int list, int i, std::shared_ptr<const QuoBitmap> image, int unused = 0);
// The list, or null when it does not exist.
const QuoImageList* getImageList(int list);

// The table inside the preset list: selection by row and column, its own click and arrow keys.
class QuoTableView {
 public:
  explicit QuoTableView(PresetListView* owner) : owner_(owner) {}
  int m_selectedRow = -1;
  int m_selectedColumn = -1;
  int m_maxIndex = 0;
  int m_idxCell = -1;
  uint32_t m_selectionColor = 0xF2B37D;  // device RGB (0.49, 0.7, 0.95)
  int selectedQuoTableViewItem() const;
  int tableValue() const { return m_idxCell; }
  void mouseDown(ak::Point documentPoint);
  // Mac key codes: 123 left, 124 right, 125 down, 126 up; others are ignored.
  void keyDown(int keyCode);
  void performClick();
  void reloadData();

 private:
  PresetListView* owner_;
};

class PresetListView : public QuoViewAM {
 public:
  PresetListView(ak::Rect frame, QuoDialog* q);
  ~PresetListView() override;

  std::vector<ListGroupItem> m_listGroups;
  std::vector<QuoImageTextCell> m_listItems;
  const QuoImageList* m_listImages = nullptr;
  int m_textRowHeight = 17;
  bool m_listClicked = false;
  QuoTableView table{this};

  void setTextRowHeight(int h);
  void addColumns(int c) { columns_ += c; }
  void setColumns(int c) { columns_ = c; }
  int columns() const { return columns_; }
  double getTableWidth() const;
  std::vector<ListGroupItem>* getGroupPtr() { return &m_listGroups; }
  std::vector<QuoImageTextCell>* getListPtr() { return &m_listItems; }
  void clearItemsList() { m_listItems.clear(); }
  void updateItemsList();
  void addPaddingItems(std::vector<QuoImageTextCell>& list, int k, int g, bool isGroup) const;
  void expandOrCollapseGroup(int k);
  bool isGroupTitle(int k) const;
  int idxOfCell(int k) const;
  int countItemsOfCell(int k) const;
  int indexInGroup(int k) const;
  void setImagesList(const QuoImageList* list) { m_listImages = list; }
  std::shared_ptr<const QuoBitmap> getImageAtIndex(int i) const;
  // Where a cell's label starts below the cell's top.
  static double labelOffset(const QuoImageTextCell& c);
  // The expanded state of group g (0 for a group that does not exist), and setting it without
  // rebuilding the flat list; a group that does not exist is left alone.
  int getCtlGroupState(int g) const;
  void setCtlGroupState(int g, int state);
  static void setShowImages(bool on);
  static bool getShowImages();
  static void setShowLabels(bool on);
  static bool getShowLabels();
  int numberOfRows();
  int heightOfRow(int row) const;
  // Top of a row in the document (rows from the top), and the row under a document y; -1 past the last.
  int rowTop(int row) const;
  int rowAt(double y) const;
  int getItemTop() const;
  void setItemTop(int row);
  void listClicked();
  void redisplay();

 private:
  int columns_ = 1;
};
