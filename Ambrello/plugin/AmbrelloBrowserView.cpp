// The preset browser in the dialog: thumbnails of the picture or of test patterns rendered for
// every preset, the list filled by categories, and the preset texts of the dialog's language.
#include "AmbrelloPlugin.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "AmbrelloBrowser.h"
#include "AmbrelloEvents.h"
#include "AmbrelloFiles.h"
#include "MacRoman.h"

using namespace ambrello;

namespace {

constexpr int kPictureArray = 41;

// The test-pattern bases of one thumbnail size, shared by every dialog of the process.
struct PatternBases {
  int setting = -1;
  Rgb kind[5];
};
PatternBases& patternBases() {
  static PatternBases b;
  return b;
}

// The bitmaps an image list's cells show, filled in place as their thumbnails are rendered.
// Kept for the process, like the lists.
struct ThumbSlots {
  std::vector<std::shared_ptr<QuoBitmap>> bitmaps;
  std::vector<uint8_t> kinds;  // the pattern base of each preset
  std::vector<uint8_t> todo;   // 1 while its thumbnail is still to be rendered
  int left = 0;                // how many are
  int next = 0;                // the rendering goes on in list order from here
  int round = 0;               // how many this round of rendering began with
  int rendered = 0;
  double seconds = 0;
};
ThumbSlots& thumbSlots(int list) {
  static ThumbSlots slots[2];
  return slots[list ? 1 : 0];
}

// The presets whose cells the list shows now, from its rows in sight.
std::vector<int> slotsInSight(const PresetListView& list, int height, const ThumbSlots& slots) {
  std::vector<int> out;
  const size_t C = size_t(std::max(1, list.columns()));
  const int from = std::max(0, list.getItemTop() - 1);  // a row partly in sight above
  const int bottom = list.rowTop(from) + height + list.heightOfRow(from);
  for (int row = from; size_t(row) * C < list.m_listItems.size() && list.rowTop(row) < bottom; ++row)
    for (size_t k = size_t(row) * C; k < std::min((size_t(row) + 1) * C, list.m_listItems.size()); ++k) {
      const QuoBitmap* shown = list.m_listItems[k].m_image.get();
      for (size_t i = 0; shown && i < slots.bitmaps.size(); ++i)
        if (slots.bitmaps[i].get() == shown) out.push_back(int(i));
    }
  return out;
}

std::string macRoman(const char* utf8) { return ak::utf8ToMacRoman(utf8); }

}  // namespace

Rgb AmbrelloPlugin::imageThumbnail(int w, int h) {
  Rgb pic;
  if (createThumb(kPictureArray, w, h)) {
    pic.w = getArrayDim(kPictureArray, 0), pic.h = getArrayDim(kPictureArray, 1);
    pic.px.resize(size_t(pic.w) * size_t(pic.h) * 3);
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x)
        for (int z = 0; z < 3; ++z) pic.at(x, y)[z] = uint8_t(getArray(kPictureArray, x, y, z));
    freeArray(kPictureArray);
  }
  if (pic.w < 1 || pic.h < 1) {
    // No reduced image from the host: a grey picture of the size asked for.
    pic.w = std::max(1, w), pic.h = std::max(1, h);
    pic.px.assign(size_t(pic.w) * size_t(pic.h) * 3, 128);
  }
  return pic;
}

void AmbrelloPlugin::setThumbSize(int setting) {
  if (const int side = thumbSizeFor(setting); side > 0) thumbSize = side, thumbSizeSetting = setting;
}

void AmbrelloPlugin::applyPresetListDisplay() {
  const PresetMenuBits b = decodePresetMenu(getCtlVal(313));
  imageListNr = b.source == 1 ? 1 : 0;
  if (b.sizeStep >= 0) setThumbSize(b.sizeStep);
  PresetListView::setShowImages(b.source != 2);
  PresetListView::setShowLabels(b.labels);
}

