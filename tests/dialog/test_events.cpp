// The dialog's lifecycle and the way user input becomes events, values and keys.
#include "DialogKit.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

using ak::synth::click;

// The kit logs EV_RESIZE and EV_DIALOGINIT as "ev" plus their number, so the list fixes both their
// values, 23 and 41, and their place after the first refetch. The close box arrives as a click on
// 254, the Cancel button, and gives Cancel's result.
TEST(Lifecycle, OpeningSequenceAndCloseBox) {
  TestDialog d;
  const int result = runDialog(d, [](TestDialog& t) { ak::synth::closeBox(t.window.get()); });
  EXPECT_EQ(result, 0);
  const std::vector<std::string> opening{"OnWindowStart", "refetch", "ev23", "ev41"};
  EXPECT_EQ(d.order, opening);
  EXPECT_EQ(d.events.front(), (Ev{0, EV_RESIZE, 0}));
  EXPECT_EQ(d.events[1], (Ev{0, EV_DIALOGINIT, 0}));
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{254, EV_CLICK, 0}}));
  // Torn down: no widgets, no texts, values kept.
  EXPECT_EQ(d.ctl[255].view, nullptr);
  EXPECT_EQ(d.ctl[255].text, nullptr);
  EXPECT_EQ(d.getDialogWidth(), 0);
  EXPECT_FALSE(d.ctx.dialogUp);
}

TEST(Lifecycle, OkAndCancelButtonsEndTheRun) {
  struct Case {
    int button, result;
  } cases[] = {{255, 1}, {254, 0}};
  for (const Case& c : cases) {
    TestDialog d;
    // The click ends the modal run itself, so the kit finds the window no longer running and skips
    // its own stop with kStillOpen. That is why 1 and 0 can be told from a button that did
    // nothing.
    const int result = runDialog(d, [&](TestDialog& t) { click(t.ctl[c.button].view); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{c.button, EV_CLICK, 0}}));
  }
}

// OK is the default button: Return and Enter press it as a click would, Escape cancels; in an
// edit field Return ends the editing and leaves the dialog open.
TEST(Lifecycle, ReturnEnterAndEscapeFromRealKeyEvents) {
  // The result kStillOpen means that the key did not end the run and the kit had to stop it after
  // the body. The events are those expected at OK and Cancel alone.
  struct Case {
    const char* name;
    char32_t key;
    bool inField;
    int result;
    std::vector<Ev> events;
  } cases[] = {{"Return", '\r', false, 1, {{255, EV_CLICK, 0}}},
               {"Enter", ak::KeyEnter, false, 1, {{255, EV_CLICK, 0}}},
               {"Escape", ak::KeyEscape, false, 0, {{254, EV_CLICK, 0}}},
               {"Return in a field", '\r', true, kStillOpen, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog d;
    d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400, 300, 15); };
    const int result = runDialog(d, [&](TestDialog& t) {
      if (c.inField) {
        ak::synth::typeText(t.edit(1), "42");
      } else {
        // No view holds the focus here, so the slider's edit field cannot take the Return for
        // itself.
        t.window->makeFirstResponder(nullptr);
      }
      ak::synth::key(t.window.get(), c.key);
      // The kit stops a run that is still open soon after the body returns, so the key gets time
      // to take effect first.
      ak::processEvents(20);
    });
    EXPECT_EQ(result, c.result);
    // Typing into the slider's field also sends value events for control 1. Keeping only numbers
    // from 254 up leaves OK and Cancel to compare.
    std::vector<Ev> buttons;  // what reached OK and Cancel
    for (const Ev& e : d.userEvents())
      if (e.n >= 254) buttons.push_back(e);
    EXPECT_EQ(buttons, c.events);
    if (c.inField) {
      EXPECT_EQ(d.ctl[1].val, 42);
    }
  }
}

// ShowAboutDlg does not return until its window closes, so both the key and the fallback are
// queued before the call and run inside its modal loop.
TEST(Lifecycle, ReturnAndEscapeEndTheAboutWindow) {
  for (char32_t key : {char32_t('\r'), char32_t(ak::KeyEnter), char32_t(ak::KeyEscape)}) {
    struct State {
      bool pressed = false, forced = false, done = false;
    };
    // The state is shared because the three second timer can fire after this pass of the loop has
    // ended, when a local variable would be gone.
    auto st = std::make_shared<State>();
    ak::singleShot(0, [st, key] {
      if (ak::Window* w = ak::modalWindow()) {
        st->pressed = true;
        ak::synth::key(w, key);
      }
    });
    ak::singleShot(3000, [st] {  // ends the window only when the key did not
      // A timer left over from an earlier key must not stop the window of the next one. Each pass
      // has its own state, so done tells the old timer to keep out.
      if (st->done) return;
      if (ak::Window* w = ak::modalWindow()) {
        st->forced = true;
        w->stopModal(0);
      }
    });
    QuoDialog::ShowAboutDlg({"TXAbout", "About", "Line one|Line two"});
    st->done = true;
    EXPECT_TRUE(st->pressed);
    EXPECT_FALSE(st->forced) << int(key);
  }
}

