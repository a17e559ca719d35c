#include "QuoTableDialog.h"

#include <cstdio>

void beginTableDialog(QuoDialog& d, QuoAboutFields& about) {
  if (d.window) d.window->setContentSize({800, 600});
  for (int i = 0; i < 9; ++i)
    if (about[i]) std::snprintf(d.ctx.strings2[i], kQuoStrLen, "%s", about[i]);
  d.newCtlLabelWidth = 100;
  d.newCtlLabelHeight = 14;
  d.newCtlEditWidth = 31;
  d.newCtlEditHeight = 16;
}

void createHelpBox(QuoDialog& d, const QuoHelpBox& help) {
  d.infoTabCtl = help.tab;
  int w = 0, h = 0;
  if (auto* tab = dynamic_cast<ak::TabView*>(d.ctl[help.tab].view)) {
    w = static_cast<int>(tab->contentRect().w);
    h = static_cast<int>(tab->contentRect().h);
  }
  d.CreateCtl(help.box, CTLCLASS_STATICTEXT, help.text, CTLACTION_PREVIEW, 0, 0, w, h, 4, 0, 512, 3);
  d.setCtlColor(help.box, 0xFFFFFF);
  d.setCtlTextColor(help.box, 0x000000);
  // A help text reads from the top of its box down, and its box counts from the top as a text
  // field does, so the check box's (w - 18, h - 18) is its bottom right corner.
  if (auto* text = dynamic_cast<ak::TextField*>(d.ctl[help.box].view)) {
    text->setTopAligned(true);
    text->setFlipped(true);
  }
  d.AddToTab(help.box, help.tab, 0);
  d.CreateCtl(help.check, CTLCLASS_CHECKBOX, "", help.checkAction, w - 18, h - 18, 18, 18, help.checkStyle, 0, 512, 3);
  d.setCtlVal(help.check, 1);
  d.AddToView(help.check, d.ctl[help.box].view);
  d.helpTextCtl = help.check;
}

void createHistogram(QuoPreview& d, const QuoHistogramCtls& h) {
  d.histoHeight = h.height;
  d.histoChannelCtl = h.channel;
  d.histoZoomCtl = h.zoom;
  d.histoStyleCtl = h.style;
  d.histoText1Ctl = h.text1;
  d.histoText2Ctl = h.text2;
  d.histoTextArray = h.textArray;
  d.histoFormat1 = h.format1;
  d.histoFormat2 = h.format2;
  d.CreateHistogramImage();
}
