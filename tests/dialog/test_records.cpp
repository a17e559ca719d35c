// Control records, creation, values, texts, ranges, states and tabs.
#include "DialogKit.h"

#include <cmath>
#include <cstring>

namespace {

// The reserved controls take the last four places of the table, whatever its size: OK is count -
// 1, Cancel count - 2, preview count - 3 and progress count - 4. With 256 controls that is 255
// down to 252, and with 400 it is 399 down to 396.
TEST(Records, ReservedIndicesFollowTheConfiguredCount) {
  TestDialog small(256), large(400);
  EXPECT_EQ(small.ctlCount, 256);
  EXPECT_EQ(small.CTLINDEX_PROGRESS, 252);
  EXPECT_EQ(small.CTLINDEX_OK, 255);
  EXPECT_EQ(large.CTLINDEX_PREVIEW, 397);
  EXPECT_EQ(large.CTLINDEX_CANCEL, 398);
  // Index 256 is the first one past the end of the small table but an ordinary control in the
  // large one.
  EXPECT_FALSE(small.CreateCtl(256, CTLCLASS_SLIDER, "x", CTLACTION_DEFAULT, 0, 0, 10, 10));
  EXPECT_TRUE(large.CreateCtl(256, CTLCLASS_SLIDER, "x", CTLACTION_DEFAULT, 0, 0, 10, 10));
}

TEST(Records, EveryIndexArgumentIsRangeChecked) {
  TestDialog d;
  char buf[8] = "keep";
  // Just below and far below zero, then the first index past the end and one far beyond it. The
  // answer to a bad index differs by call: -1 from the value, colour, page size, divisor and
  // position calls, 0 from the text, enable, scripting and event calls, and an empty string, not
  // null, from getCtlText.
  for (int n : {-1, -1000, 256, 99999}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(d.CreateCtl(n, CTLCLASS_SLIDER, "x", CTLACTION_DEFAULT, 0, 0, 10, 10));
    EXPECT_EQ(d.setCtlVal(n, 5), -1);
    EXPECT_EQ(d.setCtlText(n, "t"), 0);
    EXPECT_STREQ(d.getCtlText(n), "");
    EXPECT_EQ(d.enableCtl(n, 3), 0);
    EXPECT_EQ(d.getCtlColor(n), -1);
    EXPECT_EQ(d.setCtlPageSize(n, 3), -1);
    EXPECT_EQ(d.setCtlDivisor(n, 10), -1);
    EXPECT_EQ(d.setCtlScripting(n, 1), 0);
    EXPECT_EQ(d.triggerEvent(n, EV_USER, 0), 0);
    EXPECT_EQ(d.getCtlDefPos(n, 0), -1);
    d.getCtlItemText(n, 0, buf, sizeof buf);
    d.setCtlPos(n, 1, 1, 1, 1);
    d.PerformControlAction(n, EV_CLICK, 0);
    // With no control to take a gamma from, the value comes back unchanged.
    EXPECT_EQ(d.CalcGamma(n, 7, false), 7);
  }
  // The calls without a return value are checked by what they leave alone: the buffer still has
  // its text and no event reached the dialog.
  EXPECT_STREQ(buf, "keep");
  EXPECT_TRUE(d.events.empty());
}

TEST(Records, ValuesWithoutDialogAreStoredAsGiven) {
  TestDialog d;
  d.CreateCtl(3, CTLCLASS_SLIDER, "s", CTLACTION_DEFAULT, 0, 0, 100, 15);
  EXPECT_EQ(d.ctl[3].view, nullptr);
  // The return value is the previous value, 0 for a new record. With no widget the new one is
  // stored without clamping, and the colour field follows it.
  EXPECT_EQ(d.setCtlVal(3, 999), 0);
  EXPECT_EQ(d.ctl[3].val, 999);
  EXPECT_EQ(d.ctl[3].color, 999u);
  // Values from scripts and settings are clamped whether or not the dialog is up.
  d.setCtlValClamped(3, 999);
  EXPECT_EQ(d.ctl[3].val, 255);
  // A record that accepts no values answers -1, the same as an index out of range.
  d.ctl[3].acceptsValues = false;
  EXPECT_EQ(d.setCtlVal(3, 1), -1);
}

// The borderer's value is an index into its own list of swatches, not a control index.
TEST(Records, SwatchBordererFramesTheSwatchAtItsIndex) {
  // The same checks run on records without widgets and on a dialog that is up, since the borderer
  // must work the same way in both.
  auto check = [](TestDialog& d) {
    // Added out of numeric order so that list position and control index can't be confused: index
    // 0 is swatch 12, index 1 is 10 and index 2 is 11.
    d.addSwatchToBorderer(40, 12);
    d.addSwatchToBorderer(40, 10);
    d.addSwatchToBorderer(40, 11);
    d.addSwatchToBorderer(40, 999);  // no such control: not listed
    struct Case { int value; bool b10, b11, b12; };
    for (const Case& c : {Case{1, true, false, false}, Case{2, false, true, false}, Case{0, false, false, true},
                          Case{-1, false, false, false}, Case{3, false, false, false}, Case{10, false, false, false}}) {
      // The borderer keeps any number it is given. With -1, 3 or 10 no swatch is framed, and 10 in
      // particular must not frame control 10.
      d.setBorderIdx(40, c.value);
      EXPECT_EQ(d.getCtlVal(40), c.value);
      EXPECT_EQ(d.getDrawBorder(10), c.b10) << c.value;
      EXPECT_EQ(d.getDrawBorder(11), c.b11) << c.value;
      EXPECT_EQ(d.getDrawBorder(12), c.b12) << c.value;
    }
    // A swatch framed by itself, and one that is no swatch.
    d.setDrawBorder(11, true);
    EXPECT_TRUE(d.getDrawBorder(11));
    // Control 40 is the borderer itself and not a swatch, so the request is ignored.
    d.setDrawBorder(40, true);
    EXPECT_FALSE(d.getDrawBorder(40));
  };
  auto build = [](TestDialog& t) {
    for (int n = 10; n <= 12; ++n) t.CreateCtl(n, CTLCLASS_COLORCONTROL, nullptr, CTLACTION_DEFAULT, 20 + 30 * n, 50, 20, 20);
    t.CreateCtl(40, CTLCLASS_COLORBORDERER, nullptr, CTLACTION_DEFAULT, 0, 0, 1, 1);
  };
  TestDialog headless;
  // The builder is called directly, with no dialog up, so these controls exist only as records.
  build(headless);
  check(headless);
  TestDialog shown;
  shown.build = build;
  runDialog(shown, [&](TestDialog& t) {
    check(t);
    EXPECT_TRUE(t.ctl[40].view->isHidden());
  });
}

// The text-fit check names each text that lacks room, and only those.
TEST(Creation, TextFitCheckFindsTextsWithoutRoom) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Fits", CTLACTION_DEFAULT, 20, 500, 80, 24);
    t.CreateCtl(2, CTLCLASS_PUSHBUTTON, "A title far too long", CTLACTION_DEFAULT, 20, 460, 40, 24);
    t.CreateCtl(3, CTLCLASS_POPUP, "Short|An item much wider than the pop-up", CTLACTION_DEFAULT, 20, 420, 90, 22);
    // The text covers x 20 to 120 and y 380 to 396. The button on the next line covers x 40 to 70
    // and y 376 to 400, so the two overlap.
    t.CreateCtl(4, CTLCLASS_STATICTEXT, "Hidden under", CTLACTION_DEFAULT, 20, 380, 100, 16);
    t.CreateCtl(5, CTLCLASS_PUSHBUTTON, "X", CTLACTION_DEFAULT, 40, 376, 30, 24);
    // Its label is right of the window's left edge only in part.
    t.CreateCtl(6, CTLCLASS_SLIDER, "A slider label that runs off", CTLACTION_DEFAULT, 40, 340, 100, 15);
    // Asked for only 30 points of width, which would be too little if check boxes kept the size
    // they are given.
    t.CreateCtl(7, CTLCLASS_CHECKBOX, "Check box", CTLACTION_DEFAULT, 300, 500, 30, 18);
    t.CreateCtl(8, CTLCLASS_STATICTEXT, "A wrapped text of several words that fits", CTLACTION_DEFAULT, 300, 400, 90, 60);
  };
  std::vector<std::string> problems;
  runDialog(d, [&](TestDialog& t) { problems = t.checkTextFit(); });
  auto about = [&](int n) {
    // The space at the end keeps the tag of control 2 from matching a message about control 254.
    // Searching with rfind from position 0 accepts the tag only at the start of a message.
    const std::string tag = "control " + std::to_string(n) + " ";
    int k = 0;
    for (const std::string& p : problems) k += p.rfind(tag, 0) == 0;
    return k;
  };
  // Label 4 and button 5 cover each other's text.
  for (int n : {2, 3, 4, 5, 6}) EXPECT_GE(about(n), 1) << n;
  // Check boxes are sized to fit their titles; the wrapped text has lines enough.
  for (int n : {1, 7, 8, 254, 255}) EXPECT_EQ(about(n), 0) << n;
  for (const std::string& p : problems) EXPECT_NE(p.find("needs"), std::string::npos) << p;
}

