// A small filter for driving the dialog toolkit offscreen: it records every event, key and
// render, and runs a test's body inside the dialog's modal loop.
#pragma once

#include "AkSynth.h"
#include "QuoDialog.h"
#include "QuoScriptedServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct Ev {
  int n, event, data;
  bool operator==(const Ev&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.n << ", " << e.event << ", " << e.data << "}";
}

inline constexpr int kStillOpen = 77;

inline QuoConfig testConfig(int ctlCount = 256) {
  return QuoConfig{"Gallery", "com.test.Gallery", ctlCount, false, "TX", nullptr, 0, nullptr};
}

class TestDialog : public QuoDialog {
 public:
  explicit TestDialog(int ctlCount = 256) : TestDialog(testConfig(ctlCount)) {}
  explicit TestDialog(const QuoConfig& config) : QuoDialog(config) {
    std::snprintf(title, sizeof title, "Gallery");
    setModalServices(&script);
    const std::string r = resources().string() + "/";
    std::snprintf(rsrcFolder, sizeof rsrcFolder, "%s", r.c_str());
  }

  // The bundle's resources folder, one per test so that tests may run in parallel.
  static std::filesystem::path resources() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    return std::filesystem::path(QUO_TEST_OUTPUT_DIR) / "dialog-resources" / name;
  }

  // What CreateCtls builds besides the framework's four controls.
  std::function<void(TestDialog&)> build;
  // Runs inside the modal loop, after EV_DIALOGINIT.
  std::function<void(TestDialog&)> body;
  // Answers OnCtl; the default lets the framework carry out the action.
  std::function<int(TestDialog&, int)> onCtl;
  std::string geometry;  // contents of the dialog geometry file; empty = no file

  QuoScriptedServices script;
  std::vector<Ev> events;
  std::vector<int> keys;
  std::vector<std::string> order;
  int renders = 0, refetches = 0;

  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 0; }
  void ProcessKeyPressed(int key) override { keys.push_back(key); }
  const char* GetDlgIniFileName() override { return "TXdialog"; }
  bool DontAddTrackingArea(int n) override { return false; }
  void OnWindowStart() override { order.push_back("OnWindowStart"); }
  void RenderPreview() override { ++renders; }
  void RefetchPreview() override {
    ++refetches;
    order.push_back("refetch");
  }
  bool ReadDlgDims(const char* name, int* width, int* height) override {
    if (geometry.empty()) return false;
    char header[64];
    int w = 0, h = 0;
    if (std::sscanf(geometry.c_str(), "%63s %d %d", header, &w, &h) != 3) return false;
    *width = w;
    *height = h;
    return true;
  }

  void CreateCtls() override {
    CreateCtl(CTLINDEX_OK, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_DEFAULT, 700, 12, 80, 24);
    CreateCtl(CTLINDEX_CANCEL, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_DEFAULT, 610, 12, 80, 24);
    if (build) build(*this);
  }

  int OnCtl(int n) override {
    events.push_back({n, ctx.event, ctx.evData});
    if (ctx.event == EV_RESIZE || ctx.event == EV_DIALOGINIT) order.push_back("ev" + std::to_string(ctx.event));
    if (ctx.event == EV_DIALOGINIT && body) {
      ak::singleShot(0, [this] {
        body(*this);
        ak::processEvents();
        if (window && window->isInModalRun()) window->stopModal(kStillOpen);
      });
    }
    return onCtl ? onCtl(*this, n) : 0;
  }

  // Events other than the opening ones and the mouse passing over tracking rectangles.
  std::vector<Ev> userEvents() const {
    std::vector<Ev> out;
    for (const Ev& e : events)
      if (e.event != EV_RESIZE && e.event != EV_DIALOGINIT && e.event != EV_MOUSEENTER && e.event != EV_MOUSELEAVE)
        out.push_back(e);
    return out;
  }

  ak::Scroller* scroller(int n) { return dynamic_cast<ak::Scroller*>(ctl[n].view); }
  ak::TextField* edit(int n) { return dynamic_cast<ak::TextField*>(ctl[n].buddy[0]); }
};

// The dialog with the filter's controls, the body run inside its modal loop; DoUI's result.
inline int runDialog(TestDialog& d, std::function<void(TestDialog&)> body) {
  d.body = std::move(body);
  return d.DoUI();
}
