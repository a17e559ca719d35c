// Event intake and dispatch: control actions, sliders and their edit fields, the mouse,
// tracking rectangles, keys and modifiers.
#include "QuoDialog.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Gives null for a null view as well as for one of another class, so callers test the result
// before use.
template <class T>
T* as(ak::View* v) {
  return dynamic_cast<T*>(v);
}
}  // namespace

// Sends one event to OnCtl with ctx describing it. While dispatchGuard_ is up, a further call
// returns at once, so an event raised by a handler through this path is dropped, not queued. Code
// that must dispatch from inside a handler uses triggerEvent, which does not look at the guard.
void QuoDialog::PerformControlAction(int n, int event, int data, const ak::Point* point) {
  if (!validCtl(n) || dispatchGuard_ != 0) return;
  ++dispatchGuard_;
  ctx.n = n;
  ctx.event = event;
  ctx.evData = data;
  // -1 in both coordinates tells the handler that the event carries no position.
  mouseX = point ? int(point->x) : -1;
  mouseY = point ? int(point->y) : -1;
  ctx.ctlClass = ctl[n].ctlClass;
  ControlActionStarting(n, point);
  const int handled = OnCtl(n);
  // A handler that returns 0 leaves the default to run, and preview is the one action that has a
  // default here. The guard is still up, so control actions raised while rendering are dropped
  // too.
  if (handled == 0 && ctl[n].action == CTLACTION_PREVIEW) doAction(CTLACTION_PREVIEW);
  --dispatchGuard_;
}

// Unlike PerformControlAction, this leaves the mouse position alone and runs no default action.
// ctx is not restored afterwards, so a handler that calls this for another control finds ctx
// describing that control on return.
int QuoDialog::triggerEvent(int n, int event, int data) {
  if (!validCtl(n)) return 0;
  ctx.n = n;
  ctx.event = event;
  ctx.evData = data;
  ctx.ctlClass = ctl[n].ctlClass;
  return OnCtl(n);
}

int QuoDialog::send(int n, int event, int data) {
  // A depth count rather than a flag, so that a send made inside another send leaves the outer one
  // still marked.
  ++ownSends_;
  const int r = triggerEvent(n, event, data);
  --ownSends_;
  return r;
}

int QuoDialog::doAction(int action) {
  // The range test relies on CTLACTION_CANCEL being the lowest action and CTLACTION_REFETCH the
  // highest; a new action outside them would be ignored. The result is 1 whether or not something
  // was done.
  if (silent || action < CTLACTION_CANCEL || action > CTLACTION_REFETCH) return 1;
  switch (action) {
    case CTLACTION_CANCEL:
    case CTLACTION_OK:
      if (wndCtrl) wndCtrl->okOrCancelPressed(ctl[action == CTLACTION_OK ? CTLINDEX_OK : CTLINDEX_CANCEL].view);
      break;
    case CTLACTION_PREVIEW:
      if (!dragInProgress) RenderPreview();
      break;
    case CTLACTION_REFETCH:
      GetProxyItemRect();
      RefetchPreview();
      break;
    default:
      break;
  }
  return 1;
}

int QuoDialog::FindControlIndex(const ak::View* w) const {
  // Controls without a view hold null, so a null argument would otherwise match the first of them.
  if (!w) return -1;
  for (int i = 0; i < ctlCount; ++i)
    if (ctl[i].view == w) return i;
  return -1;
}

int QuoDialog::FindEditBuddyIndex(const ak::View* w) const {
  if (!w) return -1;
  for (int i = 0; i < ctlCount; ++i)
    if (ctl[i].buddy[0] == w) return i;
  return -1;
}

int QuoDialog::FindStaticBuddyIndex(const ak::View* w) const {
  if (!w) return -1;
  for (int i = 0; i < ctlCount; ++i)
    if (ctl[i].buddy[1] == w) return i;
  return -1;
}

void QuoDialog::ProcessControlClick(ak::View* widget) {
  const int n = FindControlIndex(widget);
  if (n >= 0) ProcessControlClickByIndex(n);
}

