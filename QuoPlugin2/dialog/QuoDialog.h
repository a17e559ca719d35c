// The dialog toolkit: control records and their widgets, the modal dialog window, event intake
// and dispatch, menus, file panels, message boxes and language tables. Widgets come from the
// AppKit layer (appkit/), so nothing here includes Qt.
#pragma once

#include "QuoImage.h"
using QuoDialogBase = QuoImage;

#include "AkModal.h"
#include "AkView.h"
#include "QuoCtlKinds.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum CTLCLASS : int32_t {
  CTLCLASS_NONE = 0,
  CTLCLASS_SLIDER = 1,
  CTLCLASS_SCROLLBAR = 2,
  CTLCLASS_PUSHBUTTON = 6,
  CTLCLASS_CHECKBOX = 7,
  CTLCLASS_GROUPBOX = 9,
  CTLCLASS_PREVIEW = 10,
  CTLCLASS_POPUP = 12,
  CTLCLASS_PROGRESS = 14,
  CTLCLASS_EDIT = 15,
  CTLCLASS_STATICTEXT = 16,
  CTLCLASS_SQUAREBUTTON = 26,
  CTLCLASS_TOGGLEBUTTON = 27,
  CTLCLASS_TAB = 28,
  CTLCLASS_IMAGECHECKBOX = 31,
  CTLCLASS_IMAGEBUTTON = 32,
  CTLCLASS_DISCLOSURE = 33,
  CTLCLASS_BOX = 34,
  CTLCLASS_HELPBUTTON = 35,
  CTLCLASS_SEGMENTED = 36,
  CTLCLASS_COLORCONTROL = 37,
  CTLCLASS_COLORBORDERER = 38,
  CTLCLASS_NAVIGATOR = 39,
  CTLCLASS_HISTOGRAM = 40,
  CTLCLASS_HUEBAR = 41,
  CTLCLASS_CONTAINER = 42,
  CTLCLASS_ICONGRID = 43,
  CTLCLASS_LINKBUTTON = 44,
  CTLCLASS_DISCLOSUREBUTTON = 45,
  CTLCLASS_LABELLISTBAR = 46,
  CTLCLASS_LISTBAR = 47,
  CTLCLASS_REPEATBUTTON = 48,
  CTLCLASS_LABELPOPUP = 49,
  CTLCLASS_CURVEGRID = 50,
  CTLCLASS_TEXTUREDBUTTON = 51,
  CTLCLASS_MENUBAR = 52,
  CTLCLASS_PRESETLIST = 53,
};

enum CTLACTION : int32_t {
  CTLACTION_DEFAULT = 0,
  CTLACTION_NONE = 1,
  CTLACTION_CANCEL = 2,
  CTLACTION_OK = 3,
  CTLACTION_PREVIEW = 4,
  CTLACTION_REFETCH = 8,
};

enum QuoE : int32_t {
  EV_CLICK = 3,
  EV_DOUBLECLICK = 4,
  EV_MOUSEENTER = 9,
  EV_MOUSELEAVE = 10,
  EV_MOUSEMOVE = 11,
  EV_LEFTDOWN = 12,
  EV_LEFTUP = 13,
  EV_RIGHTDOWN = 14,
  EV_RIGHTUP = 15,
  EV_ZOOM = 17,
  EV_VALUE = 20,
  EV_RESIZE = 23,
  EV_REFRESH = 24,
  EV_USER = 25,
  EV_CONTEXTMENU = 28,
  EV_LEFTDRAG = 29,
  EV_RIGHTDRAG = 30,
  EV_DRAGOUTSIDE = 31,
  EV_PREVIEWSCROLLED = 34,
  EV_NAVDRAG = 35,
  EV_NAVDRAGEND = 36,
  EV_REPEAT = 38,
  EV_DIALOGINIT = 41,
};

enum : uint8_t { CTLSTATE_VISIBLE = 1, CTLSTATE_ENABLED = 2 };
enum : int { MENUITEM_DISABLED = 3, MENUITEM_CHECKED = 8 };
enum : int { POPUP_AT_CONTROL = 0, POPUP_AT_MOUSE = 1, POPUP_AT_POINT = 2 };

// Modifier codes kept by the window controller and passed to ProcessKeyPressed.
enum : int { MODKEY_SHIFT = 16, MODKEY_CONTROL = 17, MODKEY_OPTION = 18, MODKEY_COMMAND = 19, MODKEY_NONE = 20 };

