// Modal services that answer from a script and record what was asked: for tests, which
// cannot click Qt's own modal dialogs.
#pragma once

#include "AkModal.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QuoScriptedServices : public ak::ModalServices {
 public:
  struct Asked {
    enum Kind { Alert, Menu, Open, Save, Color } kind = Alert;
    ak::AlertRequest alert;
    ak::PanelRequest panel;
    std::vector<std::string> menuTitles;  // "--" for a separator
    std::vector<bool> menuEnabled, menuChecked;
    ak::Point at;
  };

  // Answers in the order given; when none is left: alerts 1, menus 0, panels and colours none.
  std::deque<int> alertAnswers;
  std::deque<int> menuAnswers;
  std::deque<std::optional<std::string>> panelAnswers;
  std::deque<std::optional<uint32_t>> colorAnswers;
  // Runs while a menu is open, as a user acting during the menu's own modal loop would.
  std::function<void()> whileMenuOpen;

  std::vector<Asked> asked;

  int alert(const ak::AlertRequest& r) override;
  int popUpMenu(const ak::Menu& m, ak::Window* w, ak::View* forView, ak::Point at) override;
  std::optional<std::string> openPanel(const ak::PanelRequest& r) override;
  std::optional<std::string> savePanel(const ak::PanelRequest& r) override;
  std::optional<uint32_t> colorPanel(uint32_t initial, const std::string& title) override;

  size_t count(Asked::Kind k) const;

 private:
  std::optional<std::string> panel(Asked::Kind kind, const ak::PanelRequest& r);
};
