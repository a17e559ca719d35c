/*
 * Builds a filter with a dialog full of controls and lets a test drive it from inside. The
 * constructor hands the new filter to g_configure, where a test can install its script and its
 * onCtl handler. CreateCtls makes the controls and OnWindowStart then gives some of them values,
 * so it has to come second. From there OnCtl logs each event it receives with the mouse point,
 * starts the script once the dialog opens and passes later events to onCtl. Tests read the log
 * through userEvents and pointOf.
 */
#include "ExtFilter.h"

#include "AkSynth.h"

#include <cstdio>

// The fixture sets this before a run and clears it in TearDown, since the stored lambdas may refer
// to locals of a finished test.
std::function<void(ExtFilter&)> g_configure;

QuoConfig extendedConfig() {
  QuoConfig c{"Extended", "com.example.Extended", 400, true, "AM", nullptr, 0, nullptr};
  c.scriptCtls = 310;
  c.scriptTexts = true;
  c.registerCtlKinds = RegisterExtendedCtlKinds;
  return c;
}

namespace {
const QuoConfig kConfig = extendedConfig();

// A small test pattern as a thumbnail: a diagonal colour ramp.
std::shared_ptr<const QuoBitmap> pattern(int w, int h, int seed) {
  auto bm = std::make_shared<QuoBitmap>(w, h, 3);
  // The mask wraps values past 255. With w 80 and seed 4, red starts at 160, reaches 255 at column
  // 30 and restarts at 2 in column 31.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(bm.get(), x, y, (x * 255 / w + seed * 40) & 255, y * 255 / h, (seed * 70) & 255);
  return bm;
}
}  // namespace

ExtFilter::ExtFilter() : QuoExtPlugin(kConfig) {
  CreateSupportFolderName();
  setModalServices(&services);
  keyboardLayout = "U.S.";
  std::snprintf(rsrcFolder, sizeof rsrcFolder, "%s/widget-resources/", QUO_TEST_OUTPUT_DIR);
  // Comes last so that the hook can override anything set above; this class's controls don't exist
  // yet.
  if (g_configure) g_configure(*this);
}

void ExtFilter::CreateCtls() {
  CreateCtl(kMenuBar, CTLCLASS_MENUBAR, "Preset|Show|Disable|Help", CTLACTION_DEFAULT, 10, 576, 420, 20);
  AddControl4MouseMove(kMenuBar);

  CreateCtl(kPageBar, CTLCLASS_LISTBAR, "Group", CTLACTION_DEFAULT, 110, 548, 320, 20);
  auto* bar = dynamic_cast<ListBar*>(ctl[kPageBar].view);
  bar->addLabels(3);
  bar->renameLabels("Tone|Color|Grain");
  bar->addTabs({10, 330, 420, 210});
  // Positions on a page count from the page's corner: 110, 170 on the page at 10, 330 is 120, 500
  // in the window.
  CreateCtl(kPageSlider, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 110, 170, 220, 15);
  setCtlVal(kPageSlider, 80);
  AddToDefTab(kPageSlider, kPageBar, 0);
  CreateCtl(kPageText, CTLCLASS_STATICTEXT, "Colour page", CTLACTION_DEFAULT, 10, 170, 200, 17);
  AddToTab(kPageText, kPageBar, 1);
  CreateCtl(kPageCheck, CTLCLASS_CHECKBOX, "Grain on", CTLACTION_DEFAULT, 10, 170, 150, 20);
  AddToTab(kPageCheck, kPageBar, 2);

  CreateCtl(kModeBar, CTLCLASS_LABELLISTBAR, "Mode", CTLACTION_DEFAULT, 110, 300, 200, 18);
  auto* mode = dynamic_cast<ListBar*>(ctl[kModeBar].view);
  mode->addLabels(4);
  mode->renameLabels("Easy|Quick|Photo|Expert");

  CreateCtl(kSideBar, CTLCLASS_LISTBAR, nullptr, CTLACTION_DEFAULT, 10, 190, 90, 100);
  auto* side = dynamic_cast<ListBar*>(ctl[kSideBar].view);
  side->setVertical();
  side->addLabels(3);
  side->renameLabels("Curves\nSelect\nMask");

  CreateCtl(kPresets, CTLCLASS_PRESETLIST, nullptr, CTLACTION_DEFAULT, 110, 10, 320, 280);
  auto* list = dynamic_cast<PresetListView*>(ctl[kPresets].view);
  list->setColumns(3);
  list->setTextRowHeight(17);
  allocImageList(0, 80, 80, 8);
  for (int i = 0; i < 5; ++i) putImageList(0, i, pattern(80, 80, i));
  // Attached before the cells are made, because the loop below fetches their pictures through the
  // list.
  setCtlImageList(kPresets, getImageList(0));
  const char* names[] = {"Warm", "Cool", "Faded", "Vivid", "Sepia"};
  for (const char* g : {"Color Film", "Black & White"}) {
    ListGroupItem group;
    group.setGroupTitle(g);
    list->m_listGroups.push_back(group);
  }
  for (int i = 0; i < 5; ++i) {
    QuoImageTextCell c;
    c.text = names[i];
    c.m_image = list->getImageAtIndex(i);
    c.m_idx = i;
    c.m_belongsToGroup = 0;
    list->m_listGroups[0].addObj(c);
  }
  for (int i = 0; i < 2; ++i) {
    QuoImageTextCell c;
    c.text = i ? "Toned" : "Neutral";
    // Numbering from 10 keeps these apart from the first group's 0 to 4.
    c.m_idx = 10 + i;
    c.m_belongsToGroup = 1;
    list->m_listGroups[1].addObj(c);
  }
  // Set before the items are rebuilt, as a collapsed group contributes only its title row.
  list->m_listGroups[0].setGroupState(true);
  list->clearItemsList();
  list->updateItemsList();
  list->table.reloadData();

  CreateCtl(kHueBar, CTLCLASS_HUEBAR, nullptr, CTLACTION_DEFAULT, 440, 570, 174, 15);
  hueBarImage = std::make_unique<QuoBitmap>(174, 15, 4);
  CreateCtl(kRepeat, CTLCLASS_REPEATBUTTON, "cross.ppm", CTLACTION_DEFAULT, 630, 560, 28, 28);
  CreateCtl(kCurveGrid, CTLCLASS_CURVEGRID, nullptr, CTLACTION_DEFAULT, 440, 392, 168, 168);
  AddControl4MouseMove(kCurveGrid);
  CreateCtl(kNavigator, CTLCLASS_NAVIGATOR, nullptr, CTLACTION_DEFAULT, 440, 225, 200, 150);
  CreateCtlStaticText(kNaviText, kNavigator, 1, 17, "Navigator");
  CreateCtl(CTLINDEX_PREVIEW, CTLCLASS_PREVIEW, nullptr, CTLACTION_DEFAULT, 618, 392, 172, 168);
  CreateCtl(CTLINDEX_CANCEL, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_DEFAULT, 610, 12, 80, 24);
  CreateCtl(CTLINDEX_OK, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_DEFAULT, 700, 12, 80, 24);
}