// Modifier keys held at this moment, read from the keyboard, not from the last dialog event (the
// Shift that escapes silent mode is held before any window exists); tests may replace the source,
// nullptr gives the keyboard back.
void SetQuoKeyboardSource(QuoModifierSource source);
uint32_t QuoKeyboardModifiers();

// One control record.
struct CTL {
  ak::View* view = nullptr;
  ak::View* buddy[3] = {};
  int64_t trackingTag = 0;
  ak::Rect trackingRect;
  CTLCLASS ctlClass = CTLCLASS_NONE;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t defX = 0, defY = 0, defWidth = 0, defHeight = 0;
  int32_t buddyWidth = 22, buddyHeight = 11;
  int32_t defVal = 0;
  int32_t val = 0;
  int32_t minVal = 0, maxVal = 255;
  int32_t lineSize = 1, pageSize = 10;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t properties = 0;
  int32_t divisor = 1;
  int32_t gamma = 100;
  uint32_t color = 0;
  uint32_t textColor = 0;
  CTLACTION action = CTLACTION_NONE;
  int32_t textCapacity = 0;
  char* text = nullptr;
  uint8_t state = 0;
  int32_t scripting = 0;
  int32_t tabControl = -1, tabPage = -1, defTabControl = -1, defTabPage = -1, defGroup = -1;
  bool acceptsValues = true;
  bool drawBorder = false;    // colour control: framed as the selected swatch
  std::vector<int> swatches;  // swatch borderer: the colour controls of its group, in order
  // The widget's frame in window coordinates, as UpdateCtlBounds last saw it; read by the
  // mouse-move intake of registered controls.
  ak::Rect windowRect;
};

// The framework's cursor table, ended by an entry without name.
extern const MyCursorInfo cursInfo[];

using QuoMenu = ak::Menu;

// What the about window shows; built in code in place of the deliverable's about nib.
struct QuoAboutInfo {
  const char* nibName;   // "TXAbout": names the window
  const char* title;     // Mac Roman
  const char* text;      // Mac Roman, '|' or '\n' between lines
};

class QuoWndCtrl;

class QuoDialog : public QuoDialogBase {
 public:
  explicit QuoDialog(const QuoConfig& config);
  ~QuoDialog() override;

  // --- control indices ---
  const int ctlCount;
  const int CTLINDEX_PROGRESS, CTLINDEX_PREVIEW, CTLINDEX_CANCEL, CTLINDEX_OK;
  bool validCtl(int n) const { return n >= 0 && n < ctlCount; }

  // --- control records and creation ---
  std::vector<CTL> ctl;
  int16_t newCtlLabelWidth = 100, newCtlLabelHeight = 20, newCtlEditWidth = 50, newCtlEditHeight = 20;
  // Points that new sliders' labels move further left (room for markers beside a row).
  int16_t newCtlLabelShift = 0;
  bool CreateCtl(int n, CTLCLASS kind, const char* text, CTLACTION action, int x, int y, int w, int h,
                 uint32_t style = 0, uint32_t exstyle = 0, uint32_t properties = 0, int state = 3);
  int CreateCtlStaticText(int n, int anchor, int placement, int height, const char* text, uint32_t style = 0,
                          uint32_t exstyle = 0, uint32_t properties = 0, int state = 3);
  void ResetAllCtls();
  void CopyCtlText(int n, const char* text);

