// The lighting filter's dialog as data: every control with its kind, text, frame, range, initial
// value, slider scaling, page and action, in creation order. CreateCtls walks this table.
#pragma once

#include <climits>
#include <span>

namespace orvalis {

constexpr int kLabel = -1;           // a static text placed left of its anchor (x holds the anchor)
constexpr int kNoRange = INT_MIN;

struct CtlRow {
    int n;
    int kind;          // CTLCLASS value, or kLabel
    const char* text;  // items of pop-ups and tabs
    int x, y, w, h;
    int min = kNoRange, max = kNoRange;
    int init = 0;
    int div = 1, gam = 100;
    int action = 0;    // CTLACTION value; 0 the kind's default
    int style = 0, resize = 0, state = 3;
    int tab = -1, page = -1;
    int dblValue = 0;  // slider label double-click value
    int pageStep = 0;
};

std::span<const CtlRow> controlTable();
// The row of control n; null when the table has none.
const CtlRow* rowOf(int n);

// Controls without a hover tracking area.
bool dontAddTrackingArea(int n);

}  // namespace orvalis
