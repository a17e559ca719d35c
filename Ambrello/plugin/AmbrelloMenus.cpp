// The menus that reach presets and files: the Presets page menu (313), the menu bar's "Preset"
// and "Help" menus, the page menus of the buttons 160..164, the preset list's context menu, the
// language pop-up and the choice of the own-defaults file.
#include "AmbrelloPlugin.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "AmbrelloBrowser.h"
#include "AmbrelloEvents.h"
#include "AmbrelloFiles.h"
#include "MacRoman.h"
#include "QuoText.h"

using namespace ambrello;

namespace {

constexpr char kAmbrelloWebPage[] = "https://www.quillon.example/ambrello";

// A menu's items in the dialog's encoding.
void item(QuoDialog& d, QuoMenu* m, int tag, const std::string& utf8, int flags = 0, QuoMenu* sub = nullptr) {
  // The framework's menus take MacRoman, while preset and category names are UTF-8, so such text
  // goes in through here; text from langText2 is inserted directly.
  d.insertMenuItem(m, tag, ak::utf8ToMacRoman(utf8).c_str(), flags, sub);
}

}  // namespace

// Both file panels start in the preset folder again, and the file last chosen in either is
// forgotten.
void AmbrelloPlugin::resetPanelFolders() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  presetOpenPath_ = presetSavePath_ = folder;
}

void AmbrelloPlugin::refreshOwnPresets() { initPresetImages(true); }

// Items 1 to 4 are the same commands in the Presets page menu and the "Preset" menu, so both hand
// their choice here first. A return of 1 means the item was a file command, even if its dialog was
// cancelled; 0 lets the caller go on with its own items.
int AmbrelloPlugin::presetFileCommand(int item) {
  switch (item) {
    case 1:
      openPresetDialog();
      return 1;
    case 2: {
      // The file panels leave presetSettings.folder at the folder of the last chosen file, so this
      // command sets it back to the preset folder before saving.
      char folder[kQuoStrLen];
      getPresetFolder(folder);
      presetSettings.folder = folder;
      doSavePreset();
      return 1;
    }
    case 3:
      savePresetDialog();
      return 1;
    case 4:
      resetPanelFolders();
      return 1;
    default:
      return 0;
  }
}

// The value of control 313 packs the list's source, size step and label switch. The menu unpacks
// it, changes one of the three and packs it again; every path returns 1.
int AmbrelloPlugin::onPresetsMenu() {
  PresetMenuBits b = decodePresetMenu(getCtlVal(313));
  QuoMenu* menu = createPopupMenu(313);
  if (!menu) return 1;
  for (int i = 0; i < 3; ++i) insertMenuItem(menu, i + 1, langText2(i == 0 ? 154 : i == 1 ? 155 : 160), 0);
  insertMenuItem(menu, 4, langText2(75), 0);
  insertMenuItem(menu, 5, "---", 0);
  for (int i = 0; i < 3; ++i) insertMenuItem(menu, 6 + i, langText2(161 + i), b.source == i ? 8 : 0);
  insertMenuItem(menu, 9, "---", 0);
  // With source 2 the size and label items get flag 3 whatever their setting; otherwise flag 8
  // goes to the current one.
  for (int i = 0; i < 5; ++i)
    insertMenuItem(menu, 10 + i, langText2(164 + i), b.source == 2 ? 3 : b.sizeStep == i ? 8 : 0);
  insertMenuItem(menu, 15, "---", 0);
  insertMenuItem(menu, 16, langText2(169), b.source == 2 ? 3 : b.labels ? 8 : 0);
  const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  destroyMenu(menu);
  storeGroupStates();
  if (presetFileCommand(chosen)) return 1;
  // After this test only 6..8, 10..14 and 16 are left, which is why the last branch below can take
  // its item to be the label switch.
  if (chosen < 6 || chosen == 9 || chosen == 15 || chosen > 16) return 1;
  // The list is rebuilt below, so its scroll position is kept here and put back at the end.
  topPresetItem = getCtlItemTop(124);
  bool render = false;
  if (chosen == 6 || chosen == 7) {
    enableCtl(331, -1);
    b.source = chosen - 6;
    render = true;
  } else if (chosen == 8) {
    enableCtl(331, 0);
    // Event data 65535 tells OnCtl that 331 already has its new value and only the list needs
    // resizing. With ordinary click data OnCtl would toggle the value back to 1.
    if (getCtlVal(331)) {
      setCtlVal(331, 0);
      triggerEvent(331, EV_CLICK, 65535);
    }
    b.source = 2;
  } else if (chosen >= 10 && chosen <= 14) {
    b.sizeStep = chosen - 10;
    render = true;
  } else {
    b.labels = !b.labels;
  }
  setCtlVal(313, encodePresetMenu(b));
  applyPresetListDisplay();
  // Sources 0 and 1 and a new size step need the images again; source 2 and the label switch only
  // rebuild the list.
  if (render) initPresetImages(false);
  else initPresetList();
  setCtlItemTop(124, topPresetItem);
  return 1;
}

