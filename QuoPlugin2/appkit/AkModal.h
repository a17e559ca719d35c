#pragma once
// The modal services a dialog asks the user through: alerts, pop-up menus, open and save
// panels and the colour panel. One interface, answered by Qt or by a test's script.

#include "AkTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ak {

class Window;
class View;

enum class AlertStyle { Info = 1, Warning = 2, Critical = 3 };

struct AlertRequest {
    std::string title;    // bold first line, Mac Roman
    std::string message;  // informative text, Mac Roman
    std::string first, second;  // button titles; second empty when there is none
    AlertStyle style = AlertStyle::Info;
};

struct Menu;

struct MenuItem {
    std::string title;  // Mac Roman
    int tag = 0;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::string file;  // an item that lists a file: its path, as the file system spells it
    std::unique_ptr<Menu> submenu;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

struct PanelRequest {
    std::string title;      // Mac Roman
    std::string folder;     // UTF-8 path the panel starts in
    std::string fileType;   // extension without the dot, empty for any
    std::string suggested;  // save panel: suggested name, UTF-8
};

class ModalServices {
public:
    virtual ~ModalServices() = default;
    // 1 when the first button ended the alert, 2 for the second.
    virtual int alert(const AlertRequest& r) = 0;
    // The tag of the chosen item, 0 when the menu was dismissed. at is in the window's coordinates.
    virtual int popUpMenu(const Menu& m, Window* w, View* forView, Point at) = 0;
    // The chosen path (UTF-8), none when cancelled.
    virtual std::optional<std::string> openPanel(const PanelRequest& r) = 0;
    virtual std::optional<std::string> savePanel(const PanelRequest& r) = 0;
    // The chosen colour 0x00BBGGRR, none when cancelled.
    virtual std::optional<uint32_t> colorPanel(uint32_t initial, const std::string& title) = 0;
};

// The services shown to a person through Qt's dialogs and menus.
std::unique_ptr<ModalServices> makeQtModalServices();

}  // namespace ak
