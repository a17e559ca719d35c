// The modal dialog window: DoUI and its lifecycle, the window controller, the about window.
#include "QuoDialog.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Modifier flags in the host platform's bit positions.
uint32_t hostModifierFlags(unsigned m) {
  // Shift and Caps Lock set the same flag, so a reader of these bits can't tell them apart.
  // Several held keys combine: Control with Option gives 0x40000 | 0x80000 = 0xC0000.
  return ((m & (ak::ModShift | ak::ModCapsLock)) ? kQuoShiftFlag : 0) | ((m & ak::ModControl) ? 0x40000u : 0) |
         ((m & ak::ModOption) ? 0x80000u : 0) | ((m & ak::ModCommand) ? 0x100000u : 0);
}
// Reads the modifiers stored with the event being handled, which may differ from the keys held by
// now; keyboardNow below asks the keyboard itself.
uint32_t dialogModifiers() { return hostModifierFlags(ak::currentEvent().modifiers); }
uint32_t keyboardNow() { return hostModifierFlags(ak::keyboardModifiers()); }
QuoModifierSource keyboardSource = keyboardNow;
}  // namespace

// A null source is turned into keyboardNow, so the pointer is never null and QuoKeyboardModifiers
// can call it without a test.
void SetQuoKeyboardSource(QuoModifierSource source) { keyboardSource = source ? source : keyboardNow; }
uint32_t QuoKeyboardModifiers() { return keyboardSource(); }

// Row order matters: when the configuration brings no cursors, cursorTable copies these rows as
// they stand and LoadCursors picks the dragging cursor by position.
const MyCursorInfo cursInfo[] = {
    {"Hand.tif", 8, 7},  {"EyeDropper.tif", 0, 15}, {"MoveV.tif", 7, 7}, {"MoveH.tif", 7, 7},
    {"Cross.tif", 6, 10}, {"Resize.tif", 7, 7},      {nullptr, 0, 0},
};


// Takes the rows from the first source present: the configuration's cursors with hot spots, its
// bare names, or the framework's table. Each source keeps its order, because cursors are later
// addressed by index.
std::vector<MyCursorInfo> QuoDialog::cursorTable() const {
  std::vector<MyCursorInfo> table;
  if (config.cursorSpots) {
    for (int i = 0; i < config.cursorCount; ++i) {
      const MyCursorInfo& c = config.cursorSpots[i];
      // A missing name becomes an empty string, since a null name would end the table here and
      // drop the cursors after it.
      table.push_back({c.name ? c.name : "", c.hotX, c.hotY});
    }
  } else if (config.cursorNames) {
    // The deliverable names its cursors; hot spots of known files come from the framework's table.
    for (int i = 0; i < config.cursorCount; ++i) {
      const char* name = config.cursorNames[i] ? config.cursorNames[i] : "";
      MyCursorInfo e{name, 0, 0};
      // A name found in the framework's table takes its hot spot, so "MoveV.tif" gets 7, 7; an
      // unknown name keeps 0, 0.
      for (const MyCursorInfo* k = cursInfo; k->name; ++k)
        if (std::strcmp(k->name, name) == 0) e = {name, k->hotX, k->hotY};
      table.push_back(e);
    }
  } else {
    for (const MyCursorInfo* k = cursInfo; k->name; ++k) table.push_back(*k);
  }
  // LoadCursors receives only a pointer, so this nameless row is what stops its loop.
  table.push_back({nullptr, 0, 0});
  return table;
}

void QuoDialog::LoadCursors(const MyCursorInfo* table) {
  cursors.clear();
  for (const MyCursorInfo* e = table; e && e->name; ++e) {
    // An entry with an empty name still produces a cursor, with an empty path, so that the
    // following cursors keep their indices.
    const std::string path = *e->name ? std::string(rsrcFolder) + "cursors/" + e->name : std::string();
    cursors.push_back(std::make_unique<ak::Cursor>(path, e->hotX, e->hotY));
  }
  const int i = GetDraggingCursorIndex();
  // draggingCursor borrows from the list and must be set again whenever the list is rebuilt. An
  // index outside the list, such as -1, gives null.
  draggingCursor = i >= 0 && i < int(cursors.size()) ? cursors[size_t(i)].get() : nullptr;
}