TEST(Records, CellBackgroundAndTitleColours) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Item", CTLACTION_DEFAULT, 20, 500, 80, 24); };
  uint32_t back = 0, title = 0;
  runDialog(d, [&](TestDialog& t) {
    // Colours are given as 0xRRGGBB numbers with the background first, and are read back below in
    // the same form.
    QuoDialog::setCellBackForeColor(t.ctl[1].view, 0x3366CC, 0xFFFFFF);
    QuoDialog::setCellBackForeColor(nullptr, 0, 0);  // no cell: nothing
    // The cast gives null when the widget is not a button, so it is checked before use. The
    // colours are copied out because the widget is examined only while the dialog is up.
    auto* b = dynamic_cast<ak::Button*>(t.ctl[1].view);
    ASSERT_NE(b, nullptr);
    back = b->backColor();
    title = b->titleColor();
  });
  EXPECT_EQ(back, 0x3366CCu);
  EXPECT_EQ(title, 0xFFFFFFu);
}

TEST(Records, CopyCtlTextDropsAmpersandsAndBreaksStaticLines) {
  TestDialog d;
  // The class is set straight in the record, because CopyCtlText needs no widget and chooses its
  // treatment of line breaks by class.
  d.ctl[1].ctlClass = CTLCLASS_PUSHBUTTON;
  d.CopyCtlText(1, "&Reset");
  EXPECT_STREQ(d.ctl[1].text, "Reset");
  // Five letters and the closing null: the ampersand is removed before the size is worked out.
  EXPECT_EQ(d.ctl[1].textCapacity, 6);
  // A doubled ampersand is not kept as a literal one; both are dropped. The result needs 3 bytes,
  // and the capacity stays 6 because the buffer is reused and not shrunk.
  d.CopyCtlText(1, "A&&B");  // fits the old buffer: kept
  EXPECT_STREQ(d.ctl[1].text, "AB");
  EXPECT_EQ(d.ctl[1].textCapacity, 6);
  d.ctl[2].ctlClass = CTLCLASS_STATICTEXT;
  d.CopyCtlText(2, "one|two");
  EXPECT_STREQ(d.ctl[2].text, "one\ntwo");
  // An empty text releases the buffer, so the field becomes null and not an empty string. Code
  // that reads the field directly has to expect that.
  d.CopyCtlText(2, "");
  EXPECT_EQ(d.ctl[2].text, nullptr);
  EXPECT_EQ(d.ctl[2].textCapacity, 0);
}