// An empty string makes the kit's ReadDlgDims return false, which gives the 800 by 600 of the
// first case. In the last case the width 99999 comes out as 1600, and the height -5 as 600.
TEST(Lifecycle, GeometryFileSizesTheWindowInsideTheScreen) {
  struct Case {
    const char* file;
    int w, h;
  } cases[] = {{"", 800, 600}, {"h\n1000\n700\n", 1000, 700}, {"h\n99999\n-5\n", 1600, 600}};
  for (const Case& c : cases) {
    TestDialog d;
    d.geometry = c.file;
    int w = 0, h = 0;
    runDialog(d, [&](TestDialog& t) {
      // The size has to be read during the run, because getDialogWidth gives 0 once the dialog is
      // torn down.
      w = t.getDialogWidth();
      h = t.getDialogHeight();
    });
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
  }
}

// The handler runs the OK action while it is still handling the click on control 1. The run ends
// with 1, and the only user event is that first click: the action adds no click on 255.
TEST(Lifecycle, OkFromInsideOnCtlEndsWithOneAndDropsTheSecondClick) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Go", CTLACTION_DEFAULT, 10, 10, 80, 20); };
  d.onCtl = [](TestDialog& t, int n) {
    if (n == 1 && t.ctx.event == EV_CLICK) t.doAction(CTLACTION_OK);
    return 1;
  };
  const int result = runDialog(d, [](TestDialog& t) { click(t.ctl[1].view); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{1, EV_CLICK, 0}}));
}

// Each control starts at 0, so each first click carries 0 as its data. The double click on the
// button gives two events, a plain click with 0 and then EV_DOUBLECLICK with -1.
TEST(Events, ControlClicksCarryThePreviousValue) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_CHECKBOX, "Check", CTLACTION_DEFAULT, 10, 400, 100, 20);
    t.CreateCtl(2, CTLCLASS_POPUP, "A|B|C", CTLACTION_DEFAULT, 10, 370, 100, 20);
    t.CreateCtl(3, CTLCLASS_TAB, "X|Y", CTLACTION_DEFAULT, 200, 200, 300, 200, 2);
    t.CreateCtl(4, CTLCLASS_SEGMENTED, "L|M|R", CTLACTION_DEFAULT, 10, 300, 150, 20, 3);
    t.CreateCtl(5, CTLCLASS_PUSHBUTTON, "Push", CTLACTION_NONE, 10, 250, 80, 20);
  };
  runDialog(d, [](TestDialog& t) {
    click(t.ctl[1].view);
    ak::synth::chooseItem(dynamic_cast<ak::PopUp*>(t.ctl[2].view), 2);
    ak::synth::selectTab(dynamic_cast<ak::TabView*>(t.ctl[3].view), 1);
    ak::synth::selectSegment(dynamic_cast<ak::Segmented*>(t.ctl[4].view), 1);
    click(t.ctl[5].view, 2);
    // A value set from code fires nothing.
    t.setCtlVal(1, 0);
    // The popup was at 2 after the choice above. Its final value of 0 shows that the call took
    // effect although it sent no event.
    t.setCtlVal(2, 0);
    t.setCtlVal(3, 0);
  });
  const std::vector<Ev> want{{1, EV_CLICK, 0}, {2, EV_CLICK, 0}, {3, EV_CLICK, 0},
                             {4, EV_CLICK, 0}, {5, EV_CLICK, 0}, {5, EV_DOUBLECLICK, -1}};
  EXPECT_EQ(d.userEvents(), want);
  EXPECT_EQ(d.ctl[2].val, 0);
}

// The first page step from 250 is held at 255 and reports the old value 250. The second changes
// nothing and sends no event. The line step down then reports 255, so three clicks give two
// events.
TEST(Events, SliderPageClicksStopAtTheEnd) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400, 300, 15);
    t.setCtlVal(1, 250);
  };
  runDialog(d, [](TestDialog& t) {
    ak::synth::clickScroller(t.scroller(1), ak::HitPart::IncrementPage);
    EXPECT_EQ(t.ctl[1].val, 255);
    EXPECT_EQ(t.edit(1)->string(), "255");
    ak::synth::clickScroller(t.scroller(1), ak::HitPart::IncrementPage);
    ak::synth::clickScroller(t.scroller(1), ak::HitPart::DecrementLine);
  });
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{1, EV_VALUE, 250}, {1, EV_VALUE, 255}}));
}