// Control 357 holds the menu bar's position. OnCtl comes here only for 0 and 3, so whatever is not
// 3 builds the "Preset" menu.
int AmbrelloPlugin::onPresetAndHelpMenu() {
  const int bar = getCtlVal(357);
  QuoMenu* menu = createPopupMenu(357);
  if (!menu) return 0;
  if (bar == 3) {
    insertMenuItem(menu, 2, langText2(67), 0);
    insertMenuItem(menu, 3, "---", 0);
    insertMenuItem(menu, 4, langText2(68), 0);
    insertMenuItem(menu, 5, "---", 0);
    insertMenuItem(menu, 6, langText2(69), 0);
    const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
    destroyMenu(menu);
    // The click reaches onHelpButton by way of OnCtl, so the menu and the button open the manual
    // through the same code.
    if (chosen == 2) triggerEvent(98, EV_CLICK, 0);
    else if (chosen == 4) LaunchURL(kAmbrelloWebPage);
    else if (chosen == 6) showAmbrelloAbout();
    return 0;
  }
  // "Preset": the file commands, then one submenu per category.
  insertMenuItem(menu, 1, langText2(154), 0);
  insertMenuItem(menu, 2, langText2(155), 0);
  insertMenuItem(menu, 3, langText2(160), 0);
  insertMenuItem(menu, 4, langText2(75), 0);
  insertMenuItem(menu, 5, "---", 0);
  for (int c = 0; c < kPresetCategories; ++c) {
    if (c == 3 || c == 15) insertMenuItem(menu, 0, "---", 0);
    QuoMenu* sub = createSubMenu();
    if (c == 0) {
      // Category 0 holds built-in row 0 and then the user's own files. Built-in rows are tagged
      // 100 + row and own files 1000 + index, so row 12 is 112 and the third file is 1002.
      item(*this, sub, 100, presetName(0, presetLanguage));
      for (size_t i = 0; i < ownPresets_.size(); ++i)
        item(*this, sub, 1000 + int(i), std::filesystem::path(ownPresets_[i]).stem().string());
    } else {
      for (int p = kPresetBound[c]; p < kPresetBound[c + 1]; ++p) item(*this, sub, 100 + p, presetName(p, presetLanguage));
    }
    item(*this, menu, 6 + c, presetCategoryName(c, presetLanguage), 0, sub);
  }
  const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  destroyMenu(menu);
  if (presetFileCommand(chosen)) return 0;
  const bool combine = getCtlVal(351) != 0;
  if (chosen >= 1000 && chosen - 1000 < int(ownPresets_.size())) {
    std::string error;
    // This refers into ownPresets_, so that list must not be rebuilt before the title below has
    // been set.
    const std::string& path = ownPresets_[size_t(chosen - 1000)];
    if (!changeSettings([&](PresetTarget t) { return openPreset(path, combine, t, &error); }))
      ErrorOk("%s", langMessage(157, "", error).c_str());
    else
      setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle,
                     ak::utf8ToMacRoman(std::filesystem::path(path).stem().string()).c_str());
    doAction(CTLACTION_PREVIEW);
  } else if (chosen >= 100 && chosen < 100 + kPresetRows) {
    changeSettings([&](PresetTarget t) { return setPreset(t, chosen - 100, combine); });
    presetApplied(chosen - 100);
    doAction(CTLACTION_PREVIEW);
  }
  return 0;
}