  // --- values and appearance ---
  int setCtlVal(int n, int v);
  // Clamped into the record's range whether or not the dialog is up (script and settings values).
  int setCtlValClamped(int n, int v);
  int getCtlVal(int n) const { return validCtl(n) ? ctl[n].val : 0; }
  bool getCtlScripting(int n) const { return validCtl(n) && ctl[n].scripting != 0; }
  int setCtlRange(int n, int a, int b);
  int getCtlRange(int n, int which) const;
  int setCtlLineSize(int n, int step);
  int setCtlPageSize(int n, int step);
  int setCtlDivisor(int n, int d);
  int setCtlGamma(int n, int g);
  int CalcGamma(int n, int v, bool inverse) const;
  void SetKnobPosition(int n, int v);
  void SetBuddyText(int n, int v);
  int setCtlText(int n, const char* text);
  int setCtlTextv(int n, const char* format, ...) __attribute__((format(printf, 3, 4)));
  const char* getCtlText(int n) const;
  int setComboLabel(int n, const char* text);
  void setCtlToolTip(int n, const char* text);
  void setCtlImage(ak::View* widget, const char* fileName);
  char* getCtlImageName(int n, char* buffer, size_t size) const;
  void setCtlImageList(int n, const void* list);
  void setCtlColor(int n, uint32_t color);
  // A button cell's background, and the colour of its whole title (0x00BBGGRR each).
  static void setCellBackForeColor(ak::View* cell, uint32_t back, uint32_t fore);
  // Colour swatches: a swatch framed in black marks the selected one of a group. A swatch
  // borderer (kind 38, never shown) holds the swatches of one group in order; its value is the
  // index of the framed swatch in that list (setCtlVal or setBorderIdx), and -1 or an index
  // outside the list frames none.
  void setDrawBorder(int n, bool on);
  bool getDrawBorder(int n) const { return validCtl(n) && ctl[n].drawBorder; }
  void addSwatchToBorderer(int borderer, int swatch);
  void setBorderIdx(int borderer, int i);
  int getCtlColor(int n) const { return validCtl(n) ? int(ctl[n].color) : -1; }
  int setCtlFontColor(int n, uint32_t color);
  int setCtlTextColor(int n, uint32_t color) { return setCtlFontColor(n, color); }
  int enableCtl(int n, int state);
  int ctlEnabled(int n) const;
  void refreshCtl(int n);
  int setCtlPos(int n, int x, int y, int w, int h);
  int getCtlPos(int n, int which) const;
  void setCtlDefPos(int n, int x, int y, int w, int h);
  int getCtlDefPos(int n, int which) const;
  void setCtlHeight(int n, int h);
  ak::Rect GetCtlWindowRect(int n) const;
  void setCtlAutoresizingMask(int n, uint32_t mask);
  // Gives the keyboard focus to view, a view of the dialog's window; with none (or a view of
  // another window) no control keeps the focus.
  void setCtlFocus(ak::View* view = nullptr);
  ak::View* getCtlFocus() const;
  // True when control n (or one of its buddies) holds the keyboard focus.
  bool checkCtlFocus(int n) const;
  // Appends to the list of a list widget (a registered kind); nothing for other kinds.
  void ctlAddItem(int n, int index, const void* item);
  // First visible row of a list widget, and scrolling a row into view.
  int getCtlItemTop(int n);
  void setCtlItemTop(int n, int row);
  void getCtlItemText(int n, int index, char* buffer, size_t size) const;
  int getCtlItemCount(int n) const;
  int setCtlProperties(int n, uint32_t bits);
  int clearCtlProperties(int n, uint32_t bits);
  int setCtlScripting(int n, int on);
  void ShowProgressBar(int64_t done, int64_t total);

  // --- tabs, groups and containers ---
  void AddToView(int n, ak::View* view);
  void AddToTab(int n, int tab, int page);
  void AddToDefTab(int n, int tab, int page);
  void AddToGroup(int group, int n);
  void AddToDefGroup(int group, int n);
  int getCtlDefTab(int n, int which) const;
  int FindSuperViewCtrl(int n) const;
  ak::View* FindControlUpperSuperView(int n) const;
  int renameTabs(int n, const char* labels, int count);
  void getTabViews(int n, ak::View** views, int size) const;
  void setTabViewItemView(int n, int page, ak::View* view);