// Needs contentView to be set, which DoUI does first. Cursors are loaded before CreateCtls runs,
// and OnWindowStart comes last, when the controls exist but the window is not yet on screen.
void QuoDialog::DlgInit() {
  const std::vector<MyCursorInfo> table = cursorTable();
  LoadCursors(table.data());
  creatingCtls = true;
  CreateCtls();
  creatingCtls = false;
  GetProxyItemRect();
  dialogInitialised = true;
  OnWindowStart();
}

std::vector<std::string> QuoDialog::checkTextFit() const {
  std::vector<std::string> out;
  for (int n = 0; n < ctlCount; ++n) {
    const CTL& r = ctl[size_t(n)];
    for (const ak::View* v : {r.view, r.buddy[0], r.buddy[1], r.buddy[2]}) {
      for (const ak::TextFitProblem& p : ak::textFitProblems(v)) {
        // A report line is cut at 399 characters, so a very long control text can lose the figures
        // that follow it.
        char line[400];
        std::snprintf(line, sizeof line, "control %d \"%s\": needs %.0f, has %.0f (%s)", n, p.text.c_str(), p.need,
                      p.room, p.why);
        out.emplace_back(line);
      }
    }
  }
  return out;
}

void QuoDialog::InitCtlsWithoutDialog() {
  // With a dialog up the records already have their widgets, so the control table must not be
  // walked again over them.
  if (contentView) return;
  creatingCtls = true;
  CreateCtls();
  creatingCtls = false;
}

// Returns -1 when there is no display, otherwise the modal run's result; the controller stops that
// run with 1 for OK and 0 for anything else.
int QuoDialog::DoUI() {
  if (!ak::displayAvailable()) return -1;
  ak::ensureApplication();
  SetQuoModifierSource(dialogModifiers);
  largestScreenArea = ak::largestScreenArea();

  // The window is built in code at the default dialog size, which is also its minimum size:
  // filters lay out their controls for it, and autoresizing starts from it.
  const ak::Size minimum{800, 600};
  window = std::make_unique<ak::Window>(minimum);
  wndCtrl = std::make_unique<QuoWndCtrl>(this);
  window->setDelegate(wndCtrl.get());
  window->setTitle(title);
  window->setMinContentSize(minimum);
  contentView = window->contentView();
  contentView->setName(std::string("QuoContentView") + (config.suffix ? config.suffix : ""));

  // Set before DlgInit, so that CreateCtls and OnWindowStart already run with the dialog marked as
  // up.
  ctx.dialogUp = true;
  DlgInit();

  // The defaults stand unless ReadDlgDims changes them through the pointers.
  int w = dlgWidth, h = dlgHeight;
  ReadDlgDims(GetDlgIniFileName(), &w, &h);
  // A geometry file from another screen, or a damaged one, must not push the window off it.
  const ak::Size screen = ak::screenSize();
  if (screen.w > 0 && screen.h > 0) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. On a screen 1024 wide a stored 3000 becomes 1024; on one 640 wide both bounds are
    // 800.
    w = std::clamp(w, int(minimum.w), std::max(int(minimum.w), int(screen.w)));
    h = std::clamp(h, int(minimum.h), std::max(int(minimum.h), int(screen.h)));
  }
  window->setContentSize({double(w), double(h)});

  window->setFloating(true);
  window->center();
  window->makeKeyAndOrderFront();
  // Until this is true both resize handlers return at once, so sizing the window above triggers no
  // refetch. The direct call that follows does the first layout without the 150 ms delay, before
  // EV_DIALOGINIT is sent.
  windowShown = true;
  wndCtrl->wndResized();
  PerformControlAction(0, EV_DIALOGINIT, 0);
  const int result = window->runModal();

  // Teardown runs from the outside in: tracking areas go while their views exist, the records
  // forget their widgets before the window is destroyed, and the window drops its delegate before
  // the controller is freed.
  ctx.dialogUp = false;
  RemoveTrackingAreas();
  window->close();
  DlgCleanup();
  window->setDelegate(nullptr);
  window.reset();
  wndCtrl.reset();
  contentView = nullptr;
  windowShown = false;
  dialogInitialised = false;
  return result;
}

