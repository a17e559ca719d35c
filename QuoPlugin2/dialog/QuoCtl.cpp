// Control records, widget creation, values, texts, states and positions.
#include "QuoDialog.h"
#include "QuoText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Clamp that tolerates an empty range (maximum below minimum) without undefined behaviour.
int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Classes whose value storeCtlVal forces into minVal..maxVal when clamping is asked for. All
// others keep the value as given; a colour control has to, as its value is a whole RGB number far
// above the initial maximum of 255.
bool clampsWithDialog(CTLCLASS k) {
  return k == CTLCLASS_SLIDER || k == CTLCLASS_SCROLLBAR || k == CTLCLASS_POPUP || k == CTLCLASS_TAB ||
         k == CTLCLASS_SEGMENTED || k == CTLCLASS_LABELPOPUP;
}

// Used by CreateCtl when the caller passes CTLACTION_DEFAULT and no registered kind supplies an
// action. CreateCtl replaces the result for the OK and Cancel indices afterwards.
CTLACTION defaultAction(CTLCLASS k) {
  switch (k) {
    case CTLCLASS_GROUPBOX:
    case CTLCLASS_POPUP:
    case CTLCLASS_BOX:
    case CTLCLASS_HELPBUTTON:
    case CTLCLASS_LABELPOPUP:
    case CTLCLASS_MENUBAR:
      return CTLACTION_NONE;
    default:
      return CTLACTION_PREVIEW;
  }
}

// Only exact heights select Mini or Regular; everything else is Small, even a height above the
// regular one. With the popup's 15 and 26, a height of 20 gives Small and so does 30.
ak::ControlSize sizeFor(int h, int mini, int regular) {
  return h == mini ? ak::ControlSize::Mini : h == regular ? ak::ControlSize::Regular : ak::ControlSize::Small;
}

ak::Align alignFor(uint32_t style) {
  // Bit 1 (right) is tested before the value 1 (centre).
  return (style & 2) ? ak::Align::Right : style == 1 ? ak::Align::Center : ak::Align::Left;
}