// Property bit 1 turns on rendering during the drag, and Shift reverses whatever the property
// says, so having both gives the same as having neither.
TEST(Events, KnobDragRendersAtTheEndUnlessShiftOrTheProperty) {
  struct Case {
    uint32_t properties;
    unsigned mods;
    bool rendersWhileDragging;
  } cases[] = {{0, 0, false}, {0, ak::ModShift, true}, {1, 0, true}, {1, ak::ModShift, false}};
  for (const Case& c : cases) {
    TestDialog d;
    // Returning 1 keeps the framework from adding a render of its own after each value event,
    // which would spoil the counts below.
    d.onCtl = [](TestDialog&, int) { return 1; };
    d.build = [&](TestDialog& t) { t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400, 300, 15, 0, 0, c.properties); };
    int values = 0, rendersBefore = 0;
    runDialog(d, [&](TestDialog& t) {
      // The opening of the dialog may render too, so the count starts just before the drag.
      rendersBefore = t.renders;
      ak::synth::dragKnob(t.scroller(1), 0.8, c.mods, 4);
      for (const Ev& e : t.events) values += e.event == EV_VALUE;
    });
    SCOPED_TRACE(c.properties);
    SCOPED_TRACE(c.mods);
    EXPECT_GE(values, 4);
    const int renders = d.renders - rendersBefore;
    // Every step renders when it may; otherwise only the release does.
    if (c.rendersWhileDragging)
      EXPECT_GE(renders, 4);
    else
      EXPECT_EQ(renders, 1);
    // The knob is dragged to 0.8 of the range from 0 to 255, which is 204. The tolerance of 3
    // leaves room for rounding to whole pixels.
    EXPECT_NEAR(d.ctl[1].val, 204, 3);
  }
}

// One line step costs one render when OnCtl returns 1. When it returns 0 the framework carries out
// the default action as well, and that makes two.
TEST(Events, OnCtlResultDecidesTheExtraRender) {
  for (int handled : {0, 1}) {
    TestDialog d;
    // Only the value event of control 1 gets the result under test. Every other event counts as
    // handled.
    d.onCtl = [handled](TestDialog& t, int n) { return n == 1 && t.ctx.event == EV_VALUE ? handled : 1; };
    d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400, 300, 15); };
    int renders = 0;
    runDialog(d, [&](TestDialog& t) {
      const int before = t.renders;
      ak::synth::clickScroller(t.scroller(1), ak::HitPart::IncrementLine);
      renders = t.renders - before;
    });
    EXPECT_EQ(renders, handled == 0 ? 2 : 1) << handled;
  }
}

// The divisor turns the typed number into the stored integer: "1.25" with 100 gives 125, and
// "-0.5" with 10 gives -5. The value is limited to the range at once, so "999" stores 255, but the
// text is rewritten only on Return, when "3." becomes "3.0" and "999" becomes "255". A letter
// never gets into the field, so "1a2" reads "12".
TEST(Events, TypedValuesApplyWhileTheFieldKeepsTheText) {
  struct Case {
    int divisor;
    const char* typed;
    int value;
    const char* whileTyping;
    const char* afterReturn;
  } cases[] = {{100, "1.25", 125, "1.25", "1.25"}, {10, "-0.5", -5, "-0.5", "-0.5"},
               {1, "1a2", 12, "12", "12"},       {10, "3.", 30, "3.", "3.0"},
               {1, "999", 255, "999", "255"}};
  for (const Case& c : cases) {
    TestDialog d;
    d.build = [&](TestDialog& t) {
      t.CreateCtl(1, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400, 300, 15);
      t.setCtlRange(1, -255, 255);
      t.setCtlDivisor(1, c.divisor);
      t.setCtlVal(1, 0);
      // Setting the value above may have put a number into the field. Emptying it makes sure that
      // the field holds the typed characters alone.
      t.edit(1)->setString("");
    };
    std::string during, after;
    runDialog(d, [&](TestDialog& t) {
      ak::synth::typeText(t.edit(1), c.typed);
      during = t.edit(1)->string();
      ak::synth::pressReturn(t.window.get());
      after = t.edit(1)->string();
    });
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(d.ctl[1].val, c.value);
    EXPECT_EQ(during, c.whileTyping);
    EXPECT_EQ(after, c.afterReturn);
    EXPECT_TRUE(d.keys.empty());  // typing is not a command
    // This has to be an ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(d.userEvents().empty());
    EXPECT_EQ(d.userEvents().back().event, EV_VALUE);
  }
}

