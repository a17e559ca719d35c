// Tab pages, groups and container views.
#include "QuoDialog.h"

namespace {
// Gives null both for a null view and for a view of another class, so one test covers either case.
template <class T>
T* as(ak::View* v) {
  return dynamic_cast<T*>(v);
}
}  // namespace

void QuoDialog::AddToView(int n, ak::View* view) {
  if (!validCtl(n) || !view) return;
  CTL& r = ctl[n];
  for (ak::View* v : {r.view, r.buddy[0], r.buddy[1], r.buddy[2]})
    if (v) view->addSubview(v);
  // The kind is told last, when the main view and its buddies already sit in the new parent.
  if (QuoCtlKind* k = kindOf(n); k && r.view) k->movedInto(*this, n, view);
}

void QuoDialog::AddToTab(int n, int tab, int page) {
  if (!validCtl(n)) return;
  CTL& r = ctl[n];
  // Stored before the page is looked up, so the assignment survives even when no page is found and
  // the views are taken out.
  r.tabControl = tab;
  r.tabPage = page;
  ak::View* pageView = nullptr;
  if (validCtl(tab) && ctl[tab].ctlClass == CTLCLASS_TAB)
    if (auto* t = as<ak::TabView>(ctl[tab].view)) pageView = t->pageView(page);
  // When the tab control has a kind, its answer replaces the page found above, even if that answer
  // is null.
  if (QuoCtlKind* k = kindOf(tab); k && ctl[tab].view) pageView = k->pageView(*this, tab, page);
  if (pageView) {
    AddToView(n, pageView);
    return;
  }
  // Not a tab view (yet): the control leaves every view.
  for (ak::View* v : {r.view, r.buddy[0], r.buddy[1], r.buddy[2]})
    if (v) v->removeFromSuperview();
}

void QuoDialog::AddToDefTab(int n, int tab, int page) {
  if (!validCtl(n)) return;
  // The default pair is kept apart from tabControl and tabPage, so a later AddToTab moves the
  // control without losing it.
  ctl[n].defTabControl = tab;
  ctl[n].defTabPage = page;
  AddToTab(n, tab, page);
}

void QuoDialog::AddToGroup(int group, int n) {
  if (!validCtl(group) || !validCtl(n) || !ctl[group].view) return;
  AddToView(n, ctl[group].view);
  // The member takes over the group's tab control number unless that is -1; its tabPage stays as
  // it was.
  if (ctl[group].tabControl != -1) ctl[n].tabControl = ctl[group].tabControl;
}

void QuoDialog::AddToDefGroup(int group, int n) {
  if (!validCtl(n)) return;
  // Recorded even if AddToGroup then does nothing because the group has no view.
  ctl[n].defGroup = group;
  AddToGroup(group, n);
}

int QuoDialog::getCtlDefTab(int n, int which) const {
  if (!validCtl(n)) return -1;
  return which == 0 ? ctl[n].defTabControl : ctl[n].defTabPage;
}

// Looks only at the parent and grandparent views, the nearer first, and returns the number of the
// control whose main view matches, or -1.
int QuoDialog::FindSuperViewCtrl(int n) const {
  if (!validCtl(n) || !ctl[n].view) return -1;
  ak::View* s = ctl[n].view->superview();
  for (ak::View* target : {s, s ? s->superview() : nullptr}) {
    if (!target) continue;
    for (int i = 0; i < ctlCount; ++i)
      if (ctl[i].view == target) return i;
  }
  return -1;
}

// Climbs until it meets contentView or a view with no parent, and returns that one.
ak::View* QuoDialog::FindControlUpperSuperView(int n) const {
  if (!validCtl(n) || !ctl[n].view) return nullptr;
  ak::View* v = ctl[n].view->superview();
  if (!v) return nullptr;
  while (v != contentView && v->superview()) v = v->superview();
  return v;
}

int QuoDialog::renameTabs(int n, const char* labels, int count) {
  if (!validCtl(n)) return 0;
  auto* t = as<ak::TabView>(ctl[n].view);
  if (!t) return 0;
  // Old pages stay alive, hidden in the content view, with their controls.
  for (int i = t->pageCount() - 1; i >= 0; --i) {
    // Going from the last page down keeps the lower indices valid while pages are removed.
    ak::View* old = t->removePage(i);
    if (old && contentView) {
      contentView->addSubview(old);
      old->setHidden(true);
    }
  }
  // maxVal is the last page index, so 3 tabs give 2. The new pages carry their index as a label
  // until setCtlText is given the real ones.
  ctl[n].maxVal = count - 1;
  for (int i = 0; i < count; ++i) t->addPage(std::to_string(i));
  return setCtlText(n, labels);
}

void QuoDialog::getTabViews(int n, ak::View** views, int size) const {
  if (!validCtl(n) || !views) return;
  auto* t = as<ak::TabView>(ctl[n].view);
  if (!t) return;
  // Entries of views past the page count are left untouched.
  for (int i = 0; i < t->pageCount() && i < size; ++i) views[i] = t->pageView(i);
}

void QuoDialog::setTabViewItemView(int n, int page, ak::View* view) {
  if (!validCtl(n) || !view) return;
  if (auto* t = as<ak::TabView>(ctl[n].view)) t->setPageView(page, view);
}
