/*
 * Runs a filter's dialog without a user. SetUp points the settings folders at a fresh test folder,
 * a run queues the test's actions on the event loop, and the plug-in's blocking calls then let
 * them act while the dialog is up.
 */
#include "PluginHarness.h"

#include <cstdio>
#include <cstdlib>

namespace quo::test {

using quo::host::HostImage;

// Both sides must be at least 2, because the ramps divide by w - 1 and h - 1 to reach 255 at the
// last pixel.
HostImage rampImage(int w, int h) {
  HostImage img = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.setSample(x, y, 0, (x * 255) / (w - 1));
      img.setSample(x, y, 1, (y * 255) / (h - 1));
      img.setSample(x, y, 2, ((x + y) * 97) % 256);
    }
  return img;
}

void useBundleResources(QuoPlugin& p, const char* name, const std::string& folder) {
  if (folder.empty())
    std::snprintf(p.rsrcFolder, sizeof p.rsrcFolder, "%s/%s.plugin/Contents/Resources/", QUO_PLUGIN_DIR, name);
  else
    std::snprintf(p.rsrcFolder, sizeof p.rsrcFolder, "%s", folder.c_str());
}

namespace {

// Polls every 20 ms until the count is above zero and has been equal five times in a row. After
// 400 tries, about 8 seconds, it acts anyway. The counter is held by reference and must outlive
// the timers.
void settle(const int& renders, std::function<void()> act, int seen, int calm, int tries) {
  if (tries > 0 && (renders == 0 || renders != seen || calm < 5)) {
    const int now = renders;
    ak::singleShot(20, [&renders, act, now, seen, calm, tries] {
      settle(renders, act, now, now == seen ? calm + 1 : 0, tries - 1);
    });
    return;
  }
  act();
}

}  // namespace

void whenRendersSettle(const int& renders, std::function<void()> act) { settle(renders, std::move(act), -1, 0, 400); }

void PluginHarness::SetUp() {
  home = freshTestFolder(prefix_);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  prefs = home / "config" / "Quillon" / "PS13" / plugin_;
  if (!document_.image.empty()) host.setImage(document_.image);
  if (!document_.title.empty()) host.options().title = document_.title;
}

void PluginHarness::TearDown() { fs::remove_all(home); }

int16_t PluginHarness::runSelectors(std::function<void(QuoPlugin&)> inDialog) {
  ak::ensureApplication();
  host.prepareRecord();
  int16_t result = host.callSelector(&PluginMain, QUO_SELECTOR_PARAMETERS);
  QuoPlugin* p = plugin();
  if (!p) return result;
  // The plug-in object exists only after the first selector, and its answers must be in place
  // before the dialog opens.
  p->setModalServices(modal ? modal : &services);
  ak::singleShot(0, [p, inDialog] { inDialog(*p); });
  for (int16_t s : {QUO_SELECTOR_PREPARE, QUO_SELECTOR_START, QUO_SELECTOR_CONTINUE, QUO_SELECTOR_FINISH}) {
    // Later selectors are called even after an error; the first nonzero result is the one
    // returned.
    const int16_t r = host.callSelector(&PluginMain, s);
    if (!result) result = r;
  }
  return result;
}

quo::host::RunResult PluginHarness::runHost(std::function<void(QuoPlugin&)> inDialog) {
  ak::ensureApplication();
  ak::singleShot(0, [this, inDialog] {
    // The object is looked up inside the callback because the host creates it during the run.
    QuoPlugin* p = plugin();
    if (!p) {
      ADD_FAILURE() << "the dialog is up without a plug-in object";
      return;
    }
    p->setModalServices(&services);
    inDialog(*p);
  });
  return host.run(&PluginMain);
}

}  // namespace quo::test