// The value is set to 40 from code, which sends nothing. The first double click goes to the
// default of 100 and reports the old 40. The second finds the value already there and sends
// nothing, so one event is left.
TEST(Events, LabelDoubleClickRestoresTheDefault) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 150, 400, 300, 15);
    t.ctl[1].defVal = 100;
  };
  runDialog(d, [](TestDialog& t) {
    t.setCtlVal(1, 40);
    click(t.ctl[1].buddy[1], 1);  // a single click does nothing
    click(t.ctl[1].buddy[1], 2);
    click(t.ctl[1].buddy[1], 2);  // already at the default
  });
  EXPECT_EQ(d.ctl[1].val, 100);
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{1, EV_VALUE, 40}}));
}

// The same keys are sent twice, first with no control focused and then with the edit field
// focused. Only the first round may reach ProcessKeyPressed.
TEST(Events, KeysAndModifiers) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_EDIT, "", CTLACTION_DEFAULT, 10, 400, 100, 20); };
  const char32_t keys[] = {'=', '-', 'a', 'Q', '5', ' ', ak::KeyUpArrow, ak::KeyDownArrow, ak::KeyLeftArrow,
                           ak::KeyRightArrow, ak::KeyF2, ak::KeyBackspace, ak::KeyForwardDelete};
  std::vector<int> inField;
  int modifierAfterShift = 0;
  runDialog(d, [&](TestDialog& t) {
    // Called without a view, this takes the focus away from the controls, so the keys go to the
    // dialog itself.
    t.setCtlFocus();
    for (char32_t k : keys) ak::synth::key(t.window.get(), k);
    ak::synth::modifierKey(t.window.get(), ak::ModShift, true);
    modifierAfterShift = t.getModifiers();
    ak::synth::modifierKey(t.window.get(), ak::ModShift, false);
    // Taken after Shift is released, so that the second round is counted from its first key on.
    const size_t before = t.keys.size();
    t.window->makeFirstResponder(t.ctl[1].view);
    EXPECT_TRUE(t.checkCtlFocus(1));
    EXPECT_FALSE(t.checkCtlFocus(255));
    for (char32_t k : keys) ak::synth::key(t.window.get(), k);
    inField.assign(t.keys.begin() + long(before), t.keys.end());
  });
  // There is no entry for 'Q': the 65 of 'a' is followed directly by the 53 of '5'. The last two
  // codes, 16 and 20, belong to the press and the release of Shift.
  const std::vector<int> want{1, 2, 65, 53, 32, 38, 40, 37, 39, 113, 8, 46, 16, 20};
  EXPECT_EQ(std::vector<int>(d.keys.begin(), d.keys.begin() + long(want.size())), want);
  EXPECT_EQ(modifierAfterShift, 16);
  EXPECT_TRUE(inField.empty());
}

// Events the filter sends itself are told from the user's: ownSend() holds through nested
// sends and ends with the outermost one.
TEST(Events, OwnSendsAreToldFromTheUsersClicks) {
  struct Seen {
    Ev ev;
    bool own;
    bool operator==(const Seen&) const = default;
  };
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "B", CTLACTION_NONE, 10, 400, 80, 24); };
  std::vector<Seen> seen;
  int innerResult = 0;
  d.onCtl = [&](TestDialog& t, int n) {
    // The event is copied before any nested send, because each send runs this same handler with an
    // event of its own in ctx.
    const Ev ev{n, t.ctx.event, t.ctx.evData};
    // The opening events pass through here too. They are left to the framework and kept out of the
    // record.
    if (ev.event != EV_CLICK && ev.event != EV_USER) return 0;
    seen.push_back({ev, t.ownSend()});
    if (n == 1) {
      EXPECT_EQ(t.send(2, EV_USER, 7), 42);
      // The event number -1 is a marker of the test, not a real event. It records what ownSend()
      // says right after the nested send has returned.
      seen.push_back({{1, -1, 0}, t.ownSend()});
    }
    if (n == 2) {
      innerResult = t.send(3, EV_USER, 8);
      seen.push_back({{2, -1, 0}, t.ownSend()});
      // This is the value that send() hands back to the handler of control 1, so a result travels
      // through the nested call unchanged.
      return 42;
    }
    return n == 3 ? 5 : 1;
  };
  runDialog(d, [](TestDialog& t) { click(t.ctl[1].view); });
  // Read in order: the user's click is not an own send, the sends to 2 and 3 are, and 2 is still
  // inside one after its send to 3 returns. Only when control 1 has its result back does the flag
  // drop to false.
  const std::vector<Seen> want{{{1, EV_CLICK, 0}, false}, {{2, EV_USER, 7}, true}, {{3, EV_USER, 8}, true},
                               {{2, -1, 0}, true},       {{1, -1, 0}, false}};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].ev, want[i].ev) << i;
    EXPECT_EQ(seen[i].own, want[i].own) << i;
  }
  EXPECT_EQ(innerResult, 5);
  EXPECT_FALSE(d.ownSend());
}