// Copies the state the view already shows into val, then reports EV_CLICK with the former value as
// data. The event goes out even when the value is the same.
void QuoDialog::ProcessControlClickByIndex(int n) {
  if (!validCtl(n)) return;
  CTL& r = ctl[n];
  const int old = r.val;
  switch (r.ctlClass) {
    case CTLCLASS_CHECKBOX:
    case CTLCLASS_TOGGLEBUTTON:
      if (auto* b = as<ak::Button>(r.view)) r.val = b->state();
      break;
    case CTLCLASS_POPUP:
    case CTLCLASS_LABELPOPUP:
      if (auto* p = as<ak::PopUp>(r.view)) r.val = p->selectedIndex();
      break;
    case CTLCLASS_TAB:
      // A tab's value is the number written in its page identifier, not its position: a page
      // identified as "12" gives 12, and text that does not start with a number gives 0.
      if (auto* t = as<ak::TabView>(r.view)) r.val = std::atoi(t->pageIdentifier(t->selectedPage()).c_str());
      break;
    case CTLCLASS_SEGMENTED:
      if (auto* s = as<ak::Segmented>(r.view)) r.val = s->selectedSegment();
      break;
    default:
      // The remaining classes leave the new value to their kind object; without one, val stays as
      // it is and the click is still reported.
      if (QuoCtlKind* k = kindOf(n); k && r.view) r.val = k->clickedValue(*this, n, r.val);
      break;
  }
  PerformControlAction(n, EV_CLICK, old);
}

void QuoDialog::ProcessControlDoubleClick(ak::View* widget) {
  const int n = FindControlIndex(widget);
  if (n >= 0) PerformControlAction(n, EV_DOUBLECLICK, -1);
}

// Double-clicking a control's label puts the control back to its default value. At the default
// already, it sends no event and runs no action.
void QuoDialog::ProcessStaticDblClick(ak::View* label) {
  const int n = FindStaticBuddyIndex(label);
  if (n < 0) return;
  CTL& r = ctl[n];
  if (r.val == r.defVal) return;
  const int old = r.val;
  setCtlVal(n, r.defVal);
  PerformControlAction(n, EV_VALUE, old);
  doAction(r.action);
}

void QuoDialog::ProcessScrollClick(ak::View* widget) {
  const int n = FindControlIndex(widget);
  auto* s = as<ak::Scroller>(widget);
  if (n < 0 || !s) return;
  CTL& r = ctl[n];
  const int old = r.val;
  const ak::HitPart part = s->hitPart();
  int v = old;
  switch (part) {
    // Page and line steps stop at the ends of the range: with a maximum of 100, a page step of 10
    // from 95 gives 100.
    case ak::HitPart::DecrementPage: v = std::max(old - r.pageSize, r.minVal); break;
    case ak::HitPart::IncrementPage: v = std::min(old + r.pageSize, r.maxVal); break;
    case ak::HitPart::DecrementLine: v = std::max(old - r.lineSize, r.minVal); break;
    case ak::HitPart::IncrementLine: v = std::min(old + r.lineSize, r.maxVal); break;
    case ak::HitPart::Knob:
    case ak::HitPart::KnobSlot: {
      // The scroller's position is a fraction of the range, cut to a whole number: from 0 to 200,
      // a position of 0.25 gives 50.
      v = int(std::trunc(r.minVal + (double(r.maxVal) - r.minVal) * s->floatValue()));
      // A range that runs downwards is mirrored. With minVal 100 and maxVal 0, a position of 0.25
      // first gives 75, then 100 + 0 - 75 = 25.
      if (r.maxVal < r.minVal) v = r.minVal + r.maxVal - v;
      if (r.gamma != 100) v = CalcGamma(n, v, false);
      if (part == ak::HitPart::Knob) knobDragged_ = true;
      break;
    }
    default:
      return;
  }
  const bool knob = part == ak::HitPart::Knob, slot = part == ak::HitPart::KnobSlot;
  // An unchanged value normally ends here. The exception is a KnobSlot hit after a knob drag,
  // which goes on so that the action runs once more with the value the drag left behind.
  if (v == old && !(slot && knobDragged_)) {
    if (slot) knobDragged_ = false;
    return;
  }
  r.val = v;
  // After a knob or slot hit the scroller already stands at the new position; line and page steps
  // have to move it.
  if (!knob && !slot) SetKnobPosition(n, v);
  SetBuddyText(n, v);
  PerformControlAction(n, EV_VALUE, old);

  const bool shift = ak::currentEvent().modifiers & ak::ModShift;
  // Property bit 1, set by setInstantPreview, makes the action follow the knob during a drag, and
  // Shift reverses that: with the bit set Shift holds the action back, with it clear Shift lets it
  // run. The value, text and event above are updated either way.
  if (knob && bool(r.properties & 1) == shift) return;
  const bool lineOrPage = !knob && !slot;
  const bool instantOff = validCtl(instantPreviewCtl) && ctl[instantPreviewCtl].val == 0;
  // mouseUp is lowered only for a knob hit, and then only if Shift is held or the instant preview
  // control is not switched off. It covers just the doAction call and is raised again after it.
  if (lineOrPage || instantOff) {
    if (knob && shift) mouseUp = false;
  } else if (!slot) {
    mouseUp = false;
  }
  doAction(r.action);
  if (r.action == CTLACTION_PREVIEW && previewView) previewView->setNeedsDisplay();
  mouseUp = true;
  if (slot) knobDragged_ = false;
}