// Items of a '|' or line-feed separated list, empty items skipped.
std::vector<std::string> splitItems(const char* text) {
  // The terminator is handled like a separator, so the last item is stored before the loop ends.
  // "A||B\nC" gives A, B, C: empty items take no index, and a null text gives an empty list.
  std::vector<std::string> items;
  std::string cur;
  for (const char* p = text ? text : ""; ; ++p) {
    if (*p == '|' || *p == '\n' || *p == 0) {
      if (!cur.empty()) items.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  return items;
}

// Yields null both for a null view and for a view of another type, so callers test the result
// instead of relying on ctlClass.
template <class T>
T* as(ak::View* v) {
  return dynamic_cast<T*>(v);
}

// A swatch always has a thin grey outline, so that a light colour stays visible on the panel;
// the selected one is framed in black instead.
void showSwatchBorder(ak::Canvas* c, bool on) {
  if (on) c->setBorder(0x000000, 1);
  else c->setBorder(0x808080, 1);
}


}  // namespace

// The last four records are reserved for progress, preview, Cancel and OK: with the minimum of 8
// controls they are 4, 5, 6 and 7. Members are initialised in declaration order, so ctlCount must
// stay declared ahead of the four indices and the record vector.
QuoDialog::QuoDialog(const QuoConfig& c)
    : QuoDialogBase(c),
      ctlCount(std::clamp(c.ctlCount, 8, kQuoMaxCtls)),
      CTLINDEX_PROGRESS(ctlCount - 4),
      CTLINDEX_PREVIEW(ctlCount - 3),
      CTLINDEX_CANCEL(ctlCount - 2),
      CTLINDEX_OK(ctlCount - 1),
      ctl(size_t(ctlCount)) {
  ResetAllCtls();
  if (c.registerCtlKinds) c.registerCtlKinds(ctlKinds);
}

// A window that is still open is taken down first, while the records are intact. The texts are raw
// arrays owned by the records and have to be freed by hand.
QuoDialog::~QuoDialog() {
  if (window) DlgCleanup();
  for (CTL& r : ctl) delete[] r.text;
}

// Overwrites the text pointers without freeing them and forgets the views without detaching them.
// It therefore suits records that own nothing yet, as in the constructor.
void QuoDialog::ResetAllCtls() {
  for (CTL& r : ctl) {
    r.view = nullptr;
    std::fill(std::begin(r.buddy), std::end(r.buddy), nullptr);
    r.trackingTag = 0;
    r.buddyWidth = 22;
    r.buddyHeight = 11;
    r.defVal = r.val = 0;
    r.minVal = 0;
    r.maxVal = 255;
    r.lineSize = 1;
    r.pageSize = 10;
    r.properties = 0;
    // Divisor 1 and gamma 100 are the neutral settings: SetBuddyText then prints the plain
    // integer, and SetKnobPosition skips the curve.
    r.divisor = 1;
    r.gamma = 100;
    r.color = r.textColor = 0;
    r.action = CTLACTION_NONE;
    r.textCapacity = 0;
    r.text = nullptr;
    r.state = 0;
    r.scripting = 0;
    r.tabControl = r.tabPage = r.defTabControl = r.defTabPage = r.defGroup = -1;
    // While this is false, storeCtlVal returns -1 and setCtlColor does nothing, so the control
    // keeps its value and colour.
    r.acceptsValues = true;
    r.drawBorder = false;
    r.swatches.clear();
  }
}

// Stores a private copy with each '&' removed and, for static text only, '|' turned into a line
// break. The record's class must therefore be set before its text. A null or empty text frees the
// buffer and leaves the pointer null.
void QuoDialog::CopyCtlText(int n, const char* text) {
  if (!validCtl(n)) return;
  CTL& r = ctl[n];
  // Guards against a text that is the record's own buffer, as when getCtlText's result is passed
  // back in: the copy would otherwise overwrite its own source.
  if (text && text == r.text) return;
  if (!text || !*text) {
    delete[] r.text;
    r.text = nullptr;
    r.textCapacity = 0;
    return;
  }
  // Counts the dropped characters so that the buffer fits exactly: "&Save" has 5 characters, plus
  // 1 for the terminator, minus 1 ampersand, gives 5 bytes for "Save" and its zero.
  const size_t amps = size_t(std::count(text, text + std::strlen(text), '&'));
  const int need = int(std::strlen(text) + 1 - amps);
  // A buffer that is large enough is reused, so textCapacity may exceed the current text. When a
  // longer text arrives, the old array is deleted and pointers obtained from getCtlText become
  // invalid.
  if (!r.text || r.textCapacity < need) {
    delete[] r.text;
    r.text = new char[size_t(need)];
    r.textCapacity = need;
  }
  char* out = r.text;
  for (const char* p = text; *p; ++p) {
    if (*p == '&') continue;
    *out++ = (r.ctlClass == CTLCLASS_STATICTEXT && *p == '|') ? '\n' : *p;
  }
  *out = 0;
}

// ------------------------------------------------------------------ creation

ak::View* QuoDialog::makeWidget(int n, const char* text) {
  // Builds the widget from the record that CreateCtl has just filled in, without adding it to the
  // window. Built-in classes get their frame here, while text, range, state and handlers follow in
  // CreateCtl. Null means that the class has no widget, and CreateCtl then keeps the record alone.
  CTL& r = ctl[n];
  using BK = ak::Button::Kind;
  auto button = [&](BK k, ak::ControlSize s) {
    auto* b = new ak::Button(k);
    b->setControlSize(s);
    return b;
  };
  const ak::Rect frame{double(r.x), double(r.y), double(r.width), double(r.height)};
  ak::View* v = nullptr;
  // A kind of the deliverable's own builds its widget, buddies and frame itself.
  if (QuoCtlKind* k = kindOf(n)) {
    v = k->create(*this, n, text);
    if (v) v->tag = n;
    return v;
  }
  switch (r.ctlClass) {
    case CTLCLASS_SLIDER:
    case CTLCLASS_SCROLLBAR: {
      auto* s = new ak::Scroller;
      s->setControlSize(r.height == 15 ? ak::ControlSize::Regular : ak::ControlSize::Small);
      s->setKnobProportion(0.05);
      v = s;
      break;
    }
    case CTLCLASS_PUSHBUTTON: v = button(BK::Push, ak::ControlSize::Small); break;
    case CTLCLASS_CHECKBOX: v = button(BK::Switch, ak::ControlSize::Small); break;
    case CTLCLASS_SQUAREBUTTON: v = button(BK::Square, ak::ControlSize::Small); break;
    case CTLCLASS_TOGGLEBUTTON: {
      auto* b = button(BK::Toggle, ak::ControlSize::Mini);
      // For a toggle button the style is a font size in pixels; 0 leaves the widget's own font.
      if (r.style > 0) b->setFontPixels(int(r.style));
      v = b;
      break;
    }
    case CTLCLASS_IMAGECHECKBOX:
    case CTLCLASS_IMAGEBUTTON: {
      auto* b = button(r.ctlClass == CTLCLASS_IMAGECHECKBOX ? BK::ImageSwitch : BK::Image, ak::ControlSize::Small);
      v = b;
      // For the image classes the control's text is an image file name. setCtlText later stores it
      // in the record without showing it as a title, and getCtlImageName reads it back from there.
      if (text && *text) setCtlImage(b, text);
      break;
    }
    case CTLCLASS_DISCLOSURE: v = button(BK::Disclosure, ak::ControlSize::Mini); break;
    case CTLCLASS_HELPBUTTON: v = button(BK::Help, ak::ControlSize::Small); break;
    case CTLCLASS_LINKBUTTON: v = button(BK::Link, ak::ControlSize::Small); break;
    case CTLCLASS_DISCLOSUREBUTTON: v = button(BK::DisclosureButton, ak::ControlSize::Small); break;
    case CTLCLASS_TEXTUREDBUTTON: v = button(BK::Textured, ak::ControlSize::Small); break;
    case CTLCLASS_GROUPBOX:
    case CTLCLASS_BOX: {
      auto* b = new ak::Box;
      if (text && *text) b->setTitle(text);
      v = b;
      break;
    }
    case CTLCLASS_PREVIEW:
    case CTLCLASS_HISTOGRAM:
    case CTLCLASS_COLORCONTROL:
    case CTLCLASS_COLORBORDERER: {
      auto* c = new ak::Canvas;
      if (r.ctlClass == CTLCLASS_PREVIEW) {
        c->setFlipped(true);
        c->setFillColor(r.color);
        previewView = c;
      } else if (r.ctlClass == CTLCLASS_HISTOGRAM) {
        c->setFillColor(0xFFFFFF);
        c->setBorder(0x808080, 1);
        histoView = c;
        histoCtl = n;
      } else if (r.ctlClass == CTLCLASS_COLORCONTROL) {
        c->setFillColor(r.color);
        showSwatchBorder(c, r.drawBorder);
      } else {
        // A borderer is never drawn. It exists to hold the index of the selected swatch as its
        // value, and applyState keeps it hidden even if its visible bit is set.
        c->setHidden(true);
      }
      v = c;
      break;
    }
    case CTLCLASS_POPUP:
    case CTLCLASS_LABELPOPUP: {
      auto* p = new ak::PopUp;
      p->setControlSize(sizeFor(r.height, 15, 26));
      v = p;
      break;
    }
    case CTLCLASS_PROGRESS: v = new ak::Progress; break;
    case CTLCLASS_EDIT:
    case CTLCLASS_STATICTEXT: {
      auto* t = new ak::TextField(r.ctlClass == CTLCLASS_EDIT);
      t->setControlSize(sizeFor(r.height, 11, 17));
      t->setAlignment(alignFor(r.style));
      if (r.ctlClass == CTLCLASS_EDIT) t->setBackgroundColor(0xFFFFFF);
      v = t;
      break;
    }
    case CTLCLASS_TAB: {
      auto* t = new ak::TabView;
      t->setControlSize(ak::ControlSize::Small);
      t->setAutoresizesSubviews(false);
      // The style is the page count. The numbers serve as labels until applyListLabels replaces
      // them, and pages for which the text has no item keep theirs.
      for (uint32_t i = 0; i < r.style; ++i) t->addPage(std::to_string(i));
      v = t;
      break;
    }
    case CTLCLASS_SEGMENTED: {
      auto* s = new ak::Segmented;
      s->setControlSize(ak::ControlSize::Small);
      s->setSegmentCount(int(r.style));
      v = s;
      break;
    }
    case CTLCLASS_CONTAINER: v = new ak::View; break;
    default: return nullptr;
  }
  v->tag = n;
  // The framework's own view classes carry the deliverable's suffix.
  const char* own = r.ctlClass == CTLCLASS_PREVIEW         ? "QuoProxyView"
                    : r.ctlClass == CTLCLASS_HISTOGRAM     ? "QuoHistoView"
                    : r.ctlClass == CTLCLASS_COLORCONTROL  ? "ColorControl"
                    : r.ctlClass == CTLCLASS_COLORBORDERER ? "ColorControlBorderer"
                                                           : nullptr;
  if (own) v->setName(std::string(own) + (config.suffix ? config.suffix : ""));
  v->setFrame(r.ctlClass == CTLCLASS_COLORBORDERER ? ak::Rect{0, 0, 1, 1} : frame);
  // Scrollers are made one unit lower than the recorded height, so 15 becomes 14. The lower limit
  // keeps a height of 0 from turning negative.
  if (r.ctlClass == CTLCLASS_SLIDER || r.ctlClass == CTLCLASS_SCROLLBAR)
    v->setFrameSize({frame.w, std::max(0.0, frame.h - 1)});
  if (r.ctlClass == CTLCLASS_DISCLOSURE || r.ctlClass == CTLCLASS_PROGRESS) v->setFrameSize(v->fittingSize());
  // Must follow the fitting above: the bar keeps its natural height but gets the requested width
  // back. A disclosure triangle keeps its natural size in both directions.
  if (r.ctlClass == CTLCLASS_PROGRESS) v->setFrameSize({frame.w, v->frame().h});
  return v;
}

// Fills in the record first, since makeWidget and the setters read it, then builds the widget and
// its buddies and applies text, range, state and handlers. False is returned only for an invalid
// index; a missing window or a class without a widget still counts as success.
bool QuoDialog::CreateCtl(int n, CTLCLASS kind, const char* text, CTLACTION action, int x, int y, int w, int h,
                          uint32_t style, uint32_t exstyle, uint32_t properties, int state) {
  if (!validCtl(n)) return false;
  CTL& r = ctl[n];
  // Creating a control again replaces its widgets; the old ones are parked, not deleted, as
  // one of them may be the sender of the event being handled.
  RemoveTrackingArea(n);
  for (ak::View** v : {&r.view, &r.buddy[0], &r.buddy[1], &r.buddy[2]}) {
    if (!*v) continue;
    (*v)->removeFromSuperview();
    (*v)->setHidden(true);
    *v = nullptr;
  }
  r.ctlClass = kind;
  r.swatches.clear();
  r.drawBorder = false;
  const QuoCtlKind* own = ctlKinds.find(kind);
  r.action = action != CTLACTION_DEFAULT ? action : own ? CTLACTION(own->defaultAction()) : defaultAction(kind);
  // OK and Cancel get their special actions only if the caller left the action at its default. An
  // explicit action is kept, even at these two indices.
  if (n == CTLINDEX_CANCEL && action == CTLACTION_DEFAULT) r.action = CTLACTION_CANCEL;
  if (n == CTLINDEX_OK && action == CTLACTION_DEFAULT) r.action = CTLACTION_OK;
  r.x = x, r.y = y, r.width = w, r.height = h;
  // Default positions take only values of 0 and above, so a negative argument leaves the earlier
  // default in place although the current position takes it as it is.
  if (x >= 0) r.defX = x;
  if (y >= 0) r.defY = y;
  if (w >= 0) r.defWidth = w;
  if (h >= 0) r.defHeight = h;
  r.style = style;
  r.exStyle = exstyle;
  r.properties = properties;
  // The edit field sizes are dialog-wide settings read at this moment. Changing them affects the
  // sliders created later, not the existing ones.
  r.buddyWidth = newCtlEditWidth;
  r.buddyHeight = newCtlEditHeight;
  r.state = uint8_t(state & 3);

  switch (kind) {
    case CTLCLASS_PUSHBUTTON:
    case CTLCLASS_CHECKBOX:
    case CTLCLASS_IMAGECHECKBOX:
    case CTLCLASS_IMAGEBUTTON:
    case CTLCLASS_DISCLOSURE:
    case CTLCLASS_HELPBUTTON:
    case CTLCLASS_DISCLOSUREBUTTON:
    case CTLCLASS_TEXTUREDBUTTON:
      // A first limit that setCtlRange narrows by class once there is a widget: a push button ends
      // up with 0..1, while a check box keeps 0..2.
      r.maxVal = 2;
      break;
    case CTLCLASS_PROGRESS:
      r.minVal = 0;
      r.maxVal = w;
      r.defVal = 0;
      break;
    case CTLCLASS_TAB:
    case CTLCLASS_SEGMENTED:
      // The style is the number of pages or segments, so three of them give the values 0 to 2.
      r.maxVal = int(style) - 1;
      break;
    default:
      break;
  }
  if (!contentView) return true;  // no dialog: the record alone

  ak::View* v = makeWidget(n, text);
  if (!v) {
    // setCtlText refuses a control without a view, so the text is copied into the record directly.
    CopyCtlText(n, text);
    return true;
  }
  r.view = v;
  // OK is the window's default button: Return and Enter press it.
  if (n == CTLINDEX_OK && window)
    if (auto* b = as<ak::Button>(v)) window->setDefaultButton(b);
  if (kind == CTLCLASS_SLIDER) {
    // Edit field right of the slider, vertically centred on it.
    auto* e = new ak::TextField(true);
    e->setControlSize(newCtlEditHeight == 16   ? ak::ControlSize::Mini
                      : newCtlEditHeight == 17 ? ak::ControlSize::Small
                                               : ak::ControlSize::Regular);
    e->setAlignment(ak::Align::Left);
    e->setBackgroundColor(0xFFFFFF);
    // Centring may move the field past the slider's edge: with y 100, a slider height of 15 and an
    // edit height of 17, the offset is -1 and the field starts at 99.
    e->setFrame({double(x + w + 2), double(y + (h - newCtlEditHeight) / 2), double(newCtlEditWidth),
                 double(newCtlEditHeight)});
    e->setAutoresizingMask(exstyle);
    e->tag = n;
    contentView->addSubview(e);
    r.buddy[0] = e;
    // The label exists only if a text was given at creation, though an empty one is enough. A
    // slider created with null has no label for a later setCtlText to fill.
    if (text) {
      auto* l = new ak::Button(ak::Button::Kind::Link);
      l->setControlSize(ak::ControlSize::Small);
      l->setFocusRing(false);
      // The label's right edge lies at x - 3 - newCtlLabelShift whatever its width, and setCtlText
      // keeps that edge when it fits the label to its title.
      l->setFrame({double(x - newCtlLabelWidth - 3 - newCtlLabelShift), double(y), double(newCtlLabelWidth),
                   double(newCtlLabelHeight)});
      l->setAutoresizingMask(exstyle);
      l->tag = n;
      contentView->addSubview(l);
      r.buddy[1] = l;
    }
  } else if (kind == CTLCLASS_LABELPOPUP) {
    // This label is buddy 0, unlike a slider's, which is buddy 1. The control's own text holds the
    // popup items, so the label is set separately through setComboLabel.
    auto* l = new ak::TextField(false);
    l->setControlSize(ak::ControlSize::Small);
    l->setAlignment(ak::Align::Right);
    l->setFrame({double(x - newCtlLabelWidth), double(y + (h - newCtlLabelHeight) / 2), double(newCtlLabelWidth),
                 double(newCtlLabelHeight)});
    l->setAutoresizingMask(exstyle);
    l->tag = n;
    contentView->addSubview(l);
    r.buddy[0] = l;
  }
  if (exstyle) v->setAutoresizingMask(exstyle);
  contentView->addSubview(v);
  // Text goes before range: for a popup it sets maxVal to the last item's index, and the next line
  // reads that. setCtlRange in turn ends by setting the recorded value, which brings the new
  // widget into line with the record.
  setCtlText(n, text);
  setCtlRange(n, r.minVal, r.maxVal);
  // The recorded state is applied to the widget even though it was just recorded.
  applyState(n);
  // The handlers of the built-in classes are attached last, so none of the setters above can reach
  // them while the control is half built.
  wireCtl(n);
  const bool keepsRing = own ? own->keepsFocusRing() : kind == CTLCLASS_PUSHBUTTON || kind == CTLCLASS_CHECKBOX || kind == CTLCLASS_POPUP ||
                         kind == CTLCLASS_EDIT || kind == CTLCLASS_DISCLOSUREBUTTON ||
                         kind == CTLCLASS_LABELPOPUP || kind == CTLCLASS_TEXTUREDBUTTON;
  // Classes outside the list above lose their focus ring; a registered kind decides for itself.
  if (!keepsRing) v->setFocusRing(false);
  return true;
}

// Places a label beside another control: placement 0 to its left, 1 at its far edge in y with the
// same width, any other value to its right, each with a gap of 2. The position comes from the
// anchor's record, so the anchor has to be created first. Returns the state, or 0 if no widget was
// built.
int QuoDialog::CreateCtlStaticText(int n, int anchor, int placement, int height, const char* text, uint32_t style,
                                   uint32_t exstyle, uint32_t properties, int state) {
  if (!validCtl(n) || !validCtl(anchor)) return 0;
  CTL& r = ctl[n];
  const CTL& a = ctl[anchor];
  // Set before the text is copied, because CopyCtlText turns '|' into line breaks only for this
  // class.
  r.ctlClass = CTLCLASS_STATICTEXT;
  r.view = nullptr;
  std::fill(std::begin(r.buddy), std::end(r.buddy), nullptr);
  CopyCtlText(n, text);
  r.action = CTLACTION_NONE;
  r.style = style;
  r.exStyle = exstyle;
  r.properties = properties;
  r.state = uint8_t(state & 3);
  ak::Rect f{0, 0, 200, double(height)};
  // 202 is the provisional width of 200 plus the gap of 2. This frame stays in the record if there
  // is no window to measure the text in.
  if (placement == 0) {
    f.x = a.x - 202;
    f.y = a.y + (a.height - height) / 2;
  } else if (placement == 1) {
    f = {double(a.x), double(a.y + a.height + 2), double(a.width), double(height)};
  } else {
    f.x = a.x + a.width + 2;
    f.y = a.y + (a.height - height) / 2;
  }
  r.x = int(f.x), r.y = int(f.y), r.width = int(f.w), r.height = int(f.h);
  if (!contentView) return 0;
  auto* t = new ak::TextField(false);
  t->setControlSize(sizeFor(height, 11, 17));
  t->setAlignment(alignFor(style));
  t->setString(r.text ? r.text : "");
  t->setFrame(f);
  if (placement == 0) {
    // A label on the left shrinks to its text but keeps its right edge. With the anchor at x 300
    // and a fitted width of 80 it starts at 218 and ends at 298, where the provisional frame ended
    // too.
    const ak::Size fit = t->fittingSize();
    t->setFrame({a.x - 2 - fit.w, f.y, fit.w, f.h});
  }
  t->tag = n;
  r.view = t;
  const ak::Rect g = t->frame();
  // The record takes over the final frame, so that getCtlPos and later moves start from what is
  // shown. Fractions are cut off.
  r.x = int(g.x), r.y = int(g.y), r.width = int(g.w), r.height = int(g.h);
  if (exstyle) t->setAutoresizingMask(exstyle);
  contentView->addSubview(t);
  applyState(n);
  return r.state;
}

// Connects the widget's events to the window controller. The lambdas hold plain pointers to the
// controller and the widget, so the controller must live as long as any widget can still fire. A
// registered kind does all of its own wiring and skips the rest.
void QuoDialog::wireCtl(int n) {
  CTL& r = ctl[n];
  ak::View* v = r.view;
  QuoWndCtrl* c = wndCtrl.get();
  if (!c) return;
  if (QuoCtlKind* k = kindOf(n)) return k->wire(*this, n);
  if (auto* s = as<ak::Scroller>(v)) {
    if (r.ctlClass == CTLCLASS_SLIDER)
      s->setAction([c, v] { c->scrollPressed(v); });
    else
      s->setAction([c, v] { c->ctrlPressed(v); });
  } else if (auto* t = as<ak::TabView>(v)) {
    t->setAction([c, v] { c->tabDidSelect(v); });
  } else if (auto* e = as<ak::TextField>(v)) {
    // Static text is a TextField too, but not editable, and gets no handlers.
    if (e->isEditable()) {
      e->setOnChanged([c, v] { c->controlTextDidChange(v); });
      e->setOnEnded([c, v] { c->ctrlPressed(v); });
    }
  } else if (auto* k = as<ak::Control>(v)) {
    // The index decides here, not the class or the action: whatever control sits at the OK or
    // Cancel index goes to okOrCancelPressed.
    if (n == CTLINDEX_OK || n == CTLINDEX_CANCEL)
      k->setAction([c, v] { c->okOrCancelPressed(v); });
    else
      k->setAction([c, v] { c->ctrlPressed(v); });
  }
  // The class test is needed because a label popup's buddy 0 is a text field as well, and that one
  // is only a label.
  if (auto* e = as<ak::TextField>(r.buddy[0]); e && r.ctlClass == CTLCLASS_SLIDER) {
    ak::View* f = e;
    e->setOnChanged([c, f] { c->controlTextDidChange(f); });
    e->setOnEnded([c, f] { c->controlTextDidEndEditing(f); });
  }
  if (auto* l = as<ak::Button>(r.buddy[1])) {
    ak::View* lv = l;
    l->setAction([c, lv] { c->staticPressed(lv); });
  }
}

// ------------------------------------------------------------------ values

int QuoDialog::storeCtlVal(int n, int v, bool clamp, bool writeBuddy) {
  // All value changes meet here: clamp, show on the widget, record, return the previous value. -1
  // reports an invalid or refusing control, but it can also be a genuine previous value.
  if (!validCtl(n) || !ctl[n].acceptsValues) return -1;
  CTL& r = ctl[n];
  const int prev = r.val;
  if (clamp && clampsWithDialog(r.ctlClass)) v = clampTo(v, r.minVal, r.maxVal);
  // Before the dialog is up, the value is recorded as the colour too. makeWidget fills colour
  // controls and the preview from r.color, so a value set in advance becomes their first colour.
  if (!ctx.dialogUp) r.color = uint32_t(v);
  // With writeBuddy false a slider's knob moves while the text in its edit field stays untouched.
  if (r.view) showCtlVal(n, v, writeBuddy);
  r.val = v;
  // A borderer's value is an index into its swatch list. With three swatches and the value 1 only
  // the second is framed; a value outside the list, such as -1, frames none.
  if (r.ctlClass == CTLCLASS_COLORBORDERER)
    for (size_t k = 0; k < r.swatches.size(); ++k) setDrawBorder(r.swatches[k], int(k) == v);
  return prev;
}

// Clamps only while the dialog is up, so values can be set earlier, before the ranges are final.
// setCtlValClamped always asks for the clamp.
int QuoDialog::setCtlVal(int n, int v) { return storeCtlVal(n, v, ctx.dialogUp, true); }

int QuoDialog::setCtlValClamped(int n, int v) { return storeCtlVal(n, v, true, true); }

void QuoDialog::setCellBackForeColor(ak::View* cell, uint32_t back, uint32_t fore) {
  if (auto* b = dynamic_cast<ak::Button*>(cell)) b->setBackForeColor(back, fore);
}

void QuoDialog::setDrawBorder(int n, bool on) {
  if (!validCtl(n) || ctl[n].ctlClass != CTLCLASS_COLORCONTROL) return;
  ctl[n].drawBorder = on;
  if (auto* c = as<ak::Canvas>(ctl[n].view)) showSwatchBorder(c, on);
}

// The order of the calls defines the index that setBorderIdx expects. CreateCtl empties the list,
// so swatches have to be added after the borderer has been created.
void QuoDialog::addSwatchToBorderer(int borderer, int swatch) {
  if (!validCtl(borderer) || ctl[borderer].ctlClass != CTLCLASS_COLORBORDERER || !validCtl(swatch)) return;
  ctl[borderer].swatches.push_back(swatch);
}

void QuoDialog::setBorderIdx(int borderer, int i) {
  if (validCtl(borderer) && ctl[borderer].ctlClass == CTLCLASS_COLORBORDERER) setCtlVal(borderer, i);
}

// Only updates the widget and relies on storeCtlVal for the index check and the clamp. Classes
// without a case here, such as edit fields and push buttons, have their value stored but not
// displayed.
void QuoDialog::showCtlVal(int n, int v, bool writeBuddy) {
  CTL& r = ctl[n];
  if (QuoCtlKind* k = kindOf(n)) return k->showValue(*this, n, v);
  switch (r.ctlClass) {
    case CTLCLASS_SLIDER:
    case CTLCLASS_SCROLLBAR:
      SetKnobPosition(n, v);
      if (r.ctlClass == CTLCLASS_SLIDER && writeBuddy) SetBuddyText(n, v);
      break;
    case CTLCLASS_CHECKBOX:
    case CTLCLASS_TOGGLEBUTTON:
      if (auto* b = as<ak::Button>(r.view)) b->setState(v != 0);
      break;
    case CTLCLASS_POPUP:
    case CTLCLASS_LABELPOPUP:
      if (auto* p = as<ak::PopUp>(r.view)) p->selectItem(v);
      break;
    case CTLCLASS_TAB:
      if (auto* t = as<ak::TabView>(r.view)) t->selectPage(v);
      // Recorded here, ahead of storeCtlVal's own assignment, so that the tracking areas are
      // updated with the new page already in the record.
      r.val = v;
      UpdateTabTrackingAreas();
      break;
    case CTLCLASS_SEGMENTED:
      if (auto* s = as<ak::Segmented>(r.view); s && s->selectedSegment() != v) s->selectSegment(v);
      break;
    case CTLCLASS_COLORCONTROL:
      setCtlColor(n, uint32_t(v));
      break;
    default:
      break;
  }
}

// Accepts the bounds in either order and then applies the limits of the class: -5 and 70000 become
// -1..65535 for a popup. Without a widget nothing changes, and the result is 0 in every case.
int QuoDialog::setCtlRange(int n, int a, int b) {
  if (!validCtl(n) || !ctl[n].view) return 0;
  CTL& r = ctl[n];
  r.minVal = std::min(a, b);
  r.maxVal = std::max(a, b);
  switch (r.ctlClass) {
    case CTLCLASS_PUSHBUTTON:
    case CTLCLASS_GROUPBOX:
    case CTLCLASS_DISCLOSUREBUTTON:
    case CTLCLASS_TEXTUREDBUTTON:
      r.minVal = std::max(r.minVal, 0);
      if (r.maxVal >= 2) r.maxVal = 1;
      break;
    case CTLCLASS_POPUP:
    case CTLCLASS_LABELPOPUP:
    case CTLCLASS_PRESETLIST:
      r.minVal = std::max(r.minVal, -1);
      if (r.maxVal >= 65536) r.maxVal = 65535;
      break;
    case CTLCLASS_CHECKBOX:
      r.minVal = std::max(r.minVal, 0);
      if (r.maxVal >= 3) r.maxVal = 2;
      break;
    default:
      break;
  }
  if (const QuoCtlKind* k = kindOf(n)) k->forceRange(r.minVal, r.maxVal);
  if (r.ctlClass == CTLCLASS_PROGRESS)
    if (auto* p = as<ak::Progress>(r.view)) p->setRange(r.minVal, r.maxVal);
  // Sets the current value again, because a knob's position depends on the range and, with the
  // dialog up, the value may now lie outside it.
  setCtlVal(n, r.val);
  return 0;
}

int QuoDialog::getCtlRange(int n, int which) const {
  if (!validCtl(n) || !ctl[n].view) return 0;
  return which == 0 ? ctl[n].minVal : ctl[n].maxVal;
}

namespace {
// Drops the sign of the step and takes that of the range: -10 becomes 10 for 0..255 and would stay
// -10 if maxVal were below minVal.
int followRange(int step, const CTL& r) {
  const int a = step < 0 ? -step : step;
  return r.minVal <= r.maxVal ? a : -a;
}
bool isScroller(CTLCLASS k) { return k == CTLCLASS_SLIDER || k == CTLCLASS_SCROLLBAR; }
}  // namespace

int QuoDialog::setCtlLineSize(int n, int step) {
  if (!validCtl(n) || !ctl[n].view) return -1;
  CTL& r = ctl[n];
  const int prev = r.lineSize;
  r.lineSize = isScroller(r.ctlClass) ? followRange(step, r) : step;
  return prev;
}

int QuoDialog::setCtlPageSize(int n, int step) {
  if (!validCtl(n)) return -1;
  CTL& r = ctl[n];
  const int prev = r.pageSize;
  r.pageSize = isScroller(r.ctlClass) ? followRange(step, r) : step;
  return prev;
}

// Unlike the step setters, this returns a status and not the previous setting: 1 for done, 0 for a
// wrong class or a divisor outside 1..1000, -1 for an invalid index. Setting the value again
// reprints the edit field with the new number of decimals.
int QuoDialog::setCtlDivisor(int n, int d) {
  if (!validCtl(n)) return -1;
  if (ctl[n].ctlClass != CTLCLASS_SLIDER || d < 1 || d > 1000) return 0;
  ctl[n].divisor = d;
  setCtlVal(n, ctl[n].val);
  return 1;
}

int QuoDialog::setCtlGamma(int n, int g) {
  if (!validCtl(n) || !ctl[n].view) return -1;
  if (ctl[n].ctlClass != CTLCLASS_SLIDER || g < 1 || g > 1000) return 0;
  ctl[n].gamma = g;
  setCtlVal(n, ctl[n].val);
  return 1;
}

// Gamma is in hundredths, 100 being linear. Forward turns a linear position into a value, inverse
// turns a value back. With gamma 200 and range 0..100, 50 becomes 0.5 squared, thus 25, and the
// inverse takes 25 to 50. Results are truncated, so a round trip may lose a unit.
int QuoDialog::CalcGamma(int n, int v, bool inverse) const {
  if (!validCtl(n)) return v;
  const CTL& r = ctl[n];
  const int gm = r.gamma > 0 ? r.gamma : 100;
  const double g = inverse ? 100.0 / gm : gm / 100.0;
  // An empty range, or a value on the far side of the curve's origin, maps to itself: no NaN.
  if (r.minVal >= 0) {
    const double range = std::fabs(double(r.maxVal) - r.minVal);
    const double t = range > 0 ? (double(v) - r.minVal) / range : -1;
    if (!(t >= 0)) return v;
    return int(std::trunc(std::pow(t, g) * range + r.minVal));
  }
  // A range with a negative minimum is curved outwards from zero on both sides, scaled by maxVal
  // alone. With maxVal 100 and gamma 200, -50 gives t = 0.5 and a result of -25.
  const double range = v < 0 ? -double(r.maxVal) : double(r.maxVal);
  const double t = range != 0 ? v / range : -1;
  if (!(t >= 0)) return v;
  return int(std::trunc(std::pow(t, g) * range));
}

void QuoDialog::SetKnobPosition(int n, int v) {
  if (!validCtl(n)) return;
  const CTL& r = ctl[n];
  auto* s = as<ak::Scroller>(r.view);
  if (!s) return;
  // The knob shows the uncurved position: with gamma 200 and range 0..100, the value 25 puts it in
  // the middle. An empty range places it at 0 instead of dividing by zero.
  const int m = r.gamma != 100 ? CalcGamma(n, v, true) : v;
  const double span = double(r.maxVal) - r.minVal;
  s->setFloatValue(span != 0 ? (m - r.minVal) / span : 0.0);
  s->setKnobProportion(0.05);
}

// The divisor only affects the display, while the record keeps the integer. 125 appears as "12.5"
// with divisor 10, "1.25" with 100 and "0.125" with 1000.
void QuoDialog::SetBuddyText(int n, int v) {
  if (!validCtl(n)) return;
  auto* e = as<ak::TextField>(ctl[n].buddy[0]);
  if (!e) return;
  const int d = ctl[n].divisor;
  char text[64];
  if (d <= 1)
    std::snprintf(text, sizeof text, "%d", v);
  else
    std::snprintf(text, sizeof text, d <= 10 ? "%.1f" : d <= 100 ? "%.2f" : "%.3f", double(v) / d);
  e->setString(text);
}

// ------------------------------------------------------------------ texts

void QuoDialog::applyPopupItems(int n) {
  CTL& r = ctl[n];
  auto* p = as<ak::PopUp>(r.view);
  if (!p) return;
  p->removeAllItems();
  for (std::string item : splitItems(r.text)) {
    // An item starting with two hyphens becomes a separator, and the rest of its text is dropped.
    if (item.rfind("--", 0) == 0) {
      p->addSeparator();
      continue;
    }
    if (item.size() > 255) item.resize(255);
    p->addItem(item);
  }
  // The new maximum has to be in place before the value is set again: with the dialog up, a value
  // of 4 falls back to 2 when only three items remain.
  r.maxVal = p->itemCount() - 1;
  setCtlVal(n, r.val);
}

void QuoDialog::applyListLabels(int n) {
  CTL& r = ctl[n];
  const std::vector<std::string> items = splitItems(r.text);
  if (auto* t = as<ak::TabView>(r.view)) {
    // Stops at the shorter of the two lists: surplus items are ignored, and pages without an item
    // keep their old label.
    for (int i = 0; i < t->pageCount() && i < int(items.size()); ++i) t->setPageLabel(i, items[size_t(i)]);
  } else if (auto* s = as<ak::Segmented>(r.view)) {
    for (int i = 0; i < s->segmentCount() && i < int(items.size()); ++i) s->setLabel(i, items[size_t(i)]);
    s->setFrame(s->frame());
  }
}

// Shrinks the frame to the text while keeping the edge or centre that the style names. A text of
// width 60 in a frame of 100 moves by 20 if centred and by 40 if right-aligned. Style bit 4 keeps
// the frame as it is. The record follows, so getCtlPos reports the fitted frame.
void QuoDialog::fitStaticText(int n) {
  CTL& r = ctl[n];
  auto* t = as<ak::TextField>(r.view);
  if (!t || (r.style & 4)) return;
  const ak::Rect f = t->frame();
  const ak::Size fit = t->fittingSize();
  double x = f.x;
  if (r.style == 1)
    x = f.x + std::trunc((f.w - fit.w) / 2);
  else if (r.style & 2)
    x = f.x + std::trunc(f.w - fit.w);
  const double y = f.y + std::trunc((f.h - fit.h) / 2);
  t->setFrame({x, y, fit.w, fit.h});
  r.x = int(x), r.y = int(y), r.width = int(fit.w), r.height = int(fit.h);
}

// Null is refused, while an empty text is valid and clears the control. A registered kind shows
// the text itself and decides whether the record keeps a copy.
int QuoDialog::setCtlText(int n, const char* text) {
  if (!validCtl(n) || !text || !ctl[n].view) return 0;
  CTL& r = ctl[n];
  if (QuoCtlKind* k = kindOf(n)) {
    if (k->storesText()) CopyCtlText(n, text);
    k->showText(*this, n, text);
    return 1;
  }
  if (r.ctlClass != CTLCLASS_PRESETLIST) CopyCtlText(n, text);
  // Taken from the record, not from the argument, so the widget shows the text with its ampersands
  // already removed.
  const std::string shown = r.text ? r.text : "";
  switch (r.ctlClass) {
    case CTLCLASS_SLIDER:
      if (auto* l = as<ak::Button>(r.buddy[1])) {
        // The label hugs the slider: its right edge stays.
        const ak::Rect f = l->frame();
        l->setTitle(shown);
        const ak::Size fit = l->fittingSize();
        l->setFrame({f.x + f.w - fit.w, f.y, fit.w, f.h});
      }
      break;
    case CTLCLASS_PUSHBUTTON:
    case CTLCLASS_CHECKBOX:
    case CTLCLASS_GROUPBOX:
    case CTLCLASS_SQUAREBUTTON:
    case CTLCLASS_TOGGLEBUTTON:
    case CTLCLASS_DISCLOSUREBUTTON:
    case CTLCLASS_TEXTUREDBUTTON:
    case CTLCLASS_LINKBUTTON:
      if (auto* b = as<ak::Button>(r.view)) {
        b->setTitle(shown);
        if (r.ctlClass == CTLCLASS_LINKBUTTON) b->setTextColor(r.textColor);
        // A check box is resized to its title on the widget only; the width and height in the
        // record stay as requested.
        if (r.ctlClass == CTLCLASS_CHECKBOX) b->setFrameSize(b->fittingSize());
      } else if (auto* box = as<ak::Box>(r.view)) {
        box->setTitle(shown);
      }
      break;
    case CTLCLASS_EDIT:
    case CTLCLASS_STATICTEXT:
      if (auto* t = as<ak::TextField>(r.view)) t->setString(shown);
      if (r.ctlClass == CTLCLASS_STATICTEXT) fitStaticText(n);
      break;
    case CTLCLASS_POPUP:
    case CTLCLASS_LABELPOPUP:
      applyPopupItems(n);
      break;
    case CTLCLASS_TAB:
    case CTLCLASS_SEGMENTED:
      applyListLabels(n);
      break;
    default:
      break;
  }
  return 1;
}

// The result is cut off after 1023 characters. An empty format is refused, so clearing a control
// takes setCtlText.
int QuoDialog::setCtlTextv(int n, const char* format, ...) {
  if (!validCtl(n) || !format || !*format || !ctl[n].view) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return setCtlText(n, text);
}

// Never returns null. The pointer leads into the record's buffer, so it must not be kept across a
// change of that control's text or beyond the dialog's life.
const char* QuoDialog::getCtlText(int n) const { return validCtl(n) && ctl[n].text ? ctl[n].text : ""; }

// Returns 1 even if the control has no label to set. The label grows to the left: at x 20 with
// width 80, a fitted width of 50 moves it to x 50, and the right edge stays at 100.
int QuoDialog::setComboLabel(int n, const char* text) {
  if (!validCtl(n) || !text || !ctl[n].view) return 0;
  ak::View* b = ctl[n].buddy[0];
  if (!b) return 1;
  const ak::Rect f = b->frame();
  if (auto* t = as<ak::TextField>(b))
    t->setString(text);
  else if (auto* bt = as<ak::Button>(b))
    bt->setTitle(text);
  const ak::Size fit = b->fittingSize();
  b->setFrame({f.x + f.w - fit.w, f.y, fit.w, f.h});
  return 1;
}

void QuoDialog::setCtlToolTip(int n, const char* text) {
  if (validCtl(n) && ctl[n].view) ctl[n].view->setToolTip(text ? text : "");
}

void QuoDialog::setCtlImage(ak::View* widget, const char* fileName) {
  auto* b = as<ak::Button>(widget);
  if (!b || !fileName) return;
  // No separator is inserted after rsrcFolder, so the folder has to end with one.
  b->setImage(std::string(rsrcFolder) + "images/" + fileName);
}

// Gives the part after the last slash, "a.png" for "icons/a.png", or the whole text if there is no
// slash.
char* QuoDialog::getCtlImageName(int n, char* buffer, size_t size) const {
  const char* t = getCtlText(n);
  const char* slash = std::strrchr(t, '/');
  quoCopyText(buffer, size, slash ? slash + 1 : t);
  return buffer;
}

// For the preview and for colour controls the colour is also the value, so both fields are kept
// equal. The value is written directly, not through setCtlVal, since showCtlVal calls this method
// and the two would otherwise call each other without end.
void QuoDialog::setCtlColor(int n, uint32_t color) {
  if (!validCtl(n) || !ctl[n].view || !ctl[n].acceptsValues) return;
  CTL& r = ctl[n];
  r.color = color;
  if (r.ctlClass == CTLCLASS_PREVIEW || r.ctlClass == CTLCLASS_COLORCONTROL) {
    r.val = int(color);
    if (auto* c = as<ak::Canvas>(r.view)) c->setFillColor(color);
  } else if (r.ctlClass == CTLCLASS_STATICTEXT) {
    if (auto* t = as<ak::TextField>(r.view)) t->setBackgroundColor(color);
  }
}

int QuoDialog::setCtlFontColor(int n, uint32_t color) {
  if (!validCtl(n) || !ctl[n].view) return -1;
  CTL& r = ctl[n];
  // Remembered for every class, though only link buttons and static texts show it. A link button
  // picks it up again with each new title.
  r.textColor = color;
  if (r.ctlClass == CTLCLASS_LINKBUTTON) {
    if (auto* b = as<ak::Button>(r.view)) b->setTextColor(color);
  } else if (r.ctlClass == CTLCLASS_STATICTEXT) {
    if (auto* t = as<ak::TextField>(r.view)) t->setTextColor(color);
  }
  return 1;
}

// ------------------------------------------------------------------ state and position

void QuoDialog::applyState(int n) {
  // Applies the recorded state to the widget and its buddies alike, so an edit field or label is
  // hidden and disabled with its control. The caller must have checked the index.
  CTL& r = ctl[n];
  const bool enabled = r.state & CTLSTATE_ENABLED;
  const bool shown = (r.state & CTLSTATE_VISIBLE) && r.ctlClass != CTLCLASS_COLORBORDERER;
  for (ak::View* v : {r.view, r.buddy[0], r.buddy[1], r.buddy[2]}) {
    if (!v) continue;
    v->setEnabled(enabled);
    v->setHidden(!shown);
  }
  if (QuoCtlKind* k = kindOf(n)) k->stateApplied(*this, n);
  UpdateTrackingArea(n);
}

int QuoDialog::enableCtl(int n, int state) {
  if (!validCtl(n) || !ctl[n].view) return 0;
  CTL& r = ctl[n];
  // An unchanged state is skipped, except for 0, which is applied again each time. Either way the
  // caller gets the state from before the call.
  if (state != 0 && (state & 3) == r.state) return r.state;
  const int prev = r.state;
  r.state = uint8_t(state & 3);
  applyState(n);
  return prev;
}

// Reports -1 when both state bits are set, otherwise the bits themselves, 0 to 2. Testing for 1
// would therefore miss a control that is fully on.
int QuoDialog::ctlEnabled(int n) const {
  if (!validCtl(n)) return 0;
  return ctl[n].state == 3 ? -1 : ctl[n].state;
}

void QuoDialog::refreshCtl(int n) {
  if (validCtl(n) && ctl[n].view && (ctl[n].state & CTLSTATE_VISIBLE)) ctl[n].view->setNeedsDisplay();
}

// -1 means "leave as it is" for each argument, so it cannot be used as a coordinate. The record is
// updated together with the widget, and the result is always 0.
int QuoDialog::setCtlPos(int n, int x, int y, int w, int h) {
  if (!validCtl(n)) return 0;
  CTL& r = ctl[n];
  if (!r.view) {
    // Progress bar and preview may be placed without a widget; for them the position is then kept
    // in the record alone.
    if (n != CTLINDEX_PROGRESS && n != CTLINDEX_PREVIEW) return 0;
  }
  // Buddies move by the same distance and keep their offset: moving a slider from x 100 to 120
  // takes an edit field from 302 to 322. A change of size affects the main widget only.
  const int dx = x == -1 ? 0 : x - r.x, dy = y == -1 ? 0 : y - r.y;
  if (dx || dy) {
    r.x += dx;
    r.y += dy;
    if (r.view) r.view->setFrameOrigin({double(r.x), double(r.y)});
    for (ak::View* b : r.buddy)
      if (b) b->setFrameOrigin({b->frame().x + dx, b->frame().y + dy});
  }
  if (w != -1 || h != -1) {
    if (w != -1) r.width = w;
    if (h != -1) r.height = h;
    if (r.view) r.view->setFrameSize({double(r.width), double(r.height)});
  }
  UpdateTrackingArea(n);
  // The parent is redrawn because the area that the control has left must be repainted too.
  if (r.view && r.view->superview()) r.view->superview()->setNeedsDisplay();
  return 0;
}

// Reads the record, not the widget, so it also works for a control without a view.
int QuoDialog::getCtlPos(int n, int which) const {
  if (!validCtl(n)) return 0;
  const CTL& r = ctl[n];
  switch (which) {
    case 0: return r.x;
    case 1: return r.y;
    case 2: return r.width;
    case 3: return r.height;
    default: return 0;
  }
}

void QuoDialog::setCtlDefPos(int n, int x, int y, int w, int h) {
  if (!validCtl(n)) return;
  CTL& r = ctl[n];
  if (x >= 0) r.defX = x;
  if (y >= 0) r.defY = y;
  if (w >= 0) r.defWidth = w;
  if (h >= 0) r.defHeight = h;
}

int QuoDialog::getCtlDefPos(int n, int which) const {
  if (!validCtl(n)) return -1;
  const CTL& r = ctl[n];
  switch (which) {
    case 0: return r.defX;
    case 1: return r.defY;
    case 2: return r.defWidth;
    case 3: return r.defHeight;
    default: return -1;
  }
}

void QuoDialog::setCtlHeight(int n, int h) {
  if (!validCtl(n)) return;
  ctl[n].height = h;
  if (ctl[n].view) ctl[n].view->setFrameSize({double(ctl[n].width), double(h)});
}

// The view's frame is relative to its parent; adding the parent's origin gives window coordinates.
// Without a view the rectangle is empty.
ak::Rect QuoDialog::GetCtlWindowRect(int n) const {
  if (!validCtl(n) || !ctl[n].view) return {};
  ak::Rect f = ctl[n].view->frame();
  const ak::Point o = FindCtlWindowOrigin(n);
  f.x += o.x;
  f.y += o.y;
  return f;
}

void QuoDialog::setCtlAutoresizingMask(int n, uint32_t mask) {
  if (!validCtl(n)) return;
  for (ak::View* v : {ctl[n].view, ctl[n].buddy[0], ctl[n].buddy[1], ctl[n].buddy[2]})
    if (v) v->setAutoresizingMask(mask);
}

void QuoDialog::setCtlFocus(ak::View* view) {
  if (!window) return;
  // Only a view of this dialog's window can take the focus; anything else clears it.
  window->makeFirstResponder(view && view->window() == window.get() ? view : nullptr);
}

ak::View* QuoDialog::getCtlFocus() const { return window ? window->firstResponder() : nullptr; }

// Buddies count as part of the control, so a slider has the focus while its edit field is being
// typed in.
bool QuoDialog::checkCtlFocus(int n) const {
  if (!validCtl(n) || !window) return false;
  const ak::View* f = window->firstResponder();
  if (!f) return false;
  const CTL& r = ctl[n];
  return f == r.view || f == r.buddy[0] || f == r.buddy[1] || f == r.buddy[2];
}

void QuoDialog::getCtlItemText(int n, int index, char* buffer, size_t size) const {
  if (!validCtl(n) || index < 0 || !buffer || size == 0) return;
  // Cleared first, so an index past the last item yields an empty string. If the arguments are
  // rejected above, the buffer is left untouched.
  buffer[0] = 0;
  if (QuoCtlKind* k = kindOf(n); k && ctl[n].view) {
    k->itemText(const_cast<QuoDialog&>(*this), n, index, buffer, size);
    return;
  }
  if (auto* p = as<ak::PopUp>(ctl[n].view); p && index < p->itemCount()) quoCopyText(buffer, size, p->itemTitle(index));
}

int QuoDialog::getCtlItemCount(int n) const {
  if (!validCtl(n)) return 0;
  if (QuoCtlKind* k = kindOf(n); k && ctl[n].view) {
    const int count = k->itemCount(const_cast<QuoDialog&>(*this), n);
    // A negative count from a registered kind means that it gives no answer, and the popup's own
    // count is tried instead.
    if (count >= 0) return count;
  }
  auto* p = as<ak::PopUp>(ctl[n].view);
  return p ? p->itemCount() : 0;
}

// Adds bits to those already set; removing them takes clearCtlProperties. The preview is accepted
// without a widget here, but not there.
int QuoDialog::setCtlProperties(int n, uint32_t bits) {
  if (!validCtl(n) || (!ctl[n].view && n != CTLINDEX_PREVIEW)) return -1;
  const int prev = int(ctl[n].properties);
  ctl[n].properties |= bits;
  return prev;
}

int QuoDialog::clearCtlProperties(int n, uint32_t bits) {
  if (!validCtl(n) || !ctl[n].view) return -1;
  const int prev = int(ctl[n].properties);
  ctl[n].properties &= ~bits;
  return prev;
}

int QuoDialog::setCtlScripting(int n, int on) {
  if (!validCtl(n)) return 0;
  ctl[n].scripting = on ? -1 : 0;
  return 1;
}

void QuoDialog::ShowProgressBar(int64_t done, int64_t total) {
  const int n = CTLINDEX_PROGRESS;
  CTL& r = ctl[n];
  auto* p = as<ak::Progress>(r.view);
  if (!p || !(r.state & CTLSTATE_VISIBLE)) return;
  // At least 1, so that a total of 0 or less still gives the bar a valid range.
  const int64_t t = std::max<int64_t>(total, 1);
  // The bar's range is 32-bit: very large totals are scaled into it.
  const int64_t shift = t > INT32_MAX ? (t / INT32_MAX) + 1 : 1;
  // The range is touched only when it changes; repeated calls with the same total just move the
  // bar. A total of 5,000,000,000 gives shift 3 and a maximum of 1,666,666,666.
  if (t / shift != r.maxVal) {
    r.maxVal = int(t / shift);
    p->setRange(0, r.maxVal);
    p->setNeedsDisplay();
  }
  // Progress is scaled by the same factor as the total and then limited, so a count below zero or
  // beyond the total shows an empty or a full bar.
  r.val = int(std::clamp<int64_t>(done / shift, 0, r.maxVal));
  p->setValue(r.val);
}