// setCtlFocus gives the focus to the control's view it is handed; with none, or a view that
// is not the dialog's, no control keeps it.
TEST(Events, SetCtlFocusHonoursItsView) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_EDIT, "", CTLACTION_DEFAULT, 10, 400, 100, 20);
    t.CreateCtl(2, CTLCLASS_EDIT, "", CTLACTION_DEFAULT, 10, 360, 100, 20);
  };
  runDialog(d, [](TestDialog& t) {
    t.setCtlFocus(t.ctl[2].view);
    EXPECT_TRUE(t.checkCtlFocus(2));
    EXPECT_FALSE(t.checkCtlFocus(1));
    // Editing in 2 ends as the focus moves on, and the focus stays where it went.
    t.setCtlFocus(t.ctl[1].view);
    EXPECT_TRUE(t.checkCtlFocus(1));
    EXPECT_EQ(t.getCtlFocus(), t.ctl[1].view);
    // This view was never added to the dialog's window, so it cannot take the focus, yet control 1
    // still has to lose it.
    ak::View loose;
    t.setCtlFocus(&loose);
    EXPECT_FALSE(t.checkCtlFocus(1));
    EXPECT_EQ(t.getCtlFocus(), nullptr);
    // The focus is given back to a control first, so that the bare call after it has something to
    // clear.
    t.setCtlFocus(t.ctl[2].view);
    t.setCtlFocus();
    EXPECT_EQ(t.getCtlFocus(), nullptr);
  });
}

// The hover-help switch: on, every control reports the mouse passing over it; off, only the
// preview keeps its rectangle.
TEST(Events, HoverHelpTracksEveryControlOrThePreviewAlone) {
  // A trackingTag of 0 means that the control has no tracking rectangle. The switch goes on, off
  // and on again to show that the rectangles taken away come back.
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(t.CTLINDEX_PREVIEW, CTLCLASS_PREVIEW, nullptr, CTLACTION_DEFAULT, 10, 200, 300, 300);
    t.CreateCtl(1, CTLCLASS_TAB, "Info|Other", CTLACTION_DEFAULT, 400, 300, 300, 200, 2);
    t.CreateCtl(2, CTLCLASS_CHECKBOX, "Help", CTLACTION_DEFAULT, 400, 260, 100, 20);
    t.CreateCtl(3, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 350, 100, 200, 15);
    t.infoTabCtl = 1;
    t.helpTextCtl = 2;
    t.setCtlVal(2, 1);
  };
  runDialog(d, [](TestDialog& t) {
    const int preview = t.CTLINDEX_PREVIEW;
    t.trackHoverHelp(true);
    EXPECT_NE(t.ctl[3].trackingTag, 0);
    EXPECT_NE(t.ctl[preview].trackingTag, 0);
    t.trackHoverHelp(false);
    EXPECT_EQ(t.ctl[3].trackingTag, 0);
    EXPECT_EQ(t.ctl[2].trackingTag, 0);
    EXPECT_NE(t.ctl[preview].trackingTag, 0);
    t.trackHoverHelp(true);
    EXPECT_NE(t.ctl[3].trackingTag, 0);
  });
}

// The instant-preview switch marks the sliders among the first controls to render while
// dragged, and keeps their other properties.
TEST(Events, InstantPreviewMarksTheFirstControls) {
  // Control 2 starts with property 4 to show that the switch touches bit 1 alone: 4 becomes 5 when
  // it is turned on and 4 again when it is turned off.
  TestDialog d;
  d.build = [](TestDialog& t) {
    for (int n = 1; n <= 3; ++n)
      t.CreateCtl(n, CTLCLASS_SLIDER, "S", CTLACTION_DEFAULT, 150, 400 - 30 * n, 200, 15, 0, 0, n == 2 ? 4 : 0);
  };
  runDialog(d, [](TestDialog& t) {
    // The count is an upper bound that is not itself included: with 3, controls 1 and 2 are marked
    // and control 3 is not.
    t.setInstantPreview(true, 3);
    EXPECT_EQ(t.ctl[1].properties, 1u);
    EXPECT_EQ(t.ctl[2].properties, 5u);
    EXPECT_EQ(t.ctl[3].properties, 0u);
    // The dialog has 256 controls, so a count far beyond them must stop at the last one.
    t.setInstantPreview(true, 100000);
    EXPECT_EQ(t.ctl[3].properties, 1u);
    // Turning it off with 3 again leaves control 3 as it was, so the mark from the larger count
    // stays.
    t.setInstantPreview(false, 3);
    EXPECT_EQ(t.ctl[1].properties, 0u);
    EXPECT_EQ(t.ctl[2].properties, 4u);
    EXPECT_EQ(t.ctl[3].properties, 1u);
  });
}