// The result is the number after "10." in a text that begins with "Version", read whole, so
// 10.10.1 gives 10 and not 1. Another major version, a kernel release string and null all give -1.
TEST(Records, OSXVersionStrings) {
  struct Case {
    const char* s;
    int v;
  } cases[] = {{"Version 10.9 (Build 13A603)", 9}, {"Version 10.9.5", 9}, {"Version 10.10.1", 10},
               {"Version 11.2", -1},               {"6.1.0-13-amd64", -1}, {nullptr, -1}};
  // Streaming a null character pointer is undefined, so the message uses a word in its place.
  for (const Case& c : cases) EXPECT_EQ(QuoDialog::parseOSXVersion(c.s), c.v) << (c.s ? c.s : "null");
}

// Digits and the decimal point are kept, and a minus sign only as the first character: "1-2" loses
// its sign and "--3" keeps one. The return value says whether something was removed, and the
// output is filled in either way.
TEST(Records, InvalidCharactersAreRemoved) {
  struct Case {
    const char* in;
    bool changed;
    const char* out;
  } cases[] = {{"1.25", false, "1.25"}, {"-0.5", false, "-0.5"}, {"1a2", true, "12"}, {"1-2", true, "12"},
               {"--3", true, "-3"}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(QuoDialog::RemoveInvalidChars(c.in, out), c.changed) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// ------------------------------------------------------------------ with the dialog up

TEST(Creation, DefaultActionsByKindAndReservedIndex) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_POPUP, "A|B", CTLACTION_DEFAULT, 10, 400, 100, 20);
    t.CreateCtl(2, CTLCLASS_CHECKBOX, "Check", CTLACTION_DEFAULT, 10, 370, 100, 20);
    t.CreateCtl(3, CTLCLASS_SLIDER, "Slide", CTLACTION_DEFAULT, 120, 340, 200, 15);
    t.CreateCtl(4, CTLCLASS_GROUPBOX, "Group", CTLACTION_DEFAULT, 10, 200, 200, 100);
    t.CreateCtl(5, CTLCLASS_MENUBAR, nullptr, CTLACTION_DEFAULT, 0, 0, 10, 10);
    t.CreateCtl(6, CTLCLASS_HELPBUTTON, nullptr, CTLACTION_REFETCH, 10, 10, 20, 20);
  };
  // The capture copies the first builder before the assignment replaces it. Calling d.build by
  // reference instead would make the new builder call itself without end.
  d.build = [b = d.build](TestDialog& t) {
    b(t);
    // Reserved controls get Cancel and OK whatever their kind would default to.
    t.CreateCtl(t.CTLINDEX_CANCEL, CTLCLASS_GROUPBOX, "Cancel", CTLACTION_DEFAULT, 610, 12, 80, 24);
  };
  runDialog(d, [](TestDialog& t) {
    // Control 4 shows that a group box defaults to action 1, yet 254, also a group box, gets 2 for
    // Cancel. Control 6 was given an action explicitly and keeps it (8). Control 5 has no widget,
    // but its record still receives a default.
    struct Case {
      int n, action;
    } cases[] = {{255, 3}, {254, 2}, {1, 1}, {2, 4}, {3, 4}, {4, 1}, {5, 1}, {6, 8}};
    for (const Case& c : cases) EXPECT_EQ(t.ctl[c.n].action, c.action) << c.n;
    EXPECT_EQ(t.ctl[5].view, nullptr);  // a kind of the extended builds has no widget here
  });
}