bool QuoDialog::IsValidChar(char c, int position) {
  // A minus counts only as the first character. The number of points is not checked, so "1.2.3"
  // passes and the number parser stops at the second point.
  return (c >= '0' && c <= '9') || c == '.' || (c == '-' && position == 0);
}

bool QuoDialog::RemoveInvalidChars(const char* text, std::string& cleaned) {
  cleaned.clear();
  bool changed = false;
  for (int i = 0; text && text[i]; ++i) {
    // The position is the one in the original text, not in the cleaned one, so "1-2" becomes "12".
    if (IsValidChar(text[i], i))
      cleaned += text[i];
    else
      changed = true;
  }
  return changed;
}

void QuoDialog::ProcessEditBuddy(ak::View* field) {
  const int n = FindEditBuddyIndex(field);
  auto* e = as<ak::TextField>(field);
  if (n < 0 || !e || ctl[n].ctlClass != CTLCLASS_SLIDER) return;
  CTL& r = ctl[n];
  std::string text = e->string(), cleaned;
  if (RemoveInvalidChars(text.c_str(), cleaned)) {
    e->setString(cleaned);
    text = cleaned;
  }
  int v = 0;
  if (r.divisor <= 1) {
    v = std::atoi(text.c_str());
  } else {
    const double d = std::atof(text.c_str());
    // The field shows the value divided by divisor, so the typed number is scaled back and rounded
    // with halves away from zero. With divisor 10, "-1.26" gives -12.6, then -13.1, and is cut to
    // -13.
    v = int(std::trunc(r.divisor * d + (d < 0 ? -0.5 : 0.5)));
  }
  const int old = r.val;
  // The field keeps what the user typed until editing ends (so "1." can become "1.25").
  storeCtlVal(n, v, ctx.dialogUp, false);
  // r refers to the control itself, so this compares the value that was stored, not the number
  // that was typed.
  if (r.val != old) {
    PerformControlAction(n, EV_VALUE, old);
    doAction(CTLACTION_PREVIEW);
  }
}

// ------------------------------------------------------------------ mouse

void QuoDialog::ProcessMouseMove(ak::Point p) {
  const int pv = CTLINDEX_PREVIEW;
  // The preview comes first and takes the move for itself; the other controls and the tabs are
  // looked at only when the pointer is not over a visible preview.
  if (previewView && ctl[pv].view == previewView && !previewView->isHiddenOrHasHiddenAncestor() &&
      GetCtlWindowRect(pv).contains(p)) {
    const ak::Point img = CalcPreviewMouseLocation(p);
    PerformControlAction(pv, EV_MOUSEMOVE, 0, &img);
    PreviewMouseEntered();
    return;
  }
  ProcessMouseMoveCtls(p);
  for (int i = 0; i < ctlCount; ++i) {
    auto* t = as<ak::TabView>(ctl[i].view);
    if (!t || ctl[i].ctlClass != CTLCLASS_TAB || !(ctl[i].state & CTLSTATE_VISIBLE) || t->isHiddenOrHasHiddenAncestor())
      continue;
    const ak::Point local = t->convertFrom(p, nullptr);
    const int tab = t->tabAt(local);
    if (tab >= 0) {
      // The data is the index of the tab under the pointer, 0 or more, whereas ProcessMouseEntered
      // sends -1 for the control as a whole.
      PerformControlAction(i, EV_MOUSEENTER, tab, &p);
      return;
    }
  }
}