TEST(Events, EscapeCancels) {
  TestDialog d;
  const int result = runDialog(d, [](TestDialog& t) {
    ak::synth::key(t.window.get(), ak::KeyEscape);
    ak::processEvents(20);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{254, EV_CLICK, 0}}));
}

// An Escape whose press closed a message box over the dialog is released in the dialog: that
// release is not the dialog's and leaves it open; an Escape of its own still cancels it.
TEST(Events, EscapeReleasedWithoutItsPressLeavesTheDialogOpen) {
  TestDialog d;
  bool openAfterRelease = false;
  const int result = runDialog(d, [&](TestDialog& t) {
    ak::synth::keyRelease(t.window.get(), ak::KeyEscape);
    ak::processEvents(20);
    // Read before the second Escape, because that one ends the run.
    openAfterRelease = t.window->isInModalRun();
    ak::synth::key(t.window.get(), ak::KeyEscape);
    ak::processEvents(20);
  });
  EXPECT_TRUE(openAfterRelease);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(d.userEvents(), (std::vector<Ev>{{254, EV_CLICK, 0}}));
}

// Positions inside a group count from the group's corner: the button at 20, 20 in the group at 20,
// 200 covers 40 to 140 across and 220 to 244 up in the window, so the point 70, 232 hits it. The
// hidden button is passed over and its click goes to the group around it. A click on empty ground
// sends nothing.
TEST(Events, ContextMenuGoesToTheVisibleControlUnderTheMouse) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_GROUPBOX, "Group", CTLACTION_DEFAULT, 20, 200, 300, 200);
    t.CreateCtl(2, CTLCLASS_PUSHBUTTON, "Inside", CTLACTION_DEFAULT, 20, 20, 100, 24);
    t.CreateCtl(3, CTLCLASS_PUSHBUTTON, "Hidden", CTLACTION_DEFAULT, 150, 20, 100, 24, 0, 0, 0, 0);
    t.AddToGroup(1, 2);
    t.AddToGroup(1, 3);
  };
  runDialog(d, [](TestDialog& t) {
    ak::synth::rightClickAt(t.window.get(), {70, 232});   // on the button inside the group
    ak::synth::rightClickAt(t.window.get(), {200, 232});  // on the hidden button
    ak::synth::rightClickAt(t.window.get(), {200, 350});  // on the group's empty part
    ak::synth::rightClickAt(t.window.get(), {500, 500});  // on nothing
  });
  EXPECT_EQ(d.userEvents(),
            (std::vector<Ev>{{2, EV_CONTEXTMENU, 0}, {1, EV_CONTEXTMENU, 0}, {1, EV_CONTEXTMENU, 0}}));
}

TEST(Events, TrackingRectanglesGiveEnterAndLeave) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_TAB, "Info|Other", CTLACTION_DEFAULT, 400, 300, 300, 200, 2);
    t.CreateCtl(2, CTLCLASS_CHECKBOX, "Help", CTLACTION_DEFAULT, 400, 260, 100, 20);
    t.CreateCtl(3, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 150, 100, 200, 15);
    t.infoTabCtl = 1;
    t.helpTextCtl = 2;
    t.setCtlVal(2, 1);
  };
  runDialog(d, [](TestDialog& t) {
    t.UpdateTrackingAreas();
    // The slider's rectangle runs from its label to its edit field.
    const ak::Rect r = t.ctl[3].trackingRect;
    EXPECT_EQ(r.x, t.ctl[3].buddy[1]->frame().x);
    // The slider ends at 350. After a gap of 2 comes the edit field, 50 wide, so the rectangle
    // ends at 402.
    EXPECT_EQ(r.x + r.w, 150 + 200 + 2 + 50);
    // Going from the label to the field stays inside the one rectangle, so the three moves give a
    // single enter and, at the last one, a single leave.
    ak::synth::moveMouse(t.window.get(), {100, 105});  // over the label
    ak::synth::moveMouse(t.window.get(), {380, 105});  // over the edit field
    ak::synth::moveMouse(t.window.get(), {380, 10});
  });
  std::vector<Ev> tracking;
  for (const Ev& e : d.events)
    if (e.n == 3) tracking.push_back(e);
  EXPECT_EQ(tracking, (std::vector<Ev>{{3, EV_MOUSEENTER, -1}, {3, EV_MOUSELEAVE, 0}}));
}

}  // namespace