// A slider brings two helpers: buddy 0 is the edit field and buddy 1 the label. Both are placed
// from the slider's own rectangle.
TEST(Creation, SliderBuddiesAreLaidOutBesideTheSlider) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 100, 50, 200, 15);
    t.CreateCtl(2, CTLCLASS_SLIDER, nullptr, CTLACTION_DEFAULT, 100, 100, 200, 15);
    t.CreateCtl(3, CTLCLASS_SLIDER, "", CTLACTION_DEFAULT, 100, 150, 200, 15);
  };
  runDialog(d, [](TestDialog& t) {
    const ak::Rect edit = t.ctl[1].buddy[0]->frame();
    // The edit field starts 2 points past the slider's right end, 100 + 200 + 2 = 302, and 2
    // points below its origin, 50 - 2 = 48.
    EXPECT_EQ(edit, (ak::Rect{302, 48, 50, 20}));
    // The label starts at (-3, 50, 100, 20) and then fits its title, keeping its right edge.
    const ak::Rect label = t.ctl[1].buddy[1]->frame();
    EXPECT_DOUBLE_EQ(label.x + label.w, 97);
    EXPECT_EQ(label.y, 50);
    EXPECT_EQ(label.h, 20);
    EXPECT_LT(label.w, 100);
    // A null title means no label at all, while an empty one still creates a label that can be
    // given text later.
    EXPECT_EQ(t.ctl[2].buddy[1], nullptr);
    EXPECT_NE(t.ctl[3].buddy[1], nullptr);
    // The scroller's frame is one point lower than asked.
    EXPECT_EQ(t.ctl[1].view->frame().h, 14);
  });
}

// Side 0 is left, 1 above and 2 right, each 2 points from the anchor. For an anchor at (300, 100)
// of 80 by 20 that puts a left text's right edge at 298, the text above at y 122 and a right text
// at x 382.
TEST(Creation, StaticTextBesideItsAnchor) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Anchor", CTLACTION_DEFAULT, 300, 100, 80, 20);
    t.CreateCtlStaticText(2, 1, 0, 20, "Left of the anchor");
    t.CreateCtlStaticText(3, 1, 1, 20, "Above");
    t.CreateCtlStaticText(4, 1, 2, 20, "Right");
    t.CreateCtlStaticText(5, 1, 0, 20, "X");
  };
  runDialog(d, [](TestDialog& t) {
    // A long and a short text end at the same place, which shows that left texts are fitted first
    // and then aligned by their right edge.
    for (int n : {2, 5}) EXPECT_EQ(t.ctl[n].x + t.ctl[n].width, 298) << n;
    EXPECT_EQ(t.ctl[3].x, 300);
    EXPECT_EQ(t.ctl[3].y, 122);
    EXPECT_EQ(t.ctl[4].x, 382);
    // Text on the right is not shrunk to fit but keeps a width of 200.
    EXPECT_EQ(t.ctl[4].width, 200);
  });
}

