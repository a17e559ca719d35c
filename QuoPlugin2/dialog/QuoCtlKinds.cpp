// The control operations that only the deliverable's own kinds answer, and the extended
// build's intake of mouse moves and held buttons.
#include "QuoDialog.h"

void QuoDialog::setCtlImageList(int n, const void* list) {
  if (QuoCtlKind* k = kindOf(n); k && ctl[n].view) k->setImageList(*this, n, list);
}

void QuoDialog::ctlAddItem(int n, int index, const void* item) {
  if (index < 0) return;
  if (QuoCtlKind* k = kindOf(n); k && ctl[n].view) k->addItem(*this, n, index, item);
}

int QuoDialog::getCtlItemTop(int n) {
  QuoCtlKind* k = kindOf(n);
  return k && ctl[n].view ? k->itemTop(*this, n) : 0;
}

void QuoDialog::setCtlItemTop(int n, int row) {
  if (QuoCtlKind* k = kindOf(n); k && ctl[n].view) k->setItemTop(*this, n, row);
}

void QuoDialog::ProcessMouseMoveCtls(ak::Point p) {
  for (const int n : mouseMoveCtls) {
    if (!validCtl(n) || !ctl[n].view || !(ctl[n].state & CTLSTATE_VISIBLE)) continue;
    // Out of sight (a hidden page) or outside the dialog's content: no event.
    if (ctl[n].view->isHiddenOrHasHiddenAncestor()) continue;
    const ak::View* a = ctl[n].view->superview();
    while (a && a != contentView) a = a->superview();
    if (!a) continue;
    const ak::Rect r = ctl[n].windowRect;
    if (!r.contains(p)) continue;
    const ak::Point local{p.x - r.x, r.h - (p.y - r.y)};
    PerformControlAction(n, EV_MOUSEMOVE, 0, &local);
  }
}

void QuoDialog::ProcessControlPeriodic(ak::View* sender) {
  const int n = FindControlIndex(sender);
  if (n >= 0) PerformControlAction(n, EV_REPEAT, -1);
}