namespace {

// For a tab control the enter event carries the index of the tab under the mouse. The check
// accepts 0 to 2, since which of the three lies under the point depends on the width of the
// labels.
TEST(Events, HoveringATabAndTheModifiersOfTheEvent) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_TAB, "First|Second|Third", CTLACTION_NONE, 100, 100, 400, 300, 3);
    t.CreateCtl(2, CTLCLASS_PUSHBUTTON, "Shift?", CTLACTION_NONE, 600, 100, 80, 24);
  };
  uint32_t modsAtClick = 0;
  d.onCtl = [&](TestDialog& t, int n) {
    // The modifiers are read while the click is being handled, as they belong to the current
    // event. After the run there would be no such event to ask about.
    if (n == 2 && t.ctx.event == EV_CLICK) modsAtClick = QuoCurrentModifiers();
    return 1;
  };
  runDialog(d, [](TestDialog& t) {
    auto* tab = dynamic_cast<ak::TabView*>(t.ctl[1].view);
    // Over the middle of the tab bar, at the top of the tab view.
    const ak::Point p = tab->convertTo({200, tab->frame().h - 8}, nullptr);
    ak::synth::moveMouse(t.window.get(), p);
    ak::synth::click(t.ctl[2].view, 1, ak::ModShift);
  });
  bool hovered = false;
  for (const Ev& e : d.events) hovered |= e.n == 1 && e.event == EV_MOUSEENTER && e.data >= 0 && e.data <= 2;
  EXPECT_TRUE(hovered);
  EXPECT_EQ(modsAtClick, kQuoShiftFlag);
}

TEST(Lifecycle, CursorsKeepTheirTableOrder) {
  TestDialog d;
  std::vector<bool> images;
  // The cursors are looked at during the run, because the list is emptied when the dialog closes.
  // The kit's GetDraggingCursorIndex returns 0, which makes the first entry the dragging cursor.
  runDialog(d, [&](TestDialog& t) {
    for (const auto& c : t.cursors) images.push_back(c->hasImage());
    EXPECT_EQ(t.draggingCursor, t.cursors[0].get());
  });
  // No cursor files in this bundle: six entries without image, in table order.
  EXPECT_EQ(images, std::vector<bool>(6, false));
  EXPECT_TRUE(d.cursors.empty());
}

}  // namespace

namespace {

// The window grows from 800 by 600 to 1000 by 700, so 200 is added across and 100 up. The group
// takes both and becomes 500 by 300. The checkbox inside it moves up by the group's 100, from 150
// to 250. The third control splits the 200 between its margins and moves by 100, and OK moves by
// the full 200.
TEST(Lifecycle, ResizingAppliesAutoresizingAndRefetchesWhenItEnds) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_GROUPBOX, "Grows", CTLACTION_DEFAULT, 20, 100, 300, 200, 0, ak::WidthSizable | ak::HeightSizable);
    t.CreateCtl(2, CTLCLASS_CHECKBOX, "Stays at the top", CTLACTION_DEFAULT, 10, 150, 150, 20, 0, ak::MinYMargin);
    t.CreateCtl(3, CTLCLASS_PUSHBUTTON, "Both margins", CTLACTION_DEFAULT, 400, 300, 100, 24, 0,
                ak::MinXMargin | ak::MaxXMargin);
    t.AddToGroup(1, 2);
    t.setCtlAutoresizingMask(t.CTLINDEX_OK, ak::MinXMargin);
  };
  int refetchesBefore = 0, refetchesAfter = 0;
  bool floating = false;
  runDialog(d, [&](TestDialog& t) {
    floating = t.window->isFloating();
    refetchesBefore = t.refetches;
    t.window->setContentSize({1000, 700});
    t.window->setContentSize({1000, 700});
    // The refetch comes some time after the last resize, so the loop runs on for a while before
    // the count is read.
    ak::processEvents(250);
    refetchesAfter = t.refetches;
  });
  EXPECT_TRUE(floating);
  EXPECT_EQ(refetchesAfter - refetchesBefore, 1);  // one burst, one refetch
  // A width of -1 means that the size of that control is not compared.
  struct Case {
    int n, x, y, w, h;
  } cases[] = {{1, 20, 100, 500, 300}, {2, 10, 250, -1, -1}, {3, 500, 300, 100, 24}, {255, 900, 12, 80, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(d.ctl[c.n].x, c.x);
    EXPECT_EQ(d.ctl[c.n].y, c.y);
    if (c.w >= 0) {
      EXPECT_EQ(d.ctl[c.n].width, c.w);
      EXPECT_EQ(d.ctl[c.n].height, c.h);
    }
  }
}

