/*
 * Shows a modal window in which the user names a preset and ticks the effect groups it should
 * hold. displayPresetDialog passes the caller's settings to the constructor, which fills the views
 * from them, and run then holds control until a button, Escape or a close ends the modal loop. The
 * group boxes carry the real selection; the page boxes are derived from them and never read when
 * saving. On Save the entries are checked and stored in the window's own settings, and run copies
 * these to the caller on result 1. Titles are kept as UTF-8 and converted when shown.
 */
#include "AmbrelloSaveWindow.h"

#include <filesystem>

#include "MacRoman.h"
#include "QuoDialog.h"

namespace ambrello {
namespace {

// Titles of the page and group check boxes and of the other views, English and German (UTF-8
// here, Mac Roman when shown). The German group boxes follow the groups' order: Polarizer
// before Colorshift.
const char* const kPageTitles[2][5] = {{"Main", "Select", "FX1", "FX2", "Mask"},
                                       {"Haupt", "Wahl", "FX1", "FX2", "Maske"}};
// Indexed by group number, so both rows must keep the same order; "Saturation" stands for two
// different groups, 6 and 10, told apart by position alone.
const char* const kGroupTitles[2][kEffectGroups] = {
    {"Tone", "Color", "Bicolor", "Red", "Green", "Blue", "Saturation", "Brightness", "Contrast", "Hue",
     "Saturation", "Color Warmth", "Summer Color", "Polarizer", "Colorshift", "Color Contrast", "Grad", "ND-Grad",
     "Diffusion", "Glow", "Vignette", "Paper", "Grain", "Frame", "Brush", "Mask", "Fade"},
    {"Ton", "Farbe", "Zweifarbig", "Rot", "Grün", "Blau", "Sättigung", "Helligkeit", "Kontrast", "Farbton",
     "Sättigung", "Farbwärme", "Sommerfarben", "Polfilter", "Farbschub", "Farbkontrast", "Grad", "ND-Grad",
     "Diffusion", "Glühen", "Vignette", "Papier", "Korn", "Rahmen", "Pinsel", "Maske", "Verblassen"}};
enum { kNameLabel, kNone, kAll, kCancel, kSave, kSettings };
const char* const kOtherTitles[2][6] = {
    {"Preset Name", "Select None", "Select All", "Cancel", "Save", "Settings"},
    {"Presetname", "Keins Wählen", "Alle Wählen", "Abbruch", "Speichern", "Einstellungen"}};

std::string shown(const char* utf8) { return ak::utf8ToMacRoman(utf8); }

// Five page columns start at x = 24, so the last begins at 24 + 4 * 124 = 520 and its 120 wide box
// ends at 640, inside the 660 wide window.
constexpr double kWidth = 660, kHeight = 330, kColumn = 124;

// Escape and closing the window both end the modal loop with 0, the same result as Cancel.
struct Delegate : ak::WindowDelegate {
  ak::Window* w;
  explicit Delegate(ak::Window* win) : w(win) {}
  bool windowShouldClose() override {
    w->stopModal(0);
    return true;
  }
  void keyUp(char32_t c) override {
    if (c == ak::KeyEscape) w->stopModal(0);
  }
};

}  // namespace

// Any nonzero language selects German, and a null alertName becomes an empty string. The settings
// are copied, so edits reach the caller only through run.
SavePresetWindow::SavePresetWindow(QuoDialog& alerts, int language, const char* alertName, const PresetSettings& start)
    : alerts_(alerts), language_(language ? 1 : 0), alertName_(alertName ? alertName : ""), settings_(start) {
  const int l = language_;
  window_ = std::make_unique<ak::Window>(ak::Size{kWidth, kHeight});
  window_->setTitle(shown(kOtherTitles[l][kSave]));
  window_->setFloating(true);
  delegate_ = std::make_unique<Delegate>(window_.get());
  window_->setDelegate(delegate_.get());
  ak::View* c = window_->contentView();

  auto* label = new ak::TextField(false);
  label->setString(shown(kOtherTitles[l][kNameLabel]));
  label->setFrame({20, 290, 110, 20});
  c->addSubview(label);
  nameField = new ak::TextField(true);
  nameField->setString(settings_.name);
  nameField->setFrame({135, 288, kWidth - 155, 22});
  c->addSubview(nameField);

  auto* box = new ak::Box();
  box->setTitle(shown(kOtherTitles[l][kSettings]));
  box->setFrame({14, 56, kWidth - 28, 222});
  c->addSubview(box);
  // Groups from kSavePageFirst[page] up to, but not including, the next page's first go under that
  // page's box. Rows step down by 20: the third group sits at 214 - 40 = 174.
  for (int page = 0; page < 5; ++page) {
    const double x = 24 + page * kColumn;
    auto* pb = new ak::Button(ak::Button::Kind::Switch);
    pb->setTitle(shown(kPageTitles[l][page]));
    pb->setFrame({x, 236, kColumn - 4, 18});
    // The page number is captured by value because the action runs long after the loop variable is
    // gone.
    pb->setAction([this, page] { pageToggled(page); });
    c->addSubview(pb);
    pageBoxes[size_t(page)] = pb;
    for (int g = kSavePageFirst[page]; g < kSavePageFirst[page + 1]; ++g) {
      auto* gb = new ak::Button(ak::Button::Kind::Switch);
      gb->setTitle(shown(kGroupTitles[l][g]));
      gb->setFrame({x + 8, 214 - 20.0 * (g - kSavePageFirst[page]), kColumn - 10, 18});
      gb->setState(settings_.flags.on[g] ? 1 : 0);
      gb->setAction([this] { syncPageBoxes(); });
      c->addSubview(gb);
      groupBoxes[size_t(g)] = gb;
    }
  }
  // Has to follow the loop, since it reads the state of all group boxes.
  syncPageBoxes();

  auto button = [&](int which, double x, double w) {
    auto* b = new ak::Button(ak::Button::Kind::Push);
    b->setTitle(shown(kOtherTitles[l][which]));
    b->setFrame({x, 14, w, 28});
    c->addSubview(b);
    return b;
  };
  selectNone = button(kNone, 14, 118);
  selectAll = button(kAll, 136, 118);
  cancel = button(kCancel, kWidth - 222, 100);
  save = button(kSave, kWidth - 116, 102);
  selectNone->setAction([this] { setAll(false); });
  selectAll->setAction([this] { setAll(true); });
  cancel->setAction([this] { window_->stopModal(0); });
  // A failed check leaves the loop running, so the user can correct the entries.
  save->setAction([this] {
    if (entriesPass()) window_->stopModal(1);
  });
  window_->setDefaultButton(save);
}

SavePresetWindow::~SavePresetWindow() = default;

// Copies the page box's state to its groups. No sync is needed afterwards, as the other pages are
// untouched.
void SavePresetWindow::pageToggled(int page) {
  const int on = pageBoxes[size_t(page)]->state() ? 1 : 0;
  for (int g = kSavePageFirst[page]; g < kSavePageFirst[page + 1]; ++g) groupBoxes[size_t(g)]->setState(on);
}

void SavePresetWindow::setAll(bool on) {
  for (ak::Button* b : groupBoxes) b->setState(on ? 1 : 0);
  syncPageBoxes();
}

// A page's box is ticked while every group of the page is.
void SavePresetWindow::syncPageBoxes() {
  // There is no mixed state: a page with two of three groups ticked shows an empty box, just like
  // one with none.
  for (int page = 0; page < 5; ++page) {
    bool all = true;
    for (int g = kSavePageFirst[page]; g < kSavePageFirst[page + 1]; ++g) all &= groupBoxes[size_t(g)]->state() != 0;
    pageBoxes[size_t(page)]->setState(all ? 1 : 0);
  }
}

// Returns the alert's result, which the overwrite question compares with 1 for "Yes". Without a
// question there is a single "OK" button and the second label is null.
int SavePresetWindow::warn(const char* en, const char* de, bool question) {
  const char* yes = question ? (language_ ? "Ja" : "Yes") : "OK";
  const char* no = question ? (language_ ? "Nein" : "No") : nullptr;
  return alerts_.AlertBox(shown(language_ ? de : en).c_str(), alertName_.c_str(), yes, no, ALERTSTYLE_WARNING, 0);
}

// Stops at the first failed check and changes the settings only after all have passed. The name's
// bytes are read as unsigned, because a Mac Roman umlaut such as 0x9F would be negative as a
// signed char and count as a control character.
bool SavePresetWindow::entriesPass() {
  const std::string name = nameField->string();
  if (name.empty()) {
    warn("Please enter a preset name!", "Bitte geben Sie einen Presetnamen ein!", false);
    return false;
  }
  // Characters a file name cannot hold are replaced when the file is named ("/" and "." stay
  // usable); control characters have no place in a name at all.
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == 0x7f) {
      warn("The preset name contains an illegal letter.", "Der Presetname enthält ein illegales Zeichen.", false);
      return false;
    }
  GroupFlags flags;
  for (int g = 0; g < kEffectGroups; ++g) flags.on[g] = groupBoxes[size_t(g)]->state() != 0;
  if (flags.count() == 0) {
    warn("Please activate at least one check box under Settings!",
         "Bitte aktivieren sie wenigstens ein Kästchen unter Einstellungen!", false);
    return false;
  }
  // Nothing is inserted between folder and name, so the folder must bring its own trailing
  // separator.
  const std::string file = settings_.folder + presetFileName(ak::macRomanToUtf8(name)) + ".amp";
  // With an error code, exists returns false on failure instead of throwing out of the button's
  // action.
  std::error_code ec;
  if (std::filesystem::exists(file, ec) &&
      warn("Do you want to overwrite the existing preset with the same name?",
           "Möchten Sie das bereits existierende Preset mit dem selben Namen überschreiben?", true) != 1)
    return false;
  // The name is stored as typed, in Mac Roman, not in the form used for the file.
  settings_.name = name;
  settings_.flags = flags;
  return true;
}

// On any result but 1, out stays as it was.
int SavePresetWindow::run(PresetSettings& out) {
  window_->center();
  window_->makeFirstResponder(nameField);
  if (window_->runModal() != 1) return 0;
  out = settings_;
  return 1;
}

// The settings both seed the window and receive the result. Without a display it returns 0, which
// the caller cannot tell from a cancel.
int displayPresetDialog(QuoDialog& alerts, int language, const char* alertName, PresetSettings& settings) {
  if (!ak::displayAvailable()) return 0;
  ak::ensureApplication();
  SavePresetWindow w(alerts, language, alertName, settings);
  return w.run(settings);
}

}  // namespace ambrello