void AmbrelloPlugin::initPresetImages(bool refreshOwn) {
  if (!dynamic_cast<PresetListView*>(ctl[124].view)) return;
  ownPresets_ = readOwnPresets();
  const int listNr = imageListNr ? 1 : 0;
  const int own = int(ownPresets_.size()), total = kPresetRows + own;
  // The bases: the picture framed, or the five patterns framed, for the thumbnail size.
  bool changed = false;
  if (listNr == 0 && imageBaseSetting_ != thumbSizeSetting) {
    imageBase_ = dropShadow(imageThumbnail(thumbSize - 4, thumbSize - 4));
    imageBaseSetting_ = thumbSizeSetting;
    changed = true;
  }
  PatternBases& patterns = patternBases();
  if (listNr == 1 && patterns.setting != thumbSizeSetting) {
    for (int k = 0; k < 5; ++k) patterns.kind[k] = testPattern(k, thumbSize, thumbSize);
    patterns.setting = thumbSizeSetting;
    changed = true;
  }
  ThumbSlots& slots = thumbSlots(listNr);
  const bool whole = changed || !getImageList(listNr) || int(slots.bitmaps.size()) < kPresetRows;
  if (!whole && !refreshOwn) {
    initPresetList();
    if (slots.left > 0) scheduleThumbnails();  // left unfinished by an earlier dialog
    return;
  }
  const int first = whole ? 0 : kPresetRows;
  if (whole) {
    allocImageList(listNr, thumbSize, thumbSize, total);
    slots = ThumbSlots{};
  }
  slots.bitmaps.resize(size_t(first));
  slots.kinds.resize(size_t(first));
  slots.todo.resize(size_t(first));
  slots.left = int(std::count(slots.todo.begin(), slots.todo.end(), 1));
  slots.next = std::min(slots.next, first);
  const int pendingBefore = slots.left;

  // Every cell shows its base at once; the thumbnails are rendered into these bitmaps later.
  // On test patterns the base changes at the first preset of some categories; rows without
  // effect groups show the grey base (the first of "Color Film" its film strip).
  int kind = 0;
  if (listNr == 1)
    for (int q = 0; q < first; ++q) kind = patternBaseAt(q, kind);
  for (int p = first; p < total; ++p) {
    if (listNr == 1) kind = patternBaseAt(p, kind);
    const bool plain = p < kPresetRows && presetValue(p)[0] < 1;
    const Rgb& base = listNr == 0 ? imageBase_ : patterns.kind[plain ? (p == kPresetBound[3] ? 4 : 0) : kind];
    auto bm = std::make_shared<QuoBitmap>(base.w, base.h, 3);
    std::copy(base.px.begin(), base.px.end(), bm->pixels.begin());
    putImageList(listNr, p, bm);
    slots.bitmaps.push_back(std::move(bm));
    slots.kinds.push_back(uint8_t(kind));
    slots.todo.push_back(!plain && p > 0);  // "None" and the rows without effects are their base
    slots.left += slots.todo.back();
  }
  // The progress goes over the new presets (their plain rows done at once) and those still due.
  slots.round = pendingBefore + total - std::max(first, 1);
  initPresetList();
  scheduleThumbnails();
}

bool AmbrelloPlugin::presetThumbnailsDone() const {
  return thumbSlots(imageListNr ? 1 : 0).left == 0;
}

void AmbrelloPlugin::scheduleThumbnails() {
  if (thumbsScheduled_) return;
  thumbsScheduled_ = true;
  // One slice per turn of the event loop: the dialog shows and answers the user meanwhile.
  ak::singleShot(0, [this, alive = std::weak_ptr<int>(thumbsAlive_)] {
    if (alive.expired()) return;
    thumbsScheduled_ = false;
    if (!ctx.dialogUp) return;
    if (renderThumbnailSlice()) thumbnailsFinished();
    else scheduleThumbnails();
  });
}

bool AmbrelloPlugin::renderThumbnailSlice() {
  constexpr double kSliceSeconds = 0.03;
  const int listNr = imageListNr ? 1 : 0;
  ThumbSlots& slots = thumbSlots(listNr);
  const int total = int(slots.bitmaps.size());
  // Thumbnails render on the small picture with the image's scale, so size-dependent effects
  // (grain, frames, blurs) look as they will on the image; the user's settings stay untouched.
  const int picW = (listNr == 0 ? imageBase_.w : thumbSize) - 4;
  const int scale = std::max(1, ctx.filterWidth / std::max(1, picW));
  const PatternBases& patterns = patternBases();
  const auto start = std::chrono::steady_clock::now();
  auto render = [&](int p) {
    const Rgb& base = listNr == 0 ? imageBase_ : patterns.kind[slots.kinds[size_t(p)]];
    Rgb t;
    if (p < kPresetRows) t = presetThumbnail(base, p, scale, listNr == 1);
    else if (size_t(p - kPresetRows) < ownPresets_.size()) ownPresetThumbnail(base, ownPresets_[size_t(p - kPresetRows)], scale, &t);
    QuoBitmap& bm = *slots.bitmaps[size_t(p)];
    if (t.w == bm.width && t.h == bm.height) std::copy(t.px.begin(), t.px.end(), bm.pixels.begin());
    slots.todo[size_t(p)] = 0;
    --slots.left;
    ++slots.rendered;
  };
  auto timeLeft = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kSliceSeconds;
  };
  // The cells in sight first, then the list in order; at least one thumbnail a slice.
  std::vector<int> order;
  if (auto* list = dynamic_cast<PresetListView*>(ctl[124].view)) order = slotsInSight(*list, getCtlPos(124, 3), slots);
  bool any = false;
  for (int p : order)
    if (slots.todo[size_t(p)] && (!any || timeLeft())) render(p), any = true;
  for (; slots.left > 0 && slots.next < total && (!any || timeLeft()); ++slots.next)
    if (slots.todo[size_t(slots.next)]) render(slots.next), any = true;
  slots.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The bar takes the render time's place, as in a preview's render (which may have come
  // between two slices).
  enableCtl(315, 0);
  enableCtl(396, 3);
  updateProgress(slots.round - slots.left, slots.round);
  if (auto* list = dynamic_cast<PresetListView*>(ctl[124].view)) list->redisplay();
  return slots.left == 0;
}

