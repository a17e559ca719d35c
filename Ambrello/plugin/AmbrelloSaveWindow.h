// The save-preset window: a preset name and the effect groups to store, by page, with
// "select all" and "select none"; Save checks the entries before it closes.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "AmbrelloFiles.h"
#include "AkView.h"

class QuoDialog;

namespace ambrello {

// What the window edits: the name (Mac Roman, as shown), the folder the preset goes to (ends in
// "/" when not empty) and the groups to store.
struct PresetSettings {
  std::string name = "Preset 1";
  std::string folder;
  GroupFlags flags;
  PresetSettings() {
    for (bool& f : flags.on) f = true;
  }
};

// The groups of each page's check box: Main, Select, FX1, FX2, Mask.
inline constexpr int kSavePageFirst[6] = {0, 7, 11, 18, 24, 27};

class SavePresetWindow {
 public:
  // language 0 English, otherwise German; alerts go through the dialog's modal services.
  SavePresetWindow(QuoDialog& alerts, int language, const char* alertName, const PresetSettings& start);
  ~SavePresetWindow();
  // Runs the window modally: 1 when Save closed it with entries that passed the checks (the
  // settings then hold them), 0 for Cancel, Escape or the close box.
  int run(PresetSettings& out);

  ak::Window& window() { return *window_; }
  ak::TextField* nameField = nullptr;
  std::array<ak::Button*, 5> pageBoxes{};
  std::array<ak::Button*, kEffectGroups> groupBoxes{};
  ak::Button *selectNone = nullptr, *selectAll = nullptr, *cancel = nullptr, *save = nullptr;

 private:
  // The checks of Save: a name, no control characters, a group; an existing file only when the
  // user agrees to overwrite it.
  bool entriesPass();
  void pageToggled(int page);
  void setAll(bool on);
  void syncPageBoxes();
  int warn(const char* en, const char* de, bool question);

  QuoDialog& alerts_;
  int language_;
  std::string alertName_;
  PresetSettings settings_;
  std::unique_ptr<ak::Window> window_;
  std::unique_ptr<ak::WindowDelegate> delegate_;
};

// The save-preset window shown modally; 1 when the user saved (settings updated), else 0.
int displayPresetDialog(QuoDialog& alerts, int language, const char* alertName, PresetSettings& settings);

}  // namespace ambrello