void QuoDialog::ProcessMouseEntered(int n) {
  if (!validCtl(n)) return;
  PerformControlAction(n, EV_MOUSEENTER, -1);
  if (n == CTLINDEX_PREVIEW) PreviewMouseEntered();
}

void QuoDialog::ProcessMouseExited(int n) {
  if (!validCtl(n)) return;
  PerformControlAction(n, EV_MOUSELEAVE, 0);
  if (n == CTLINDEX_PREVIEW) PreviewMouseExited();
}

// The lowest index wins among ordinary controls. A group box is only remembered while the search
// goes on, since it also covers the controls inside it; if nothing else is hit, the last matching
// box is returned.
int QuoDialog::FindControlByPoint(ak::Point p) const {
  int group = -1;
  for (int i = 0; i < ctlCount; ++i) {
    const CTL& r = ctl[i];
    // A control out of sight cannot be under the mouse.
    if (!r.view || !(r.state & CTLSTATE_VISIBLE) || r.view->isHiddenOrHasHiddenAncestor()) continue;
    if (!GetCtlWindowRect(i).contains(p)) continue;
    if (r.ctlClass != CTLCLASS_GROUPBOX) return i;
    group = i;
  }
  return group;
}

void QuoDialog::ProcessContextMenu(ak::Point p) {
  const int n = FindControlByPoint(p);
  if (n >= 0) PerformControlAction(n, EV_CONTEXTMENU, 0);
}

bool QuoDialog::mouseInsideControl(int n) const {
  if (!validCtl(n) || !ctl[n].view || !window || ctl[n].view->isHiddenOrHasHiddenAncestor()) return false;
  return GetCtlWindowRect(n).contains(window->mouseLocation());
}

// ------------------------------------------------------------------ bounds and tracking

void QuoDialog::UpdateCtlBounds() {
  if (creatingCtls) return;
  for (CTL& r : ctl) {
    if (!r.view) continue;
    const ak::Rect f = r.view->frame();
    // These four are relative to the superview and cut to whole numbers, while windowRect below is
    // in window coordinates.
    r.x = int(f.x), r.y = int(f.y), r.width = int(f.w), r.height = int(f.h);
    // The index is worked out from the element's address, which needs ctl to stay contiguous.
    r.windowRect = GetCtlWindowRect(int(&r - ctl.data()));
  }
}

// Adds up the offsets of the superviews between the control and contentView. The control's own
// frame is not included, so callers add the result to it.
ak::Point QuoDialog::FindCtlWindowOrigin(int n) const {
  ak::Point o;
  if (!validCtl(n) || !ctl[n].view) return o;
  for (const ak::View* a = ctl[n].view->superview(); a && a != contentView; a = a->superview()) {
    const ak::Rect f = a->frame();
    const ak::View* s = a->superview();
    o.x += f.x;
    // A flipped parent counts y from its top, so it is turned to count from the bottom: in a
    // parent 300 high, a child at y 20 with height 50 has its lower edge at 300 - 70 = 230.
    o.y += (s && s->isFlipped()) ? s->frame().h - (f.y + f.h) : f.y;
  }
  return o;
}

// True means no rectangle is wanted. The walk up must reach contentView: a view detached from it,
// or one under a hidden or zero-sized ancestor, such as an unselected page might be, is skipped.
bool QuoDialog::SkipAddTrackingArea(int n) const {
  if (!validCtl(n) || !ctl[n].view || !(ctl[n].state & CTLSTATE_VISIBLE)) return true;
  for (const ak::View* a = ctl[n].view->superview();; a = a->superview()) {
    if (!a) return true;
    if (a == contentView) return false;
    const ak::Rect f = a->frame();
    if (a->isHidden() || (f.x == 0 && f.y == 0 && f.w == 0 && f.h == 0)) return true;
  }
}