// The box runs from 100 to 300. Styles 0, 1 and 2 shrink it to the text while keeping the left
// edge at 100, the centre at 200 or the right edge at 300. Style 4 keeps the full width of 200.
TEST(Creation, StaticTextsFitAndKeepTheirEdge) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    for (int s = 0; s < 4; ++s) {
      const uint32_t style[] = {0, 1, 2, 4};
      t.CreateCtl(1 + s, CTLCLASS_STATICTEXT, "abc", CTLACTION_DEFAULT, 100, 100 + 40 * s, 200, 20, style[s]);
    }
  };
  runDialog(d, [](TestDialog& t) {
    const CTL &left = t.ctl[1], &centre = t.ctl[2], &right = t.ctl[3], &fixed = t.ctl[4];
    EXPECT_LT(left.width, 200);
    EXPECT_EQ(left.x, 100);
    EXPECT_NEAR(centre.x + centre.width / 2.0, 200, 1);
    EXPECT_NEAR(right.x + right.width, 300, 1);
    EXPECT_EQ(fixed.x, 100);
    EXPECT_EQ(fixed.width, 200);
    EXPECT_NEAR(left.y + left.height / 2.0, 110, 1);  // vertical centre kept
  });
}

// A deliverable's own cursors carry their hot spots; names alone take the framework's.
TEST(Lifecycle, CursorHotSpotsFromTheConfiguration) {
  // The using line for cursorTable makes it callable from the test, and the other one takes over
  // the constructor with a configuration.
  struct Dialog : TestDialog {
    using TestDialog::TestDialog;
    using TestDialog::cursorTable;
  };
  static const MyCursorInfo kOwn[] = {{"Hand.tif", 3, 4}, {"Brush.tif", 11, 12}};
  static const char* const kNames[] = {"Hand.tif", "Brush.tif"};
  QuoConfig own = testConfig(), named = testConfig();
  own.cursorSpots = kOwn;
  named.cursorNames = kNames;
  own.cursorCount = named.cursorCount = 2;
  struct Spot {
    std::string name;
    double x, y;
    bool operator==(const Spot&) const = default;
  };
  auto spots = [](const std::vector<MyCursorInfo>& t) {
    std::vector<Spot> out;
    // The table ends with an entry whose name is null. It gets a visible name here, because a
    // std::string must not be built from a null pointer.
    for (const MyCursorInfo& c : t) out.push_back({c.name ? c.name : "<end>", c.hotX, c.hotY});
    return out;
  };
  EXPECT_EQ(spots(Dialog(own).cursorTable()), (std::vector<Spot>{{"Hand.tif", 3, 4}, {"Brush.tif", 11, 12}, {"<end>", 0, 0}}));
  // The framework knows the hand's hot spot, not the brush's.
  EXPECT_EQ(spots(Dialog(named).cursorTable()), (std::vector<Spot>{{"Hand.tif", 8, 7}, {"Brush.tif", 0, 0}, {"<end>", 0, 0}}));
}

TEST(Lifecycle, CursorImagesAndHotSpots) {
  // A picture under the cursor's file name; its format is found from its content.
  const fs::path cursors = TestDialog::resources() / "cursors";
  // The folder belongs to this test alone, so the picture cannot turn up in the test that expects
  // six empty cursors. It has to be there before the dialog runs.
  fs::create_directories(cursors);
  // This is a binary PPM of 16 by 16 pixels with three bytes each, 768 in all, despite the name
  // ending in .tif. The stream is a temporary, so the file is closed at the end of the statement.
  std::ofstream(cursors / "Hand.tif", std::ios::binary) << "P6\n16 16\n255\n" << std::string(16 * 16 * 3, '\x80');
  TestDialog d;
  std::vector<bool> images;
  runDialog(d, [&](TestDialog& t) {
    for (const auto& c : t.cursors) images.push_back(c->hasImage());
  });
  EXPECT_EQ(images, (std::vector<bool>{true, false, false, false, false, false}));
}

}  // namespace
