// A filter's plug-in object run through the in-process host as a user's host runs it: a home of
// its own for the settings folder, scripted answers to every box and panel, the dialog offscreen.
#pragma once

#include <functional>
#include <string>

#include "AkView.h"
#include "Host.h"
#include "QuoPlugin.h"
#include "QuoScriptedServices.h"
#include "TestFiles.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace quo::test {

// A picture of three ramps: red across, green down, blue in diagonal stripes.
quo::host::HostImage rampImage(int w, int h);

// The filter P with a count of its renders.
template <class P>
struct Counted : P {
  int renders = 0;
  bool ForEveryTile() override {
    ++renders;
    return P::ForEveryTile();
  }
};

// Points plug-in p at the resources of the built bundle NAME.plugin, as the bundle's own copy
// finds them, or at `folder` when one is given.
void useBundleResources(QuoPlugin& p, const char* name, const std::string& folder = {});

// The framework's AllocatePlugin for a test: a P reading the bundle's resources.
template <class P>
QuoPlugin* allocateFromBundle(const char* name, const std::string& folder = {}) {
  auto* p = new P();
  useBundleResources(*p, name, folder);
  return p;
}

// Calls act once `renders` has stayed the same for a few event-loop turns after the first
// render: a dialog whose start-up renders more than once (a first preview, then the window's
// first resize) has settled, and the test's clicks are taken.
void whenRendersSettle(const int& renders, std::function<void()> act);

// The document a fixture's host holds from the start: its picture (none: the test sets one)
// and its title.
struct Document {
  quo::host::HostImage image;
  std::string title;
};

// The fixture. `home` is the test's own folder (XDG_CONFIG_HOME and XDG_DATA_HOME below it),
// `prefs` the plug-in's settings folder in it.
class PluginHarness : public ::testing::Test {
 protected:
  PluginHarness(std::string plugin, std::string prefix, Document document = {})
      : plugin_(std::move(plugin)), prefix_(std::move(prefix)), document_(std::move(document)) {}
  void SetUp() override;
  void TearDown() override;

  QuoPlugin* plugin() { return reinterpret_cast<QuoPlugin*>(host.dataWord()); }

  // The selectors one by one, the scripted answers (`modal`, else `services`) in place before
  // Start; inDialog acts while the dialog is up and must end it. Start's result as the host
  // receives it.
  int16_t runSelectors(std::function<void(QuoPlugin&)> inDialog);
  // The host's own run, which commits the output and records the descriptor.
  quo::host::RunResult runHost(std::function<void(QuoPlugin&)> inDialog);

  fs::path home, prefs;
  quo::host::Host host;
  QuoScriptedServices services;
  QuoScriptedServices* modal = nullptr;  // other answers than those of `services` for runSelectors

 private:
  std::string plugin_, prefix_;
  Document document_;
};

// The fixture for filter P (the test's own subclass of the filter): runs hand the test a P.
template <class P>
class PluginTest : public PluginHarness {
 protected:
  using PluginHarness::PluginHarness;

  void SetUp() override {
    PluginHarness::SetUp();
    // A filter that keeps its settings on Cancel once asked to stays that way for the process:
    // every test starts without.
    if constexpr (requires { P::SaveOnCancel = false; }) P::SaveOnCancel = false;
  }

  P* object() { return dynamic_cast<P*>(plugin()); }
  int16_t run(std::function<void(P&)> inDialog) {
    return runSelectors([this, inDialog](QuoPlugin& p) { act(dynamic_cast<P&>(p), inDialog); });
  }
  quo::host::RunResult hostRun(std::function<void(P&)> inDialog) {
    return runHost([this, inDialog](QuoPlugin& p) { act(dynamic_cast<P&>(p), inDialog); });
  }
  // How a run's actions reach the dialog once it is up: at once, or later for a suite whose
  // dialog settles later (whenRendersSettle).
  virtual void act(P& p, std::function<void(P&)> inDialog) { inDialog(p); }

  // A user's click on control n, a choice of value v in it, and OK.
  static void click(P& p, int n) { p.PerformControlAction(n, EV_CLICK, p.ctl[n].val); }
  static void choose(P& p, int n, int v) {
    const int old = p.setCtlVal(n, v);
    p.PerformControlAction(n, EV_CLICK, old);
  }
  static void ok(P& p) { p.doAction(CTLACTION_OK); }
};

}  // namespace quo::test