// Needs a valid index and a control with a view, which UpdateTrackingArea checks beforehand.
ak::Rect QuoDialog::trackingRectFor(int n) const {
  const CTL& r = ctl[n];
  ak::Rect t = r.view->frame();
  if (r.ctlClass == CTLCLASS_SLIDER) {
    // The rectangle runs from the label's left edge to the edit field's right edge, so hovering
    // over either counts as the slider. A label at x 10 and a field at x 190 with width 40 give a
    // width of 230 - 10 = 220.
    const double right = r.buddy[0] ? r.buddy[0]->frame().x + r.buddy[0]->frame().w : t.x + t.w;
    if (r.buddy[1]) {
      t.x = r.buddy[1]->frame().x;
      t.y = r.buddy[1]->frame().y;
    }
    t.w = right - t.x;
  } else if (r.ctlClass == CTLCLASS_LABELPOPUP && r.buddy[0]) {
    // The right edge is taken before t.x moves to the label; otherwise the width would come out
    // wrong.
    const double right = t.x + t.w;
    t.x = r.buddy[0]->frame().x;
    t.y = r.buddy[0]->frame().y;
    t.w = right - t.x;
  }
  const ak::Point o = FindCtlWindowOrigin(n);
  t.x += o.x;
  t.y += o.y;
  return t;
}

void QuoDialog::UpdateTrackingArea(int n) {
  if (!validCtl(n) || !ctl[n].view || !window || DontAddTrackingArea(n)) return;
  // Removal comes before the skip test, so a control that has gone out of sight loses its old
  // rectangle and does not get a new one.
  RemoveTrackingArea(n);
  if (SkipAddTrackingArea(n)) return;
  CTL& r = ctl[n];
  r.trackingRect = trackingRectFor(n);
  r.trackingTag = window->addTrackingRect(r.trackingRect, n);
}

namespace {
// Hover help counts as shown when the info tab control is at 0 and the help text control at 1;
// without both, UpdateTabTrackingAreas changes nothing.
bool helpShown(const QuoDialog& q) {
  return q.validCtl(q.infoTabCtl) && q.validCtl(q.helpTextCtl) && q.ctl[q.infoTabCtl].val == 0 &&
         q.ctl[q.helpTextCtl].val == 1;
}
}  // namespace

void QuoDialog::UpdateTrackingAreas() {
  if (creatingCtls) return;
  UpdateTabTrackingAreas();
}

void QuoDialog::UpdateTabTrackingAreas() {
  if (!helpShown(*this)) return;
  for (int i = 0; i < ctlCount; ++i) UpdateTrackingArea(i);
}

void QuoDialog::RemoveTrackingArea(int n) {
  // Tag 0 stands for no rectangle, which makes a repeated removal do nothing.
  if (!validCtl(n) || ctl[n].trackingTag == 0) return;
  if (window) window->removeTrackingRect(ctl[n].trackingTag);
  ctl[n].trackingTag = 0;
}

void QuoDialog::RemoveTrackingAreas() {
  for (int i = 0; i < ctlCount; ++i) RemoveTrackingArea(i);
}

void QuoDialog::trackHoverHelp(bool on) {
  if (on) {
    UpdateTrackingAreas();
    return;
  }
  RemoveTrackingAreas();
  // The preview gets its rectangle back even without help, because entering and leaving it also
  // drives PreviewMouseEntered and PreviewMouseExited. The direct call avoids the helpShown test.
  UpdateTrackingArea(CTLINDEX_PREVIEW);
}

void QuoDialog::setInstantPreview(bool on, int count) {
  // Applies to the first count controls; the bit is the one ProcessScrollClick checks during a
  // knob drag.
  for (int k = 0; k < std::min(count, ctlCount); ++k) {
    if (on) setCtlProperties(k, 1);
    else clearCtlProperties(k, 1);
  }
}

int QuoDialog::setClickDrag(int mode) {
  clickDragMode = mode;
  return 1;
}