  // --- the dialog window ---
  int DoUI() override;
  void DlgInit();
  // A run without the dialog starts from the filter's own defaults: its CreateCtls is walked
  // with no window, so every record takes its kind, range, scripting flag and initial value from
  // the filter's control table and no widget is made. Settings and script values go on top.
  void InitCtlsWithoutDialog();
  void LoadCursors(const MyCursorInfo* table);
  void DlgCleanup();
  int getDialogWidth() const;
  int getDialogHeight() const;
  // Every text of the created controls (titles, labels, pop-up items, tab and segment labels)
  // that needs more room than it has, one line each: control, text, need, room and why. Empty
  // when everything fits; dialog tests run it for every language the filter has.
  std::vector<std::string> checkTextFit() const;
  void setDialogText(const char* text);
  void setDialogTextv(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void ShowAboutDlg(const QuoAboutInfo& info);
  static int getOSXVersion();
  // The minor version of a "Version 10.x" string, -1 for any other string.
  static int parseOSXVersion(const char* versionString);

  // --- events ---
  void PerformControlAction(int n, int event, int data, const ak::Point* point = nullptr);
  int triggerEvent(int n, int event, int data);
  // triggerEvent for an event the filter sends itself. While one runs, ownSend() is true, so
  // a handler can tell the user's click (with the keys then held) from the filter's own.
  int send(int n, int event, int data);
  bool ownSend() const { return ownSends_ > 0; }
  int doAction(int action);
  void ProcessControlClick(ak::View* widget);
  void ProcessControlClickByIndex(int n);
  void ProcessControlDoubleClick(ak::View* widget);
  void ProcessStaticDblClick(ak::View* label);
  void ProcessScrollClick(ak::View* scroller);
  void ProcessEditBuddy(ak::View* field);
  void ProcessMouseMove(ak::Point windowPoint);
  // EV_MOUSEMOVE to every registered control under a window point (AddControl4MouseMove).
  void ProcessMouseMoveCtls(ak::Point windowPoint);
  void ProcessMouseEntered(int n);
  void ProcessMouseExited(int n);
  void ProcessContextMenu(ak::Point windowPoint);
  void ProcessKeyUp(char32_t c);
  void ProcessFlagsChanged(unsigned modifiers);
  int FindControlByPoint(ak::Point windowPoint) const;
  int FindControlIndex(const ak::View* widget) const;
  int FindEditBuddyIndex(const ak::View* widget) const;
  int FindStaticBuddyIndex(const ak::View* widget) const;
  bool mouseInsideControl(int n) const;
  void UpdateCtlBounds();
  void UpdateTrackingArea(int n);
  void UpdateTrackingAreas();
  void UpdateTabTrackingAreas();
  void RemoveTrackingArea(int n);
  void RemoveTrackingAreas();
  // Hover help on: every control tells the mouse passing over it; off: the preview alone does.
  void trackHoverHelp(bool on);
  // The instant-preview switch: sliders among the first count controls render while dragged.
  void setInstantPreview(bool on, int count);
  bool SkipAddTrackingArea(int n) const;
  ak::Point FindCtlWindowOrigin(int n) const;
  int setClickDrag(int mode);
  int setPreviewDragMode(int mode);
  int setDialogDragMode(int mode) { return 1; }
  int mouseOverWhenInvisible(int flag);
  static bool IsValidChar(char c, int position);
  // True when some character was invalid; cleaned then holds the text without them.
  static bool RemoveInvalidChars(const char* text, std::string& cleaned);
  int getModifiers() const;
  void clearModifiers();

  // --- menus and file panels ---
  QuoMenu* createPopupMenu(int n);
  QuoMenu* createSubMenu();
  void insertMenuItem(QuoMenu* menu, int tag, const char* text, int flags, QuoMenu* submenu = nullptr);
  // One item per file of the folder whose name ends in the extension, sorted by name.
  void FillMenuFromFolder(QuoMenu* menu, int firstTag, const char* folder, const char* extension, int flag = 0);
  int trackPopupMenu(QuoMenu* menu, int mode, int x, int y, int unused = 0);
  void getMenuItemString(QuoMenu* menu, int index, char* buffer, size_t size) const;
  // The file an item of FillMenuFromFolder lists, by the file system's own name: its title is
  // Mac Roman and may be cut, so a path is never rebuilt from it. Empty for other items.
  std::string getMenuItemFile(QuoMenu* menu, int index) const;
  void destroyMenu(QuoMenu* menu);
  int getOpenFileName(char* path, size_t size, const char* folder, const char* title, const char* fileType);
  int getSaveFileName(char* path, size_t size, const char* folder, const char* title, const char* fileType);

  // --- message boxes and language tables ---
  int AlertBox(const char* message, const char* title, const char* first, const char* second, int style,
               int encoding) override;
  void readLanguageStrings(const char* language, int count1, int length1, int count2, int length2);
  void getLocaleInfo(char* buffer, size_t size) const;

  // --- control kinds of the deliverable (QuoCtlKinds.h) and the extended build's intake ---
  QuoCtlKinds ctlKinds;
  QuoCtlKind* kindOf(int n) const { return validCtl(n) ? ctlKinds.find(ctl[n].ctlClass) : nullptr; }
  // Controls that receive EV_MOUSEMOVE with a point from their top-left corner; registration
  // order, no duplicate test, no removal.
  void AddControl4MouseMove(int n) { mouseMoveCtls.push_back(n); }
  std::vector<int> mouseMoveCtls;
  // EV_REPEAT for the control of a held widget; nothing for a widget of no control.
  void ProcessControlPeriodic(ak::View* sender);

  // --- modal services: Qt's by default; tests hand in a scripted one ---
  void setModalServices(ak::ModalServices* services) { services_ = services; }
  ak::ModalServices& modalServices();

  // --- dialog state ---
  std::unique_ptr<ak::Window> window;
  ak::View* contentView = nullptr;
  std::unique_ptr<QuoWndCtrl> wndCtrl;
  ak::Canvas* previewView = nullptr;
  ak::Canvas* histoView = nullptr;
  int histoCtl = -1;  // the control of histoView
  bool creatingCtls = false, windowShown = false, dialogInitialised = false;
  int64_t largestScreenArea = 0;
  std::vector<std::unique_ptr<ak::Cursor>> cursors;
  ak::Cursor* draggingCursor = nullptr;
  int menuResult = 0;
  // Special controls registered by the filter's CreateCtls; -1 = none.
  int infoTabCtl = -1, helpTextCtl = -1, instantPreviewCtl = -1;
  bool mouseUp = true;
  int mouseX = -1, mouseY = -1;
  int clickDragMode = 1;
  int mouseOverInvisible = 1;

 protected:
  // Hooks of the preview layer above: the preview rectangle, the view's mouse tracking and
  // the window-to-image point conversion.
  virtual void GetProxyItemRect() {}
  virtual void PreviewMouseEntered() {}
  virtual void PreviewMouseExited() {}
  virtual ak::Point CalcPreviewMouseLocation(ak::Point windowPoint) { return windowPoint; }
  virtual bool PreviewInLiveResize() const { return false; }
  // Releases what the preview layer drew for the dialog (the histogram image); DlgCleanup calls it.
  virtual void ReleaseDialogImages() {}
  // The cursor table of the deliverable (file names from the configuration).
  virtual std::vector<MyCursorInfo> cursorTable() const;
  // Hooks of the extended build: a key pressed (before its release reaches ProcessKeyUp),
  // and the dialog closing (after the records forgot their widgets).
  virtual void ProcessKeyDown(char32_t c) {}
  // Every event delivered through PerformControlAction, before OnCtl sees it.
  virtual void ControlActionStarting(int n, const ak::Point* point) {}
  // After a drag of the preview has scrolled and redrawn it.
  virtual void PreviewScrolled() {}
  virtual void DlgCleanupExtra() {}

 private:
  friend class QuoWndCtrl;
  int storeCtlVal(int n, int v, bool clamp, bool writeBuddy);
  void showCtlVal(int n, int v, bool writeBuddy);
  void wireCtl(int n);
  ak::View* makeWidget(int n, const char* text);
  void applyPopupItems(int n);
  void applyListLabels(int n);
  void fitStaticText(int n);
  ak::Rect trackingRectFor(int n) const;
  void applyState(int n);

  ak::ModalServices* services_ = nullptr;
  std::unique_ptr<ak::ModalServices> qtServices_;
  int dispatchGuard_ = 0;
  int ownSends_ = 0;  // depth of send calls
  bool knobDragged_ = false;
};

// The window controller: delegate of the dialog window and target of every control action.
class QuoWndCtrl : public ak::WindowDelegate {
 public:
  explicit QuoWndCtrl(QuoDialog* quo) : m_pQuo(quo) {}