void AmbrelloPlugin::thumbnailsFinished() {
  const ThumbSlots& slots = thumbSlots(imageListNr ? 1 : 0);
  char tip[96];
  std::snprintf(tip, sizeof tip, "%.0f ms/thumb\n%.3f s for %d thumbs",
                slots.rendered ? 1000.0 * slots.seconds / slots.rendered : 0.0, slots.seconds, slots.rendered);
  setCtlToolTip(315, tip);
  updateProgress(0, 1);
  enableCtl(396, 2);
  enableCtl(315, 3);
}

void AmbrelloPlugin::initPresetList() {
  auto* list = dynamic_cast<PresetListView*>(ctl[124].view);
  if (!list) return;
  const QuoImageList* images = getImageList(imageListNr ? 1 : 0);
  const bool useImages = images && !images->empty() && PresetListView::getShowImages();
  list->setImagesList(useImages ? images : nullptr);
  setCtlImageList(124, useImages ? images : nullptr);
  const int cellW = useImages ? std::max(1, (*images)[0]->width) : 0;
  list->setColumns(useImages ? std::max(1, int(getCtlPos(124, 2)) / cellW) : 1);
  std::vector<std::string> names;
  for (const std::string& path : ownPresets_) names.push_back(std::filesystem::path(path).stem().string());
  list->m_listGroups.clear();
  const std::vector<ListEntry> entries = presetListEntries(getCtlVal(349), names, presetLanguage);
  const bool grouped = !entries.empty() && entries.front().isGroup;
  if (grouped)
    for (int g = 0; g < kPresetCategories; ++g) list->m_listGroups.push_back(ListGroupItem{});
  list->clearItemsList();
  for (const ListEntry& e : entries) {
    if (e.isGroup) {
      ListGroupItem& g = list->m_listGroups[size_t(e.group)];
      g.setGroupTitle(macRoman(e.text.c_str()).c_str());
      g.setGroupState(groupStates[e.group] != 0);
      continue;
    }
    QuoImageTextCell c;
    // Own presets' names are the file system's (UTF-8); the tables' texts too.
    c.text = macRoman(e.text.c_str());
    if (useImages) c.m_image = list->getImageAtIndex(e.thumbnail);
    c.m_idx = e.cell;
    c.m_belongsToGroup = grouped ? e.group : -1;
    if (grouped) list->m_listGroups[size_t(e.group)].addObj(c);
    else list->getListPtr()->push_back(c);
  }
  if (grouped) list->updateItemsList();
  list->table.reloadData();
}

int AmbrelloPlugin::onPresetList() {
  const int cell = getCtlVal(124), own = int(ownPresets_.size());
  if (cell < 0) return 1;
  const bool combine = getModifiers() == MODKEY_CONTROL || getCtlVal(351) != 0;
  std::string error;
  const int k = comboGroup(getCtlVal(349));
  if (k <= 0 && cell >= 1 && cell <= own) {
    const std::string& path = ownPresets_[size_t(cell - 1)];
    if (!changeSettings([&](PresetTarget t) { return openPreset(path, combine, t, &error); })) {
      ErrorOk("%s", langMessage(157, "", error).c_str());
      return 1;
    }
    const std::filesystem::path p(path);
    presetSettings.folder = p.parent_path().string() + "/";
    presetSettings.name = ak::utf8ToMacRoman(p.stem().string());
    setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle, presetSettings.name.c_str());
    builtInPreset_ = 0;
  } else {
    const int row = std::clamp(k < 0 ? (cell == 0 ? 0 : cell - own) : kPresetBound[k] + cell, 0, kPresetRows - 1);
    changeSettings([&](PresetTarget t) { return setPreset(t, row, combine); });
    builtInPreset_ = row;
    presetSettings.name = macRoman(presetName(row, presetLanguage));
    presetApplied(row);
  }
  // The preset's reset of the settings leaves the clicked cell selected.
  setCtlVal(124, cell);
  if (getCtlVal(0) == 0) displayControls(std::max(builtInPreset_, 0));
  doAction(CTLACTION_PREVIEW);
  return 1;
}