int QuoDialog::setPreviewDragMode(int mode) {
  if (mode < 0 || mode > 3) return 1;
  // Both flags are cleared first, so the mode replaces the former one: 1 sets OPT_DRAG_MODE, 2
  // sets OPT_DRAG_NOOUT, 3 sets both and 0 neither.
  params.optionFlags &= ~(OPT_DRAG_MODE | OPT_DRAG_NOOUT);
  if (mode & 1) params.optionFlags |= OPT_DRAG_MODE;
  if (mode & 2) params.optionFlags |= OPT_DRAG_NOOUT;
  return 1;
}

int QuoDialog::mouseOverWhenInvisible(int flag) {
  mouseOverInvisible = flag;
  return 1;
}

// ------------------------------------------------------------------ keys

void QuoDialog::ProcessKeyUp(char32_t c) {
  if (c == ak::KeyEscape) {
    // While a menu is active, Escape does not cancel the dialog.
    if (wndCtrl && *wndCtrl->m_bMenuActive == 0) {
      // Queued, so that the dialog ends after the current event.
      QuoWndCtrl* w = wndCtrl.get();
      ak::View* cancel = ctl[CTLINDEX_CANCEL].view;
      // The weak pointer does not keep the controller's flag alive. If the flag is gone when the
      // queued call runs, w is not touched.
      std::weak_ptr<int> alive = wndCtrl->m_bMenuActive;
      ak::singleShot(0, [w, cancel, alive] {
        if (!alive.expired()) w->okOrCancelPressed(cancel);
      });
    }
    return;
  }
  const ak::View* focus = window ? window->firstResponder() : nullptr;
  // Keys typed into a text field are text, never commands.
  if (auto* f = dynamic_cast<const ak::TextField*>(focus); f && f->isEditable()) return;
  const bool windowFocused = focus == nullptr;
  int code = 0;
  if (c == ' ' || (c >= '0' && c <= '9')) {
    code = int(c);
  } else if (c == '=') {
    // Plus and minus style commands need a window without a focused view; otherwise the code stays
    // 0 and no key is sent.
    code = windowFocused ? 1 : 0;
  } else if (c == '-' || c == 0x2013) {
    code = windowFocused ? 2 : 0;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // Both cases give the capital's code, so "a" and "A" arrive as 65. Letters missing from the
    // list, such as C or T, are dropped.
    const char u = char(c >= 'a' ? c - 32 : c);
    if (std::strchr("ABEFHIKLMNOPRSVXYZ", u)) code = u;
  } else {
    switch (c) {
      case ak::KeyBackspace: code = 8; break;
      case ak::KeyForwardDelete: code = 46; break;
      case ak::KeyUpArrow: code = 38; break;
      case ak::KeyDownArrow: code = 40; break;
      case ak::KeyLeftArrow: code = 37; break;
      case ak::KeyRightArrow: code = 39; break;
      case ak::KeyF1: code = 112; break;
      case ak::KeyF2: code = 113; break;
      case ak::KeyF3: code = 114; break;
      default: break;
    }
  }
  if (code) ProcessKeyPressed(code);
}

void QuoDialog::ProcessFlagsChanged(unsigned m) {
  // One modifier is reported at a time, the first match in this order: Shift with Command held
  // gives MODKEY_SHIFT. Caps Lock counts as Shift.
  const int code = (m & (ak::ModShift | ak::ModCapsLock)) ? MODKEY_SHIFT
                   : (m & ak::ModControl)                 ? MODKEY_CONTROL
                   : (m & ak::ModOption)                  ? MODKEY_OPTION
                   : (m & ak::ModCommand)                 ? MODKEY_COMMAND
                                                          : MODKEY_NONE;
  // Stored before the key is processed, so that getModifiers already gives the new state there.
  // Releasing the last modifier sends MODKEY_NONE the same way.
  if (wndCtrl) wndCtrl->m_modifierKey = code;
  ProcessKeyPressed(code);
}

int QuoDialog::getModifiers() const { return wndCtrl ? wndCtrl->m_modifierKey : MODKEY_NONE; }

void QuoDialog::clearModifiers() {
  if (wndCtrl) wndCtrl->m_modifierKey = MODKEY_NONE;
}