TEST(Creation, TextsItemsAndPages) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "&Reset", CTLACTION_DEFAULT, 10, 400, 80, 20);
    t.CreateCtl(2, CTLCLASS_POPUP, "A|--|B", CTLACTION_DEFAULT, 10, 370, 100, 20);
    // A newline separates items just as a bar does, so this string gives "-", "x", "y" and "z".
    t.CreateCtl(3, CTLCLASS_POPUP, "-|x\ny||z", CTLACTION_DEFAULT, 10, 340, 100, 20);
    t.CreateCtl(4, CTLCLASS_TAB, "One|Two|Three|Four", CTLACTION_DEFAULT, 200, 200, 300, 200, 4);
    // A tab view without pages is allowed, and its page count stays 0 even though an empty title
    // is given.
    t.CreateCtl(5, CTLCLASS_TAB, "", CTLACTION_DEFAULT, 200, 10, 100, 100, 0);
    t.CreateCtl(6, CTLCLASS_SEGMENTED, "L|M|R", CTLACTION_DEFAULT, 10, 300, 150, 20, 3);
    t.CreateCtl(7, CTLCLASS_GROUPBOX, "Group", CTLACTION_DEFAULT, 520, 300, 150, 80);
    t.CreateCtl(8, CTLCLASS_BOX, "Box", CTLACTION_DEFAULT, 520, 200, 150, 80);
  };
  runDialog(d, [](TestDialog& t) {
    // A group box takes a new title; a box keeps the one it was made with and only stores the text.
    t.setCtlText(7, "Gruppe");
    t.setCtlText(8, "Kasten");
    EXPECT_EQ(dynamic_cast<ak::Box*>(t.ctl[7].view)->title(), "Gruppe");
    EXPECT_EQ(dynamic_cast<ak::Box*>(t.ctl[8].view)->title(), "Box");
    EXPECT_STREQ(t.getCtlText(8), "Kasten");
    EXPECT_STREQ(t.getCtlText(1), "Reset");
    EXPECT_EQ(dynamic_cast<ak::Button*>(t.ctl[1].view)->title(), "Reset");
    auto* p = dynamic_cast<ak::PopUp*>(t.ctl[2].view);
    ASSERT_EQ(p->itemCount(), 3);
    EXPECT_EQ(p->itemTitle(0), "A");
    EXPECT_TRUE(p->isSeparator(1));
    EXPECT_EQ(p->itemTitle(2), "B");
    EXPECT_EQ(t.getCtlRange(2, 0), 0);
    // A separator takes up a position like any item, so three entries give the range 0 to 2 and B
    // is at 2.
    EXPECT_EQ(t.getCtlRange(2, 1), 2);
    EXPECT_EQ(t.getCtlItemCount(3), 4);  // "-" is an ordinary item, empty items are skipped
    char item[4];
    t.getCtlItemText(3, 0, item, sizeof item);
    EXPECT_STREQ(item, "-");
    auto* tab = dynamic_cast<ak::TabView*>(t.ctl[4].view);
    ASSERT_EQ(tab->pageCount(), 4);
    // Page identifiers are the zero-based positions written as text, so the last of four pages is
    // "3" and the range also ends at 3.
    EXPECT_EQ(tab->pageIdentifier(3), "3");
    EXPECT_EQ(tab->pageLabel(2), "Three");
    EXPECT_EQ(t.getCtlRange(4, 1), 3);
    EXPECT_EQ(dynamic_cast<ak::TabView*>(t.ctl[5].view)->pageCount(), 0);
    EXPECT_EQ(dynamic_cast<ak::Segmented*>(t.ctl[6].view)->label(2), "R");
  });
}