void QuoDialog::DlgCleanup() {
  for (int n = 0; n < ctlCount; ++n) {
    CTL& r = ctl[n];
    // A record without a widget is skipped and keeps its text. For the others only text, widget
    // pointers and tracking tag are cleared; values and ranges stay readable after the dialog has
    // closed.
    if (!r.view) continue;
    delete[] r.text;
    r.text = nullptr;
    r.textCapacity = 0;
    r.view = nullptr;
    std::fill(std::begin(r.buddy), std::end(r.buddy), nullptr);
    r.trackingTag = 0;
  }
  previewView = histoView = nullptr;
  histoCtl = -1;
  ReleaseDialogImages();
  cursors.clear();
  draggingCursor = nullptr;
  DlgCleanupExtra();
}

int QuoDialog::getDialogWidth() const { return window ? int(window->contentSize().w) : 0; }
int QuoDialog::getDialogHeight() const { return window ? int(window->contentSize().h) : 0; }

void QuoDialog::setDialogText(const char* text) {
  if (window && text) window->setTitle(text);
}

void QuoDialog::setDialogTextv(const char* format, ...) {
  if (!format) return;
  // Formatted titles longer than 1023 characters are cut.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  setDialogText(text);
}

// Reads at most two digits after the prefix: "Version 10.6" gives 6, "Version 10.15.7" gives 15,
// and "Version 11.2" gives -1.
int QuoDialog::parseOSXVersion(const char* s) {
  static constexpr char kPrefix[] = "Version 10.";
  if (!s || std::strncmp(s, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const char* d = s + sizeof kPrefix - 1;
  if (*d < '0' || *d > '9') return -1;
  int v = *d - '0';
  if (d[1] >= '0' && d[1] <= '9') v = v * 10 + (d[1] - '0');
  return v;
}

int QuoDialog::getOSXVersion() {
  utsname u{};
  if (uname(&u) != 0) return -1;
  // The prefix takes eight characters, so the 16 extra bytes leave room for the longest release
  // string and its terminator.
  char version[sizeof u.release + 16];
  std::snprintf(version, sizeof version, "Version %s", u.release);
  return parseOSXVersion(version);
}

void QuoDialog::ShowAboutDlg(const QuoAboutInfo& info) {
  if (!ak::displayAvailable()) return;
  ak::ensureApplication();
  ak::Window w({360, 180});
  w.setTitle(info.title ? info.title : "");
  w.setFloating(true);
  ak::View* c = w.contentView();
  auto* text = new ak::TextField(false);
  text->setAlignment(ak::Align::Center);
  std::string body = info.text ? info.text : "";
  std::replace(body.begin(), body.end(), '|', '\n');
  text->setString(body);
  text->setFrame({20, 60, 320, 100});
  c->addSubview(text);
  auto* ok = new ak::Button(ak::Button::Kind::Push);
  ok->setTitle("OK");
  ok->setFrame({140, 16, 80, 28});
  ak::Window* wp = &w;
  // Capturing the address of a local is sound because runModal returns before the window goes out
  // of scope.
  ok->setAction([wp] { wp->stopModal(1); });
  c->addSubview(ok);
  w.setDefaultButton(ok);
  // The close box and Escape end the about window's modal run too.
  struct CloseStops : ak::WindowDelegate {
    ak::Window* w;
    explicit CloseStops(ak::Window* win) : w(win) {}
    bool windowShouldClose() override {
      w->stopModal(0);
      return true;
    }
    void keyUp(char32_t c) override {
      if (c == ak::KeyEscape) w->stopModal(0);
    }
  } closer(wp);
  w.setDelegate(&closer);
  w.center();
  w.runModal();
  // The delegate is declared after the window and so destroyed before it; the window must let go
  // of it first.
  w.setDelegate(nullptr);
  w.close();
}

// ------------------------------------------------------------------ window controller

void QuoWndCtrl::wndResized() {
  // Control bounds are refreshed before the tracking areas. During a live resize the work ends
  // there, and the refetch and EV_RESIZE wait for a later call.
  QuoDialog* q = m_pQuo;
  if (!q->windowShown) return;
  q->UpdateCtlBounds();
  q->UpdateTrackingAreas();
  if (q->PreviewInLiveResize()) return;
  q->doAction(CTLACTION_REFETCH);
  q->PerformControlAction(0, EV_RESIZE, 0);
}

void QuoWndCtrl::windowDidResize() {
  if (!m_pQuo->windowShown) return;
  // Resizes come in bursts while the user drags: the last one ends the live resize.
  const int gen = ++*resizeGeneration;
  std::weak_ptr<int> token = resizeGeneration;
  ak::singleShot(150, [this, token, gen] {
    if (auto g = token.lock(); g && *g == gen) wndResized();
  });
}

bool QuoWndCtrl::windowShouldClose() {
  QuoDialog* q = m_pQuo;
  // The close box acts as a click on Cancel; the view may be null here, which okOrCancelPressed
  // handles.
  okOrCancelPressed(q->ctl[q->CTLINDEX_CANCEL].view);
  return true;
}

// The click is delivered before the modal run is stopped, so its handler still finds the window
// and widgets in place.
void QuoWndCtrl::okOrCancelPressed(ak::View* sender) {
  QuoDialog* q = m_pQuo;
  // The close box and Escape may name a Cancel button the filter never created.
  if (sender)
    q->ProcessControlClick(sender);
  else
    q->PerformControlAction(q->CTLINDEX_CANCEL, EV_CLICK, q->ctl[q->CTLINDEX_CANCEL].val);
  // The null test matters: if neither button was created, both pointers are null and would compare
  // equal, turning a close into OK.
  const bool ok = sender && sender == q->ctl[q->CTLINDEX_OK].view;
  if (q->window) q->window->stopModal(ok ? 1 : 0);
}

void QuoWndCtrl::ctrlPressed(ak::View* sender) {
  // An edit field whose editing ended because the focus moved on leaves the focus where it went.
  const auto* field = dynamic_cast<const ak::TextField*>(sender);
  // For senders other than text fields the focus is always dropped before the click is processed.
  if (!field || field->isEditing()) m_pQuo->setCtlFocus();
  // Keyboard activation has no click count; it is a single click.
  if (ak::currentEvent().clickCount <= 1)
    m_pQuo->ProcessControlClick(sender);
  else
    m_pQuo->ProcessControlDoubleClick(sender);
}

// A single click on a label only takes the focus away from the controls.
void QuoWndCtrl::staticPressed(ak::View* sender) {
  m_pQuo->setCtlFocus();
  if (ak::currentEvent().clickCount >= 2) m_pQuo->ProcessStaticDblClick(sender);
}

void QuoWndCtrl::scrollPressed(ak::View* sender) {
  m_pQuo->setCtlFocus();
  m_pQuo->ProcessScrollClick(sender);
}

void QuoWndCtrl::controlTextDidChange(ak::View* field) { m_pQuo->ProcessEditBuddy(field); }

void QuoWndCtrl::controlTextDidEndEditing(ak::View* field) {
  // The field shows the value in the slider's own format once the user is done typing.
  const int n = m_pQuo->FindEditBuddyIndex(field);
  // A negative index means the field belongs to no control, and its text stays as typed.
  if (n >= 0) m_pQuo->SetBuddyText(n, m_pQuo->ctl[n].val);
}

// A tab change is handled as a click, but without clearing the focus or looking at the click count
// as ctrlPressed does.
void QuoWndCtrl::tabDidSelect(ak::View* tabView) { m_pQuo->ProcessControlClick(tabView); }

void QuoWndCtrl::menuCreated(QuoMenu* menu) {
  // A count rather than a flag, because a menu can open while the delayed decrement of an earlier
  // one is still pending.
  ++*m_bMenuActive;
  m_popMenu = menu;
}

// The menu still counts as open for 200 ms after it closes. The callback holds only a weak
// pointer, so it does nothing once the controller is gone, and it never takes the count below
// zero.
void QuoWndCtrl::menuDestroyed() {
  std::weak_ptr<int> count = m_bMenuActive;
  ak::singleShot(200, [count] {
    if (auto c = count.lock(); c && *c > 0) --*c;
  });
}

void QuoWndCtrl::keyUp(char32_t c) { m_pQuo->ProcessKeyUp(c); }
void QuoWndCtrl::keyDown(char32_t c) { m_pQuo->ProcessKeyDown(c); }
void QuoWndCtrl::flagsChanged(unsigned modifiers) { m_pQuo->ProcessFlagsChanged(modifiers); }
void QuoWndCtrl::mouseMoved(ak::Point p) { m_pQuo->ProcessMouseMove(p); }
// The context menu is tied to the release of the right button, not to the press.
void QuoWndCtrl::rightMouseUp(ak::Point p) { m_pQuo->ProcessContextMenu(p); }
// The tracking area's user data is passed on as the control's index.
void QuoWndCtrl::mouseEntered(int userData) { m_pQuo->ProcessMouseEntered(userData); }
void QuoWndCtrl::mouseExited(int userData) { m_pQuo->ProcessMouseExited(userData); }