void ExtFilter::OnWindowStart() {
  setCtlVal(kPageBar, 0);
  // The label bar test relies on this 2: its click on label 3 reports the old value as event data.
  setCtlVal(kModeBar, 2);
  setCtlVal(kSideBar, 0);
  zoom = ZOOM_FIT;
  ctx.scale = ZOOM_FIT;
}

int ExtFilter::OnCtl(int n) {
  events.push_back({n, ctx.event, ctx.evData});
  // Pushed together with the event, so one index serves both vectors.
  points.push_back({double(mouseX), double(mouseY)});
  if (ctx.event == EV_DIALOGINIT) {
    // Deferred so that the script runs from the event loop, after this call has returned. A failed
    // ASSERT only leaves the script, so OK still follows.
    ak::singleShot(0, [this] {
      if (script) script(*this);
      ak::processEvents();
      doAction(CTLACTION_OK);
    });
    return 1;
  }
  if (ctx.event == EV_RESIZE) return doAction(CTLACTION_PREVIEW), 1;
  return onCtl ? onCtl(*this, n) : 1;
}

bool ExtFilter::ForEveryTile() {
  ++renders;
  // The upper bounds are exclusive. A sample of 60 becomes 195.
  for (int y = ctx.y0; y < ctx.y1; ++y)
    for (int x = ctx.x0; x < ctx.x1; ++x)
      for (int z = 0; z < ctx.channels; ++z) pset(x, y, z, 255 - src(x, y, z));
  return true;
}

std::vector<Ev> ExtFilter::userEvents() const {
  std::vector<Ev> out;
  for (const Ev& e : events)
    if (e.event != EV_RESIZE && e.event != EV_DIALOGINIT && e.event != EV_MOUSEENTER && e.event != EV_MOUSELEAVE &&
        e.event != EV_MOUSEMOVE && e.event != EV_PREVIEWSCROLLED && e.event != EV_REFRESH)
      out.push_back(e);
  return out;
}

ak::Point ExtFilter::pointOf(Ev e, size_t from) const {
  // The entry at from is itself tested.
  for (size_t i = from; i < events.size(); ++i)
    if (events[i] == e) return points[i];
  return {-1, -1};
}
