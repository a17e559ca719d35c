// The lighting filter's dialog as data: every control with its kind, text, frame, range, initial
// value, slider scaling, page and action, in creation order. CreateCtls walks this table.
#pragma once

#include <climits>
#include <span>

namespace orvalis {

constexpr int kLabel = 1000;         // a static text placed left of its anchor (x holds the anchor)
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
    int style = 0, exstyle = 0, state = 3;  // exstyle: the autoresizing mask
    int tab = -1, page = -1;
    int dblValue = 0;  // slider label double-click value
    int pageStep = 0;
    int colour = -1;   // a colour of a control other than a colour control; -1 none
};

// The help box on page 0 of the information tab (101): text 69 with its check box 59.
inline constexpr int kHelpTab = 101, kHelpBox = 69, kHelpCheck = 59;
inline constexpr char kHelpIntro[] =
    "This text box displays useful information when moving the mouse over a control or when creating a sample "
    "area on the preview. If you know Orvalis very well, you can deactivate the check box at the right bottom to "
    "keep this text box from updating.";

std::span<const CtlRow> controlTable();

// Controls without a hover tracking area.
bool dontAddTrackingArea(int n);

}  // namespace orvalis
