// Control kinds that a deliverable adds to the dialog toolkit. The deliverable's configuration
// names a registration function; the dialog calls it once when it is constructed, and CreateCtl
// and the control operations hand every record of a registered kind to its handler.
#pragma once

#include "AkView.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class QuoDialog;

// What one control kind does differently from the toolkit's defaults. Every operation receives
// the dialog and the record's index; a record reaches its handler only when it has a widget,
// except for defaultAction.
class QuoCtlKind {
 public:
  virtual ~QuoCtlKind() = default;

  // The action CreateCtl records when it is given action 0.
  virtual int defaultAction() const { return 4; }
  // Builds the record's widget (placed by CreateCtl into the content view) and any buddies,
  // which the handler stores in the record and adds to the content view itself.
  virtual ak::View* create(QuoDialog& d, int n, const char* text) = 0;
  // Connects the widget to the window controller; views that report through the dialog
  // themselves need nothing.
  virtual void wire(QuoDialog& d, int n) {}
  // The toolkit's focus ring, as push buttons and pop-ups keep it.
  virtual bool keepsFocusRing() const { return false; }
  // False when setCtlText leaves the record's text alone (lists that hold their own items).
  virtual bool storesText() const { return true; }
  // Shows the text (already stored in the record when storesText is true).
  virtual void showText(QuoDialog& d, int n, const char* text) {}
  // Shows a value set from code; the record takes the value afterwards.
  virtual void showValue(QuoDialog& d, int n, int v) {}
  // The value a user's click leaves in the widget, read before EV_CLICK is sent.
  virtual int clickedValue(QuoDialog& d, int n, int recorded) { return recorded; }
  // Forces a range given to setCtlRange.
  virtual void forceRange(int& lo, int& hi) const {}
  // After the widget and its buddies took the record's state (shown, enabled).
  virtual void stateApplied(QuoDialog& d, int n) {}
  // After the widget and its buddies moved into view.
  virtual void movedInto(QuoDialog& d, int n, ak::View* view) {}
  // The view that AddToTab puts a control into for page p of this control; null for none.
  virtual ak::View* pageView(QuoDialog& d, int n, int p) { return nullptr; }
  // Item i's text into buffer (Mac Roman, at most size bytes); false when there is no item i.
  virtual bool itemText(QuoDialog& d, int n, int i, char* buffer, size_t size) { return false; }
  // The number of items, or -1 for the toolkit's own count.
  virtual int itemCount(QuoDialog& d, int n) { return -1; }
  // Appends an item to a list widget.
  virtual void addItem(QuoDialog& d, int n, int i, const void* item) {}
  // Hands a list of pictures to the widget.
  virtual void setImageList(QuoDialog& d, int n, const void* list) {}
  // The list's first visible row, and scrolling a row into view.
  virtual int itemTop(QuoDialog& d, int n) { return 0; }
  virtual void setItemTop(QuoDialog& d, int n, int row) {}
};

class QuoCtlKinds {
 public:
  // A later registration of the same kind replaces the earlier one.
  void add(int kind, std::shared_ptr<QuoCtlKind> handler) { kinds_[kind] = std::move(handler); }
  QuoCtlKind* find(int kind) const {
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? nullptr : it->second.get();
  }
  bool empty() const { return kinds_.empty(); }

 private:
  std::map<int, std::shared_ptr<QuoCtlKind>> kinds_;
};

using QuoRegisterCtlKinds = void (*)(QuoCtlKinds& kinds);