  void wndResized();
  void okOrCancelPressed(ak::View* sender);
  void ctrlPressed(ak::View* sender);
  void staticPressed(ak::View* sender);
  void scrollPressed(ak::View* sender);
  void controlTextDidChange(ak::View* field);
  void controlTextDidEndEditing(ak::View* field);
  void tabDidSelect(ak::View* tabView);
  void menuCreated(QuoMenu* menu);
  void menuDestroyed();
  QuoMenu* getCurrentPopupMenu() const { return m_popMenu; }

  bool windowShouldClose() override;
  void windowDidResize() override;
  void keyUp(char32_t c) override;
  void keyDown(char32_t c) override;
  void flagsChanged(unsigned modifiers) override;
  void mouseMoved(ak::Point p) override;
  void rightMouseUp(ak::Point p) override;
  void mouseEntered(int userData) override;
  void mouseExited(int userData) override;

  QuoDialog* m_pQuo;
  int m_modifierKey = MODKEY_NONE;
  // Open pop-up menus; shared with the delayed menu-closed callback, which may outlive us.
  std::shared_ptr<int> m_bMenuActive = std::make_shared<int>(0);
  QuoMenu* m_popMenu = nullptr;
  bool m_bShouldZoom = false;
  // Bumped by every resize, so that only the last of a burst ends the live resize.
  std::shared_ptr<int> resizeGeneration = std::make_shared<int>(0);
};