// The state is two bits: 1 shows the control and 2 enables it, so 3 is the normal state. With 2
// alone the control is hidden, because enabling does not show it.
TEST(Creation, StateIsAppliedToTheWidget) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_CHECKBOX, "Shown, disabled", CTLACTION_DEFAULT, 10, 400, 150, 20, 0, 0, 0, 1);
    t.CreateCtl(2, CTLCLASS_CHECKBOX, "Hidden", CTLACTION_DEFAULT, 10, 370, 150, 20, 0, 0, 0, 0);
    t.CreateCtl(3, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 120, 300, 150, 15, 0, 0, 0, 2);
  };
  runDialog(d, [](TestDialog& t) {
    EXPECT_FALSE(t.ctl[1].view->isHidden());
    EXPECT_FALSE(t.ctl[1].view->isEnabled());
    EXPECT_TRUE(t.ctl[2].view->isHidden());
    // The edit field and the label are separate widgets, so hiding a slider has to hide all three.
    for (ak::View* v : {t.ctl[3].view, t.ctl[3].buddy[0], t.ctl[3].buddy[1]}) EXPECT_TRUE(v->isHidden());
    // enableCtl returns the state before the call. That is why the same state gives 1, the change
    // to 3 also gives 1, and the later change to 0 gives 3.
    EXPECT_EQ(t.enableCtl(1, 1), 1);  // unchanged
    EXPECT_EQ(t.enableCtl(1, 3), 1);
    EXPECT_TRUE(t.ctl[1].view->isEnabled());
    // An enabled control is reported as -1 and not as 1, so callers should test for nonzero.
    EXPECT_EQ(t.ctlEnabled(1), -1);
    EXPECT_EQ(t.enableCtl(1, 0), 3);
    EXPECT_TRUE(t.ctl[1].view->isHidden());
  });
}

TEST(Values, RangesPerKind) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 120, 400, 150, 15);
    t.CreateCtl(2, CTLCLASS_PUSHBUTTON, "P", CTLACTION_DEFAULT, 10, 370, 60, 20);
    t.CreateCtl(3, CTLCLASS_CHECKBOX, "C", CTLACTION_DEFAULT, 10, 340, 60, 20);
    t.CreateCtl(4, CTLCLASS_POPUP, "A|B", CTLACTION_DEFAULT, 10, 310, 60, 20);
  };
  runDialog(d, [](TestDialog& t) {
    struct Case {
      int n, a, b, lo, hi;
    } cases[] = {{1, 100, 0, 0, 100}, {2, 0, 5, 0, 1}, {3, -4, 9, 0, 2}, {4, -5, 70000, -1, 65535}};
    // Slider ends given in reverse are swapped. A push button is held to 0..1 and a check box to
    // 0..2 whatever is asked. A pop-up may start at -1, for no item selected, and ends at 65535 at
    // most.
    for (const Case& c : cases) {
      t.setCtlRange(c.n, c.a, c.b);
      EXPECT_EQ(t.getCtlRange(c.n, 0), c.lo) << c.n;
      EXPECT_EQ(t.getCtlRange(c.n, 1), c.hi) << c.n;
    }
    t.setCtlVal(1, 40);
    // With the dialog up a value is clamped to the range, unlike one set on a bare record. The
    // return value is the one before, 40, so the clamped result has to be read from the record.
    EXPECT_EQ(t.setCtlVal(1, 150), 40);
    EXPECT_EQ(t.ctl[1].val, 100);
  });
}

TEST(Values, SliderEditTextByDivisor) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 120, 400, 150, 15); };
  runDialog(d, [](TestDialog& t) {
    // The range is widened first so that none of the values below is clamped, the negative one
    // included.
    t.setCtlRange(1, -1000, 1000);
    struct Case {
      int divisor, v;
      const char* shown;
    } cases[] = {{1, 7, "7"}, {10, 25, "2.5"}, {100, 250, "2.50"}, {1000, 1, "0.001"}, {10, -5, "-0.5"}};
    // The divisor sets the number of decimals as well as the scale: 10 gives one, 100 two and 1000
    // three, with trailing zeros kept, as in 2.50. The row with -5 checks that the sign survives
    // when the whole part is 0.
    for (const Case& c : cases) {
      t.setCtlDivisor(1, c.divisor);
      t.setCtlVal(1, c.v);
      EXPECT_EQ(t.edit(1)->string(), c.shown) << c.divisor << " " << c.v;
    }
    // Divisors outside 1 to 1000 are refused with 0, which is a different answer from the -1 for a
    // bad control index.
    EXPECT_EQ(t.setCtlDivisor(1, 0), 0);
    EXPECT_EQ(t.setCtlDivisor(1, 1001), 0);
  });
}