int AmbrelloPlugin::onHelpButton() {
  char path[kQuoStrLen];
  // The manual in the bundle's resources; a missing one is not reported.
  if (CreateRsrcFolderName2(kAmbrelloConfig.bundleId, path, sizeof path) &&
      quoAppend(path, sizeof path, "AmbrelloManual.pdf"))
    OpenDocument(path);
  return 1;
}

// Works in three steps: the button and its page's bar pick the categories, the menu is built from
// them, and the choice is applied according to the first category. Ordinary presets use their row
// number as tag; the colour menu and the special items 901 and 999 have tags of their own and are
// told apart after tracking.
int AmbrelloPlugin::doArrowMenu(int n) {
  // The categories of the page shown; -1 marks a single "None" item (999), -2 the RGB curve looks.
  std::vector<int> cats;
  bool separators = true;
  // The neutral filters: all, their first four rows (FX1 / Color), or all but the polarizers.
  enum { kAllNeutral, kFirstFour, kNoPolarizers } neutral = kAllNeutral;
  switch (n) {
    case 160: {
      const int bar = getCtlVal(352);
      if (bar == 0) cats = {9};
      else if (bar == 1) cats = {getCtlVal(348) == 1 ? 10 : 5};
      else if (bar == 2) cats = {-2};
      else cats = {11};
      break;
    }
    case 161: cats = {3}; break;
    case 162: cats = {getCtlVal(356) == 1 ? 21 : -1}; break;
    case 163: {
      const int bar = getCtlVal(354);
      if (bar == 0) cats = {15, 16, 7}, separators = false, neutral = kFirstFour;
      else if (bar == 1) cats = {17};
      else if (bar == 2) cats = {6};
      else cats = {7}, neutral = kNoPolarizers;
      break;
    }
    case 164: {
      const int bar = getCtlVal(355);
      if (bar == 0) cats = {8};
      else if (bar == 1) cats = {20, 13}, separators = false;
      else if (bar == 2) cats = {12, 4}, separators = false;
      else cats = {14};
      break;
    }
    default: return 0;
  }
  QuoMenu* menu = createPopupMenu(n);
  if (!menu) return 1;
  const int lang = presetLanguage;
  int counter = 0;
  // The first category cannot stand in for this: with {12, 4} the film item belongs to category 4,
  // so 901 must lead to kPresetBound[4] and not to kPresetBound[12].
  int filmCat = 3;  // the category of item 901
  auto separator = [&](QuoMenu* m) { insertMenuItem(m, 1000 + counter++, "---", 0); };
  for (size_t i = 0; i < cats.size(); ++i) {
    const int c = cats[i];
    if (i > 0) separator(menu);
    if (c == -1 || c == -2) {
      item(*this, menu, 999, presetName(0, lang));
      if (c == -2) {
        separator(menu);
        for (int p = 0; p < kPresetRows; ++p) {
          // A row starts with its number of groups, then gives for each group its number, a count
          // and that many values.
          const std::vector<int>& r = presetValue(p);
          // Exactly three groups: the red, green and blue curves in this order.
          if (r[0] != 3) continue;
          size_t at = 1;
          bool rgb = true;
          for (int g = 3; g <= 5 && rgb; ++g) {
            rgb = at + 1 < r.size() && r[at] == g;
            // Steps over the group's number, its count and its values. In {3, 3,2,a,b, 4,1,c, 5,0}
            // the groups start at 1, 5 and 8, so the row qualifies. A negative count is taken as
            // 0, and a row that ends early fails the size test on the next round.
            at += 2 + size_t(std::max(0, at + 1 < r.size() ? r[at + 1] : 0));
          }
          if (rgb) item(*this, menu, p, presetName(p, lang));
        }
      }
    } else if (c == 6) {
      // The colour menu: the colours and a submenu of the seven directions.
      item(*this, menu, 1, gradColourName(0, lang));
      insertMenuItem(menu, 2, "---", 0);
      QuoMenu* dirs = createSubMenu();
      for (int d = 0; d < 7; ++d) item(*this, dirs, 500 + d, lang ? kGradNameDE[d] : kGradNameEN[d], getCtlVal(182) == d ? 8 : 0);
      insertMenuItem(menu, 3, "Gradient", 0, dirs);
      insertMenuItem(menu, 4, "---", 0);
      for (int k = 1; k < 28; ++k) item(*this, menu, 4 + k, gradColourName(k, lang));
    } else if (c == 3 || c == 4) {
      // Films by maker; grains in a submenu of their own.
      const int first = kPresetBound[c];
      filmCat = c;
      item(*this, menu, 901, presetName(first, lang));
      QuoMenu* subs[5] = {};
      // Only category 4 has a grain submenu. For category 3 this stays null, and the sorting below
      // never picks index 0 there.
      subs[0] = c == 4 ? createSubMenu() : nullptr;
      if (c == 4) insertMenuItem(menu, 902, langText2(38), 0, subs[0]);
      else insertMenuItem(menu, 902, "---", 0);
      const char* makers[3] = {"Agfa", "Fuji", "Kodak"};
      for (int m = 0; m < 4; ++m) {
        subs[m + 1] = createSubMenu();
        insertMenuItem(menu, 903 + m, m < 3 ? makers[m] : langText2(39), 0, subs[m + 1]);
      }
      for (int p = first + 1; p < kPresetBound[c + 1]; ++p) {
        // Sorting goes by the English name in either language, so a preset stays in the same
        // submenu. The first match wins: in category 4 a name with both "Grain" and "Kodak" lands
        // among the grains. Names without a match go to the last submenu.
        const std::string en = kPresetNameEN[p];
        int s = 4;
        if (c == 4 && (en.find("Grain") != std::string::npos || en.find("korn") != std::string::npos ||
                       en.find("Korn") != std::string::npos))
          s = 0;
        else if (en.find("Agfa") != std::string::npos) s = 1;
        else if (en.find("Fuji") != std::string::npos) s = 2;
        else if (en.find("Koda") != std::string::npos) s = 3;
        item(*this, subs[s], p, presetName(p, lang));
      }
    } else {
      const std::vector<int>& seps = presetSeparators(c);
      const bool withSeps = separators && !(c >= 15 && c <= 17);
      for (int p = kPresetBound[c], o = 0; p < kPresetBound[c + 1]; ++p, ++o) {
        // Here o is the row's offset in its category: kFirstFour keeps 0 to 3, kNoPolarizers drops
        // 1 to 3 and keeps 0 and everything from 4 on.
        if (c == 7 && ((neutral == kFirstFour && o > 3) || (neutral == kNoPolarizers && o >= 1 && o <= 3))) continue;
        item(*this, menu, p, presetName(p, lang));
        // The table lists the offsets that a separator follows; none is added after a category's
        // last row, so the menu cannot end in one.
        if (withSeps && p + 1 < kPresetBound[c + 1] && std::find(seps.begin(), seps.end(), o) != seps.end())
          separator(menu);
      }
    }
  }
  const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  destroyMenu(menu);
  const int firstCat = cats.front();
  const bool gradMenu = firstCat == 6 || firstCat == 7;
  // Holding Control while choosing combines the preset with the current settings just as box 351
  // does.
  const bool combine = getCtlVal(351) != 0 || getModifiers() == MODKEY_CONTROL;
  if (chosen <= 0) {
    // OnCtl answers a click on 76 by laying out its type controls, which happens here even when
    // the menu is dismissed.
    if (gradMenu) triggerEvent(76, EV_CLICK, 0);
    return 1;
  }
  if (firstCat == 6) {
    changeSettings([&](PresetTarget t) {
      // Item 1 is the category's first row. Tags 5 to 31 set a colour with the direction now in
      // control 182, so 7 means colour 3; tags 500 to 506 pass -1 for the colour and only name a
      // direction.
      if (chosen == 1) setPreset(t, kPresetBound[6], true);
      else if (chosen >= 5 && chosen <= 31) setPhotoModeGrad(t, chosen - 4, getCtlVal(182), true);
      else if (chosen >= 500 && chosen <= 506) setPhotoModeGrad(t, -1, chosen - 500, true);
      return true;
    });
    // The next opening of the menu ticks the direction held in this control.
    if (chosen >= 500 && chosen <= 506) setCtlVal(182, chosen - 500);
  } else if (chosen == 999) {
    // Back to the defaults: the curve groups with their curves, or the brush or fade controls.
    const std::vector<int> groups = firstCat == -2 ? std::vector<int>{3, 4, 5} : std::vector<int>{getCtlVal(356) == 0 ? 24 : 26};
    changeSettings([&](PresetTarget t) {
      for (int g : groups) {
        // Each control of the group takes its table default; only groups up to 6 also have a curve
        // to reset.
        for (int c : effectGroup(g).ctls) t.v[c] = ctl[size_t(c)].defVal;
        if (g <= 6) resetCurve(*t.ws, g);
      }
      return true;
    });
  } else {
    // Item 901 stands for the film category's first row and is always combined, whatever box 351
    // says.
    const int row = chosen == 901 ? kPresetBound[filmCat] : chosen;
    if (row >= 0 && row < kPresetRows) {
      changeSettings([&](PresetTarget t) {
        // The first row of category 9 needs curve 0 reset before it is applied, inside the same
        // change, so both steps take effect together or not at all.
        if (row == kPresetBound[9]) resetCurve(*t.ws, 0);
        return setPreset(t, row, chosen == 901 || combine);
      });
      presetApplied(row);
    }
  }
  if (gradMenu) triggerEvent(76, EV_CLICK, 0);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// Lists the effect groups in use, each leading to its controls, and adds the seven directions when
// the current built-in preset is a gradient. If no group is in use there is no menu.
int AmbrelloPlugin::onPresetContextMenu() {
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
  GroupFlags active;
  if (activatePresetSettings(v, ws, active) == 0) return 1;
  QuoMenu* menu = createPopupMenu(124);
  if (!menu) return 1;
  // Tags start at 1 so that group 0 differs from a menu closed without a choice.
  for (int g = 0; g < kEffectGroups; ++g)
    if (active.on[g]) item(*this, menu, g + 1, std::string(effectGroupName(g, presetLanguage)) + "...");
  const int row = getBuiltInPresetNumber();
  // The row is negative when no built-in preset matches, so it is tested before it is used as an
  // index.
  const bool grad = row >= 0 && getPresetGroup(row) == 6;
  if (grad) {
    insertMenuItem(menu, 100, "---", 0);
    for (int d = 0; d < 7; ++d) item(*this, menu, 101 + d, presetLanguage ? kGradNameDE[d] : kGradNameEN[d]);
  }
  const int chosen = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  destroyMenu(menu);
  if (chosen >= 1 && chosen <= kEffectGroups) {
    const int g = chosen - 1;
    // Groups 14 and 15 share position 14, and later ones move up by one: group 20 opens position
    // 19.
    triggerEvent(12, EV_USER, g < 15 ? g : g - 1);  // the group's position in the "Show" menu
  } else if (grad && chosen >= 101 && chosen <= 107) {
    setCtlVal(182, chosen - 101);
    // The result of setPhotoModeGrad is dropped and true returned, so changeSettings always takes
    // the values over.
    changeSettings([&](PresetTarget t) { return setPhotoModeGrad(t, -1, chosen - 101, true), true; });
  } else {
    return 1;
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// The group states are stored before applyLanguage relabels the dialog. The first tab is renamed
// only in Easy Mode, and only if the language has a text for it.
int AmbrelloPlugin::onLanguage() {
  if (windowShown) storeGroupStates();
  applyLanguage();
  if (getCtlVal(0) == 0 && *langText2(0)) renameTabs(310, langText2(0), 1);
  return 1;
}

// The panel starts with the present file. If nothing is chosen ownDefaults stays as it was,
// possibly empty, so callers test it again afterwards.
void AmbrelloPlugin::chooseOwnDefaults() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  char path[kQuoStrLen];
  quoCopyText(path, sizeof path, ownDefaults);
  if (getOpenFileName(path, sizeof path, folder, langText2(34), "amp") == 0) ownDefaults = path;
}
