/*
 * Stands in for modal user interface: each request is appended to a log and answered at once from
 * a queue of prepared answers. There is one queue for alerts, one for menus, one for colours, and
 * one that open and save panels share, so their answers must be queued in the order the panels
 * appear. An empty queue yields a fixed fallback.
 */
#include "QuoScriptedServices.h"

#include <algorithm>

namespace {
// The fallback has its own type so that std::nullopt can serve for the optional answers.
template <class T, class D>
T next(std::deque<T>& q, D fallback) {
  if (q.empty()) return T(fallback);
  T v = q.front();
  q.pop_front();
  return v;
}
}  // namespace

int QuoScriptedServices::alert(const ak::AlertRequest& r) {
  Asked a;
  a.kind = Asked::Alert;
  a.alert = r;
  asked.push_back(a);
  return next(alertAnswers, 1);
}

int QuoScriptedServices::popUpMenu(const ak::Menu& m, ak::Window*, ak::View*, ak::Point at) {
  Asked a;
  a.kind = Asked::Menu;
  for (const ak::MenuItem& it : m.items) {
    a.menuTitles.push_back(it.separator ? "--" : it.title);
    a.menuEnabled.push_back(it.enabled);
    a.menuChecked.push_back(it.checked);
  }
  a.at = at;
  asked.push_back(a);
  // Runs after the menu is logged and before its answer is taken, so the callback can inspect the
  // request and still queue the answer.
  if (whileMenuOpen) whileMenuOpen();
  return next(menuAnswers, 0);
}

std::optional<std::string> QuoScriptedServices::panel(Asked::Kind kind, const ak::PanelRequest& r) {
  Asked a;
  a.kind = kind;
  a.panel = r;
  asked.push_back(a);
  return next(panelAnswers, std::nullopt);
}

std::optional<std::string> QuoScriptedServices::openPanel(const ak::PanelRequest& r) { return panel(Asked::Open, r); }

std::optional<std::string> QuoScriptedServices::savePanel(const ak::PanelRequest& r) { return panel(Asked::Save, r); }

std::optional<uint32_t> QuoScriptedServices::colorPanel(uint32_t, const std::string& title) {
  Asked a;
  a.kind = Asked::Color;
  // Asked has no field for colours, so the title goes into the alert part; the initial colour is
  // not recorded.
  a.alert.title = title;
  asked.push_back(a);
  return next(colorAnswers, std::nullopt);
}

size_t QuoScriptedServices::count(Asked::Kind k) const {
  return size_t(std::count_if(asked.begin(), asked.end(), [k](const Asked& a) { return a.kind == k; }));
}