TEST(Values, GammaMapsTheKnobAndEmptyRangesStayFinite) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 120, 400, 150, 15);
    t.CreateCtl(2, CTLCLASS_SLIDER, "T", CTLACTION_DEFAULT, 120, 370, 150, 15);
  };
  runDialog(d, [](TestDialog& t) {
    // A gamma of 200 acts as the exponent 2. On 0..100 the value 50 becomes 100 * 0.5 * 0.5 = 25,
    // and the inverse takes 25 back to 50.
    t.setCtlGamma(1, 200);
    struct Case {
      int lo, hi, v;
      bool inverse;
      int out;
    } cases[] = {{0, 100, 50, false, 25}, {0, 100, 25, true, 50}, {-100, 100, -50, false, -25},
                 {-100, 100, 50, false, 25}, {5, 5, 5, false, 5}, {0, 0, 0, true, 0}};
    // On a range from -100 to 100 the curve is applied to the distance from zero and the sign is
    // put back, so -50 gives -25. On an empty range the value comes back unchanged, since scaling
    // it would divide by zero.
    for (const Case& c : cases) {
      t.setCtlRange(1, c.lo, c.hi);
      EXPECT_EQ(t.CalcGamma(1, c.v, c.inverse), c.out) << c.lo << ".." << c.hi << " " << c.v;
    }
    // A knob on an empty range sits at the start instead of at NaN.
    t.setCtlRange(2, 7, 7);
    t.setCtlVal(2, 7);
    EXPECT_EQ(t.scroller(2)->floatValue(), 0.0);
    t.setCtlRange(1, 0, 100);
    // The stored value stays 25 and only the knob moves: the square root of 0.25 puts it at half
    // way.
    t.setCtlVal(1, 25);
    EXPECT_NEAR(t.scroller(1)->floatValue(), 0.5, 1e-9);  // the knob shows the inverse mapping
  });
}

TEST(Values, PositionsAndSteps) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 120, 400, 150, 15); };
  runDialog(d, [](TestDialog& t) {
    const ak::Rect edit = t.ctl[1].buddy[0]->frame();
    // An argument of -1 leaves that part as it is, so only the width changes here. getCtlPos
    // numbers the parts x, y, width and height from 0.
    t.setCtlPos(1, -1, -1, 120, -1);
    EXPECT_EQ(t.getCtlPos(1, 0), 120);
    EXPECT_EQ(t.getCtlPos(1, 2), 120);
    EXPECT_EQ(t.getCtlPos(1, 3), 14);  // the scroller's own frame, refreshed after the first resize
    t.setCtlPos(1, 130, 390, -1, -1);  // buddies move with the slider
    // The slider moved from (120, 400) to (130, 390), and the edit field must move by the same
    // amount. Only differences are compared, so the test doesn't depend on the field's exact
    // place.
    EXPECT_EQ(t.ctl[1].buddy[0]->frame().x, edit.x + 10);
    EXPECT_EQ(t.ctl[1].buddy[0]->frame().y, edit.y - 10);
    t.setCtlRange(1, 100, 0);
    EXPECT_EQ(t.setCtlLineSize(1, -3), 1);
    // The sign of a step size is dropped, so -3 is stored as 3.
    EXPECT_EQ(t.ctl[1].lineSize, 3);
  });
}

