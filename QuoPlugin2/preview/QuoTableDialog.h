// The parts of a dialog that filters build alike from their control tables: the rows' controls,
// the about fields and control sizes, the help box on a tab page and the histogram's controls.
#pragma once

#include <climits>

#include "QuoPreview.h"

inline constexpr int kQuoLabelRow = 1000;    // a row's kind when the row is a static text
inline constexpr int kQuoNoRange = INT_MIN;  // a row's min when its range is left to its kind

// The nine fields of the about window, in the order of the context's about strings; a null
// field is left as it is.
using QuoAboutFields = const char* const[9];

// The start of CreateCtls for a dialog laid out on an 800 x 600 content view (the window is
// sized afterwards and the controls' autoresizing follows): the content size, the about fields
// and the sizes of the labels and edit fields that sliders get.
void beginTableDialog(QuoDialog& d, QuoAboutFields& about);

// Creates one row of a control table and puts it on page `page` of tab control `tab` (none when
// tab < 0). A row has n, kind, text, x, y, w, h, min, max, init, div, action, style, exstyle
// and state; a row with gam sets the slider's gamma, one with scripted marks it for scripting.
// The range goes in before the value, the divisor and gamma after it, so that the value is
// shown through them.
template <class Row>
void createTableRow(QuoDialog& d, const Row& row, int properties, int tab, int page) {
  const int n = row.n;
  const int kind = static_cast<int>(row.kind);
  if (kind == kQuoLabelRow) {
    d.CreateCtlStaticText(n, row.x, row.y, row.h, row.text, row.style, row.exstyle, properties, row.state);
  } else {
    d.CreateCtl(n, static_cast<CTLCLASS>(kind), row.text, static_cast<CTLACTION>(row.action), row.x, row.y, row.w,
                row.h, row.style, row.exstyle, properties, row.state);
    if (row.min != kQuoNoRange) d.setCtlRange(n, row.min, row.max);
    if (kind == CTLCLASS_COLORCONTROL) d.setCtlColor(n, static_cast<uint32_t>(row.init));
    d.setCtlVal(n, row.init);
    if (kind == CTLCLASS_SLIDER) {
      d.setCtlDivisor(n, row.div);
      if constexpr (requires { row.gam; }) d.setCtlGamma(n, row.gam);
    }
    if constexpr (requires { row.scripted; })
      if (row.scripted) d.setCtlScripting(n, 1);
  }
  if (tab >= 0) d.AddToTab(n, tab, page);
}

// The help box: static text `box` (initial text `text`, black on white, from the top down)
// filling page 0 of tab control `tab`, with its on/off check box `check` in the box's bottom right corner, checked.
// The tab becomes the dialog's info tab, the check box its help switch.
struct QuoHelpBox {
  int tab, box;
  const char* text;
  int check;
  CTLACTION checkAction;
  int checkStyle;
};
void createHelpBox(QuoDialog& d, const QuoHelpBox& help);

// The histogram's controls and texts, then its image.
struct QuoHistogramCtls {
  int height, channel, zoom, style, text1, text2, textArray, format1, format2;
};
void createHistogram(QuoPreview& d, const QuoHistogramCtls& h);
