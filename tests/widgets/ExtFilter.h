// A filter of the extended build for the widget tests: 400 control records with every extended
// kind on one dialog, events recorded, a test's script run inside the modal loop.
#pragma once

#include "DialogKit.h"  // Ev: one recorded event
#include "QuoExtPlugin.h"

#include <functional>
#include <string>
#include <vector>

// Control indices, spread over the whole table of 400.
enum : int {
  kMenuBar = 357, kPageBar = 300, kPageSlider = 301, kPageText = 302, kPageCheck = 303,
  kModeBar = 380, kSideBar = 390, kPresets = 124, kHueBar = 67, kRepeat = 210, kCurveGrid = 100,
  kNavigator = 337, kNaviText = 338,
};

QuoConfig extendedConfig();

class ExtFilter : public QuoExtPlugin {
 public:
  ExtFilter();
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 310; }
  void ProcessKeyPressed(int key) override { keys.push_back(key); }
  const char* GetDlgIniFileName() override { return "EXdialog"; }
  bool DontAddTrackingArea(int) override { return false; }
  void CreateCtls() override;
  void OnWindowStart() override;
  int OnCtl(int n) override;
  bool ForEveryTile() override;

  // User events: no opening, resizing or hover events.
  std::vector<Ev> userEvents() const;
  // The event log from this point on.
  void clearEvents() {
    events.clear();
    points.clear();
  }
  // The mouse point of the first recorded event equal to e after the index from; -1, -1 without one.
  ak::Point pointOf(Ev e, size_t from = 0) const;

  QuoScriptedServices services;
  std::vector<Ev> events;
  std::vector<int> keys;
  std::vector<ak::Point> points;  // the mouse point of every recorded event
  // Called in OnCtl after recording; its result is OnCtl's (default 1, nothing rendered).
  std::function<int(ExtFilter&, int)> onCtl;
  // Runs inside the modal loop after EV_DIALOGINIT; the dialog closes with OK afterwards.
  std::function<void(ExtFilter&)> script;
  int renders = 0;
};

// The filter the next run of the host creates.
extern std::function<void(ExtFilter&)> g_configure;
