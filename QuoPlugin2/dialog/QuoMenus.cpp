// Pop-up menus, file panels and message boxes, all through the modal services.
#include "QuoDialog.h"
#include "QuoText.h"

#include "MacRoman.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

ak::ModalServices& QuoDialog::modalServices() {
  if (services_) return *services_;
  if (!qtServices_) {
    ak::ensureApplication();
    qtServices_ = ak::makeQtModalServices();
  }
  return *qtServices_;
}

QuoMenu* QuoDialog::createPopupMenu(int n) {
  auto* m = new QuoMenu;
  m->title = std::to_string(n);
  return m;
}

QuoMenu* QuoDialog::createSubMenu() { return new QuoMenu; }

void QuoDialog::insertMenuItem(QuoMenu* menu, int tag, const char* text, int flags, QuoMenu* submenu) {
  if (!menu) {
    delete submenu;
    return;
  }
  ak::MenuItem item;
  if (text && std::strncmp(text, "--", 2) == 0) {
    item.separator = true;
    delete submenu;
    menu->items.push_back(std::move(item));
    return;
  }
  item.title = text && *text ? text : " ";
  item.tag = tag;
  item.enabled = (flags & MENUITEM_DISABLED) == 0;
  item.checked = (flags & MENUITEM_CHECKED) != 0;
  item.submenu.reset(submenu);
  menu->items.push_back(std::move(item));
}

void QuoDialog::FillMenuFromFolder(QuoMenu* menu, int firstTag, const char* folder, const char* extension, int) {
  if (!menu || !folder) return;
  std::string ext = extension ? extension : "";
  if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
    if (!ext.empty() && p.extension().string() != ext) continue;
    files.push_back(p);
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  int tag = firstTag;
  for (const fs::path& p : files) {
    insertMenuItem(menu, tag++, ak::utf8ToMacRoman(p.stem().string()).c_str(), 0, nullptr);
    menu->items.back().file = p.string();
  }
}

int QuoDialog::trackPopupMenu(QuoMenu* menu, int mode, int x, int y, int) {
  if (!menu || !window || mode < POPUP_AT_CONTROL || mode > POPUP_AT_POINT) return 0;
  char* end = nullptr;
  const long n = std::strtol(menu->title.c_str(), &end, 10);
  if (menu->title.empty() || *end || !validCtl(int(n))) return 0;
  ak::Point at{double(x), double(y)};
  if (mode == POPUP_AT_CONTROL) {
    const ak::Point o = FindCtlWindowOrigin(int(n));
    at = {x + o.x, y + o.y};
  } else if (mode == POPUP_AT_MOUSE) {
    at = window->mouseLocation();
  }
  menuResult = 0;
  wndCtrl->menuCreated(menu);
  menuResult = modalServices().popUpMenu(*menu, window.get(), ctl[n].view, at);
  wndCtrl->menuDestroyed();
  return menuResult;
}

void QuoDialog::getMenuItemString(QuoMenu* menu, int index, char* buffer, size_t size) const {
  if (!menu || index < 0 || index >= int(menu->items.size())) {
    quoCopyText(buffer, size, "");
    return;
  }
  quoCopyText(buffer, size, menu->items[size_t(index)].title);
}

std::string QuoDialog::getMenuItemFile(QuoMenu* menu, int index) const {
  if (!menu || index < 0 || index >= int(menu->items.size())) return {};
  return menu->items[size_t(index)].file;
}

void QuoDialog::destroyMenu(QuoMenu* menu) { delete menu; }

namespace {
// Paths are kept in the file system's bytes; one that does not fit is refused, never cut.
int storePath(char* path, size_t size, const std::optional<std::string>& chosen) {
  if (!chosen || !path || chosen->size() + 1 > size) return 1;
  std::memcpy(path, chosen->c_str(), chosen->size() + 1);
  return 0;
}
}  // namespace

int QuoDialog::getOpenFileName(char* path, size_t size, const char* folder, const char* title, const char* type) {
  ak::PanelRequest r{title ? title : "", folder ? folder : "", type ? type : "", ""};
  return storePath(path, size, modalServices().openPanel(r));
}

int QuoDialog::getSaveFileName(char* path, size_t size, const char* folder, const char* title, const char* type) {
  ak::PanelRequest r{title ? title : "", folder ? folder : "", type ? type : "", path ? path : ""};
  return storePath(path, size, modalServices().savePanel(r));
}

int QuoDialog::AlertBox(const char* message, const char* title, const char* first, const char* second, int style,
                        int) {
  ak::AlertRequest r;
  r.title = title ? title : "";
  r.message = message ? message : "";
  r.first = first ? first : "OK";
  r.second = second ? second : "";
  r.style = style == ALERTSTYLE_WARNING ? ak::AlertStyle::Warning
            : style == ALERTSTYLE_CRITICAL ? ak::AlertStyle::Critical
                                           : ak::AlertStyle::Info;
  // Without a display a person sees there is no one to ask: the base answers on the terminal.
  // A box of a dialog shown there stays quiet, as the dialog is never seen either: the host
  // reports that the dialog could not be shown, and a first run's welcome or a question about
  // the dialog ahead of that report would speak of a window no one saw.
  if (!services_ && !ak::interactiveDisplay()) {
    if (windowShown) return unattendedAnswer(second);
    return QuoDialogBase::AlertBox(message, title, first, second, style, 0);
  }
  const int answer = modalServices().alert(r);
  return second && answer == 2 ? 2 : 1;
}