TEST(Tabs, PagesGroupsAndContainers) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(7, CTLCLASS_TAB, "A|B|C|D", CTLACTION_DEFAULT, 20, 100, 400, 300, 4);
    t.CreateCtl(8, CTLCLASS_GROUPBOX, "G", CTLACTION_DEFAULT, 10, 10, 200, 150);
    t.CreateCtl(9, CTLCLASS_CHECKBOX, "In group", CTLACTION_DEFAULT, 10, 10, 100, 20);
    t.CreateCtl(10, CTLCLASS_CHECKBOX, "Lost", CTLACTION_DEFAULT, 10, 40, 100, 20);
    // The group goes on page 2, while the check box is first recorded as belonging to page 1 and
    // then put in the group. This sets its record and its actual place against each other on
    // purpose: tabPage stays 1, but visibility follows the group.
    t.AddToTab(8, 7, 2);
    t.AddToDefTab(9, 7, 1);
    t.AddToGroup(8, 9);
    t.AddToTab(10, 11, 0);  // control 11 is no tab view
  };
  runDialog(d, [](TestDialog& t) {
    EXPECT_EQ(t.ctl[9].tabControl, 7);
    EXPECT_EQ(t.ctl[9].tabPage, 1);  // its own page, not the group's
    EXPECT_EQ(t.getCtlDefTab(9, 0), 7);
    // The search goes up one level at a time: the check box is inside group 8, and the group
    // inside tab 7.
    EXPECT_EQ(t.FindSuperViewCtrl(9), 8);
    EXPECT_EQ(t.FindSuperViewCtrl(8), 7);
    // A control sent to something that is not a tab view loses its parent, so it can't be seen,
    // yet its widget still exists.
    EXPECT_EQ(t.ctl[10].view->superview(), nullptr);
    EXPECT_TRUE(t.ctl[10].view->isHiddenOrHasHiddenAncestor());
    // Kept coordinates, now inside the group inside page 2.
    EXPECT_EQ(t.ctl[9].view->frame().x, 10);
    ak::View* views[4] = {};
    // The last argument limits how many entries are written, so the third one keeps the null it
    // was given above. The second call then fills all four.
    t.getTabViews(7, views, 2);
    EXPECT_NE(views[1], nullptr);
    EXPECT_EQ(views[2], nullptr);
    t.getTabViews(7, views, 4);
    EXPECT_EQ(views[2], t.ctl[8].view->superview());
    // The tab's value selects the page, so the check box shows with page 2 although its own record
    // says page 1.
    t.setCtlVal(7, 2);
    EXPECT_FALSE(t.ctl[9].view->isHiddenOrHasHiddenAncestor());
    t.setCtlVal(7, 0);
    EXPECT_TRUE(t.ctl[9].view->isHiddenOrHasHiddenAncestor());
    // The pointer is taken before renameTabs removes the pages, because afterwards the tab view
    // can no longer supply it.
    ak::View* page2 = views[2];
    EXPECT_EQ(t.renameTabs(7, "", 0), 1);
    EXPECT_EQ(dynamic_cast<ak::TabView*>(t.ctl[7].view)->pageCount(), 0);
    EXPECT_EQ(page2->superview(), t.contentView);  // old pages stay, hidden, with their controls
    EXPECT_TRUE(page2->isHidden());
    EXPECT_EQ(t.renameTabs(7, "X|Y", 2), 1);
    // Puts the old page, with the group and check box still in it, behind the second new tab.
    // Selecting that tab makes them visible again, so a page's contents can outlive a renaming.
    t.setTabViewItemView(7, 1, page2);
    t.setCtlVal(7, 1);
    EXPECT_FALSE(t.ctl[9].view->isHiddenOrHasHiddenAncestor());
  });
}

}  // namespace

namespace {

TEST(Creation, CreatingAgainReplacesTheWidgets) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "Old", CTLACTION_DEFAULT, 120, 400, 150, 15);
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "New", CTLACTION_DEFAULT, 120, 400, 80, 20);
  };
  runDialog(d, [](TestDialog& t) {
    int shown = 0;
    // Counts the widgets with tag 1 that are not hidden, so the test holds whether the old ones
    // are removed or only hidden. Adding the condition counts 1 for each match.
    for (ak::View* v : t.contentView->subviews()) shown += v->tag == 1 && !v->isHidden();
    EXPECT_EQ(shown, 1);
    // A push button has no edit field, so the one that belonged to the old slider must not remain
    // in the record.
    EXPECT_EQ(t.ctl[1].buddy[0], nullptr);
    EXPECT_NE(dynamic_cast<ak::Button*>(t.ctl[1].view), nullptr);
  });
}

TEST(Lifecycle, NoDisplayIsAFailureNotACancel) {
  // Only variables that were set are saved, and their values are copied because unsetenv may
  // invalidate the pointers from getenv.
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (const char* s = std::getenv(v)) saved.emplace_back(v, s);
    unsetenv(v);
  }
  TestDialog d;
  // Called directly, as this is a dialog that must not come up. Failure is -1, so that a caller
  // can tell it from 0, the result of a cancel, and no event is sent to the dialog.
  EXPECT_EQ(d.DoUI(), -1);
  EXPECT_TRUE(d.events.empty());
  // Puts back the saved variables for later tests in the same process. One that was unset at the
  // start stays unset.
  for (const auto& [k, v] : saved) setenv(k, v.c_str(), 1);
}

}  // namespace