void AmbrelloPlugin::initPresetCombo() {
  const char* showAll = *langText2(130) ? langText2(130) : "Show All";
  const int v = std::max(0, getCtlVal(349));
  setCtlText(349, ak::utf8ToMacRoman(presetComboItems(presetLanguage, ak::macRomanToUtf8(showAll))).c_str());
  setCtlVal(349, v);
}

void AmbrelloPlugin::initPresetPhotoCombos() {
  for (int i = 0; i < 12; ++i) {
    const int n = 170 + i;
    if (!ctl[size_t(n)].view) continue;
    const int v = std::max(0, getCtlVal(n));
    setCtlText(n, macRoman(photoPopupItems(i + 3, &photoRows_[i], presetLanguage != 0).c_str()).c_str());
    setComboLabel(n, macRoman(presetCategoryName(i + 3, presetLanguage)).c_str());
    setCtlVal(n, v);
  }
  // The Color Grad's direction names in the language; the last one shortened, as the pop-up
  // beside the colour has no room for "Reflector".
  if (ctl[182].view) {
    const int v = std::max(0, getCtlVal(182));
    std::string items;
    for (int d = 0; d < 7; ++d) items += std::string(d ? "|" : "") + (d == 6 ? "Refl." : presetLanguage ? kGradNameDE[d] : kGradNameEN[d]);
    setCtlText(182, items.c_str());
    setCtlVal(182, v);
  }
}

void AmbrelloPlugin::setPresetLanguage(int language) {
  presetLanguage = language ? 1 : 0;
  initPresetList();
  initPresetCombo();
  initPresetPhotoCombos();
}

void AmbrelloPlugin::onDialogShown() {
  applyPresetListDisplay();
  initPresetImages(true);
  if (topPresetItem >= 0) setCtlItemTop(124, topPresetItem);
  // Names only have no wide list; a wide list kept from the last dialog is laid out again.
  if (decodePresetMenu(getCtlVal(313)).source == 2) enableCtl(331, 0);
  else if (getCtlVal(310) == 0 && getCtlVal(331)) triggerEvent(331, EV_CLICK, 65535);
}

void AmbrelloPlugin::sizePresetList(bool wide, int data) {
  const int top = getCtlItemTop(124);
  const int lx = getCtlPos(124, 0), ly = getCtlPos(124, 1), lw = getCtlPos(124, 2), lh = getCtlPos(124, 3);
  const int px = getCtlPos(397, 0), py = getCtlPos(397, 1), pw = getCtlPos(397, 2), ph = getCtlPos(397, 3);
  if (wide) {
    // The list takes half the dialog, its right edge kept; the preview gives up the room.
    const int d = lw - getDialogWidth() / 2;
    setCtlPos(397, px, py, pw + d + 16, ph);
    setCtlPos(124, lx + 16 + d, ly, getDialogWidth() / 2 - 16, lh);
    setCtlImage(ctl[331].view, "arrow_right.png");
  } else {
    const int gap = getCtlDefPos(310, 0) - (getCtlDefPos(397, 0) + getCtlDefPos(397, 2));
    const int w = getCtlPos(310, 0) - px - gap;
    setCtlPos(397, px, py, w, ph);
    // Back in front of the tab view, where the layout keeps it.
    setCtlPos(124, getCtlPos(310, 0) + 4, ly, getCtlDefPos(124, 2), lh);
    setCtlImage(ctl[331].view, "arrow_left.png");
  }
  setCtlItemTop(124, top);
  doAction(CTLACTION_REFETCH);
  if (data != 61166) {
    if (getCtlVal(129) == 26) triggerEvent(129, EV_CLICK, 0);
    else if (getCtlVal(331) != 1) doAction(CTLACTION_PREVIEW);
  }
  initPresetList();
}

void AmbrelloPlugin::presetApplied(int row) {
  const int k = getPresetGroup(row);
  // The Photography pop-up of the preset's category shows it (the mode's own choices stay).
  if (getCtlVal(0) != 2 && k >= 3 && k <= 14) {
    int want = row;
    if (k == 6) {
      const int o = row - kPresetBound[6];
      want = o % 2 ? (o + 1) / 2 : o / 2;
      setCtlVal(182, o % 2 ? 0 : 4);
    }
    const std::vector<int>& rows = photoRows_[k - 3];
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == want) setCtlVal(167 + k, int(i));
  }
  setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle, macRoman(presetName(row, presetLanguage)).c_str());
}
