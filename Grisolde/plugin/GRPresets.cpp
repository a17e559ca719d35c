/*
 * Turns a preset code into control values in the record plus a list of follow-ups for the dialog.
 * The code's category picks one method of a short-lived helper, which reads a table row, writes
 * the record and appends clicks, tile changes and visibility changes to the effects. Two other
 * functions work in the opposite direction, giving the codes that stand for a pop-up value or a
 * tile. The code arithmetic in both directions must agree, so a new item or separator has to be
 * added on each side. The reset values at the end are independent of the codes.
 */
#include "GRPresets.h"

#include <algorithm>
#include <cstring>

#include "GRControls.h"
#include "GRSettings.h"

namespace grisolde {
namespace {

// Row k of a table, or zeros past its end.
template <size_t N, size_t W>
const int* row(const int (&t)[N][W], int k) {
  // Sixteen zeros cover the widest table, which has eight columns, so callers can read each column
  // of a missing row.
  static constexpr int kZeros[16] = {};
  // Both bounds matter: film code 301 asks for row -3 and grain code 207 for row 6 of 6, and both
  // then get zeros.
  return k >= 0 && k < int(N) ? t[k] : kZeros;
}

// Holds only references, so the record, context and effects must outlive it. Methods return false
// when they reject a code before touching anything.
struct Applier {
  Record& rec;
  const PresetContext& ctx;
  PresetEffects& fx;

  // Writes the value as given; popup() instead passes it through clampToControl first.
  void set(int n, int v) { rec[n] = v; }
  void popup(int n, int v) { rec[n] = clampToControl(n, v); }
  void clear() { fx.tile = PresetEffects::Tile::kClear, fx.col = fx.row = -1; }
  void tile(int col, int row) { fx.tile = PresetEffects::Tile::kSet, fx.col = col, fx.row = row; }
  // (i mod columns, i div columns)
  void tileAt(int i, int columns) { tile(i % columns, i / columns); }
  // Clicks are only queued here. Values a method sets after queuing one are therefore already in
  // the record once the method returns, but the queue order itself is kept.
  void click(int n, int data, bool when) {
    if (when) fx.clicks.emplace_back(n, data);
  }
  // True on page 2 and on the icon page that belongs to the category, so other pages do not get
  // the effect pop-up refreshed.
  bool on(int page) const { return ctx.page == 2 || ctx.page == page; }

  static constexpr int kInfraRedRanges[3] = {0, 128, 255};

  // Codes 123 to 125 change just the brightness, while the lower ones set method and contrast and
  // put brightness back to 0.
  bool filters(int c) {
    if (c > 125) return false;
    // Code 101 selects entry 0 and 105 selects entry 2; 100 and 102 to 104 leave the pop-up alone.
    if (c == 101) popup(172, 0);
    else if (c >= 105) popup(172, c - 103);
    // Code 111 is a separator without a tile, so 112 takes the seventh place: (112 - 110) % 4 = 2
    // and (112 - 106) / 4 = 1, which is column 2, row 1.
    if (c == 100) clear();
    else if (c >= 105 && c <= 111) tileAt(c - 105, 4);
    else if (c >= 112) tile((c - 110) % 4, (c - 106) / 4);
    const bool none = c == 100 || c == 104 || c == 111 || c == 118 || c == 122;
    if (c >= 123) {
      static constexpr int kDarken[3] = {-21, -43, -64};
      set(kBrightness, kDarken[c - 123]);
    } else {
      // Codes that match no branch below, such as 100 and 101, end with method 0 and contrast 0.
      int method = 0, contrast = 0;
      if (c == 102) contrast = -16;
      else if (c == 103) method = 1;
      else if ((c >= 105 && c <= 110) || (c >= 112 && c <= 117)) method = 3, set(kHue, kFilterHues[c - 105]);
      else if (c >= 119 && c <= 121) method = 6, set(kRange, kInfraRedRanges[c - 119]);
      if (none) set(kRange, 0);
      set(kMethod, method);
      set(kContrast, contrast);
      set(kBrightness, 0);
    }
    // Reads the method back from the record, so the brightness-only codes send the method that was
    // already set.
    click(kMethod, rec[kMethod], on(6));
    return true;
  }

  // Codes 201 to 206 fill two rows of three tiles: 203 lands on column 2, row 0 and 204 on column
  // 0, row 1.
  bool filmGrain(int c) {
    popup(171, c == 200 ? 0 : c - 199);
    if (c == 200) {
      clear();
      set(kGrain, 0);
    } else {
      if (c <= 203) tile((c - 201) % 3, 0);
      else tile((c - 204) % 3, (c - 204) / 3 + 1);
      const int* t = row(kFilmGrain, c - 201);
      set(kGrain, 3);
      set(kGrainIntensity, t[0]), set(kGrainSize, t[1]);
      set(kGrainHighlights, 0), set(kGrainShadows, 0), set(kGrainMidtones, 0), set(kUniform, 0);
    }
    click(kGrain, rec[kGrain], on(5));
    return true;
  }

  bool films(int c) {
    // The wipe comes before defaultHueRanges, so nothing that call writes is lost. Both happen for
    // code 300 as well.
    std::memset(rec.selective, 0, sizeof rec.selective);
    defaultHueRanges(rec);
    fx.hueDefaults = true;
    // The 356 group must be tested before 304, since it would match both. It maps to entries 2 to
    // 6, while 304 maps to entry 8.
    if (c == 300) popup(170, 0);
    else if (c >= 356) popup(170, c - 354);
    else if (c >= 304) popup(170, c - 296);
    if (c == 300) {
      clear();
      set(kSelective, 0);
      click(kSelective, 0, on(4));
      for (int n = 142; n <= 148; ++n) set(n, 0);
      set(kSelBrightness, 0), set(kSelContrast, 0), set(kImpact, 0);
      return true;
    }
    // The 356 group fills the first row of five, and the films from 304 start on row 1: 309 gives
    // column 0, row 2.
    if (c >= 356) tile(c - 356, 0);
    else if (c >= 304) tile((c - 304) % 5, (c - 304) / 5 + 1);
    const int* t = row(kFilms, c - 304);
    // The click is queued only when the mode really changes to 2, and it carries the film code
    // instead of the mode.
    if (rec[kSelective] != 2) {
      set(kSelective, 2);
      click(kSelective, c, on(4));
    }
    // Index 3 is skipped and keeps its present cell. Codes from 338 up, including 356 to 360, get
    // 50 here and the boost below.
    for (int x : {0, 1, 2, 4, 5, 6, 7}) rec.selective[x][4] = c < 338 ? 0 : 50;
    set(kBoost, c >= 338 ? 1 : 0);
    // Cell and slider must receive the same number, because the sliders 142 to 148 mirror column 0
    // of the first seven ranges.
    for (int x = 0; x < 7; ++x) rec.selective[x][0] = t[x], set(142 + x, t[x]);
    set(kSelBrightness, rec.selective[std::clamp(rec.selectedRange, 0, kRanges - 1)][0]);
    return true;
  }

  bool nd(int c) {
    popup(173, c - 399);
    // Separators 404 and 411 have no tile, so the amount subtracted grows after each one: 405
    // becomes tile 3 and 412 becomes tile 9.
    if (c == 400) clear();
    else tileAt(c <= 404 ? c - 401 : c <= 411 ? c - 402 : c - 403, 4);
    const int* t = row(kND, c - 400);
    set(kColorContrast, t[1]), set(kBrightness, t[2]);
    set(kMaskKind, t[0]);
    // Sends the preset code, not the mask kind, unlike most of the other pop-up clicks.
    click(kMaskKind, c, on(7));
    set(kOffset, t[3]);
    fx.densityRange = true;
    set(kDensity, t[4]);
    set(kRotation, 0);
    set(kNDGrad, t[5]);
    if (c >= 405 && c <= 410) set(kMaskColorOn, 0), set(kInvert, 0);
    return true;
  }

  // Tiles close up over separators 505 and 510 as in nd(): 506 becomes tile 4, at column 0, row 1.
  bool diffusion(int c) {
    popup(174, c - 499);
    if (c == 500) clear();
    else tileAt(c <= 505 ? c - 501 : c <= 510 ? c - 502 : c - 503, 4);
    const int* t = row(kDiffusion, c - 500);
    set(kSoften, t[0]);
    click(kSoften, rec[kSoften], on(8));
    set(kSoftIntensity, t[1]), set(kSoftRadius, t[2]), set(kSoftThreshold, t[3]), set(kSoftFilter, t[4]);
    return true;
  }

  bool development(int c) {
    popup(175, c - 599);
    if (c == 600) clear();
    else tileAt(c <= 605 ? c - 601 : c <= 610 ? c - 602 : c <= 615 ? c - 603 : c - 604, 4);
    const int k = c - 600;
    const int* t = row(kDevelopment, k);
    // Codes 600 to 604 take their contrast from the column for the current method: 601 gives -40
    // under method 0 and -96 under method 3. Under other methods the contrast stays. This makes
    // the result depend on the filter being applied first.
    if (k > 4) set(kContrast, 0);
    else if (rec[kMethod] == 0) set(kContrast, t[4]);
    else if (rec[kMethod] == 3) set(kContrast, t[5]);
    set(kBrighten, t[0]), set(kSContrast, t[1]), set(kHContrast, t[2]);
    set(kJoinContrast, 0);
    click(kJoinContrast, 0, true);
    set(kAmplify, t[3]);
    return true;
  }

  bool paper(int c) {
    popup(177, c - 699);
    // Grade 2 has the lowest code but sits third in the grid, between 702 and 703.
    if (c == 700) tile(2, 0);
    else if (c <= 702) tile((c - 701) % 3, (c - 701) / 3);
    else tile((c - 703) % 3, 1);
    const int* t = row(kPaper, c - 700);
    set(kMultigrade, t[0]), set(kPaperDensity, t[1]);
    return true;
  }

  bool colorTone(int c) {
    popup(178, c - 799);
    if (c == 800) clear();
    else tileAt(c - 801, 4);
    const int* t = row(kColorTone, c - 800);
    set(kColorize, t[0]);
    click(kColorize, rec[kColorize], on(12));
    set(kTintRed, t[1]), set(kSaturation, t[2]);
    return true;
  }

  // The value just written to kLab decides which sliders are loaded. The other group keeps its old
  // values.
  bool labEffects(int c) {
    popup(176, c - 899);
    if (c == 900) clear();
    else tileAt(c - 901, 4);
    const int* t = row(kLabEffects, c - 900);
    set(kDouble, t[4]);
    set(kLab, t[0]);
    click(kLab, rec[kLab], on(10));
    set(kLabIntensity, t[1]);
    if (rec[kLab] == 3) set(kLabThreshold, t[5]), set(kLabShadows, t[6]), set(kLabHighlights, t[7]);
    else set(kAmount, t[2]), set(kAmountB, t[3]);
    return true;
  }

  // On page 2 the look goes straight into the live mask controls; on other pages it goes into a
  // stored mask set that is switched on by its lock.
  bool frames(int c) {
    popup(179, c - 999);
    if (c == 1000) clear();
    else tileAt(c <= 1007 ? c - 1001 : c <= 1014 ? c - 1002 : c <= 1021 ? c - 1003 : c - 1004, 4);
    const int* t = row(kFrames, c - 1000);
    // The ovals carry a rotation of 90, which is dropped to 0 for portrait images.
    const int E2 = c >= 1015 && c <= 1020 && ctx.portrait ? 0 : t[4];
    if (ctx.page == 2) {
      set(kMaskKind, t[0]);
      click(kMaskKind, c, true);
      if (c <= 1014) set(kOutside, t[1]), set(kBorder, t[2]), set(kInside, t[3]), set(kTransparency, t[4]);
      else set(kOffset, t[1]), set(kDensity, t[2]), set(kOvality, t[3]), set(kRotation, E2), set(kTransparency, 0);
      set(kInvert, t[5]);
      set(kMaskColor, t[6]);
      return true;
    }
    const int s = c <= 1014 ? kFrameSet : kVignetteSet;
    rec.maskSets[s][0] = t[1], rec.maskSets[s][1] = t[2], rec.maskSets[s][2] = t[3], rec.maskSets[s][3] = E2;
    // Must follow the line above: for a frame code, slot 3 first receives E2 and then t[5]. Code
    // 1011 thus ends with 1 in slot 3 and 50 in slot 4.
    rec.maskSets[kFrameSet][3] = t[5];
    rec.maskSets[kFrameSet][4] = t[4];
    rec.maskSets[kVignetteSet][4] = 0;
    rec.maskSets[s][5] = t[6];
    // At most one lock is on after any code, and 1000 releases both.
    if (c == 1000) set(kLockFrame, 0), set(kLockVignette, 0);
    else if (c <= 1014) set(kLockFrame, 1), set(kLockVignette, 0);
    else set(kLockVignette, 1), set(kLockFrame, 0);
    return true;
  }

  // Codes 1101 to 1104 use mask kinds 6 and 7 from the table; 1105 to 1112 use the colour mask,
  // whose row holds red, green and blue. For 1106 these pack to 255 + 256 * 128 = 33023. Neither
  // the tile nor a category pop-up is touched.
  bool selectiveBW(int c) {
    if (c > 1112) return false;
    if (c == 1100) {
      set(kMaskKind, 0);
      click(kMaskKind, 0, on(16));
      fx.previewCursor = 6;
      return true;
    }
    const int* t = row(kSelectiveBW, c - 1101);
    if (c <= 1104) {
      set(kMaskKind, t[0]);
      click(kMaskKind, rec[kMaskKind], on(16));
      set(kTone, t[1]), set(kLimit, t[2]), set(kMaskColorOn, 1), set(kInvert, 0);
      if (ctx.page != 2) fx.show.insert(fx.show.end(), {kTone, kLimit});
      fx.hide.push_back(kMaskColor);
    } else {
      set(kMaskKind, kColorMaskItem);
      click(kMaskKind, kColorMaskItem, ctx.page == 2);
      set(kLimit, c == 1112 ? 64 : 128), set(kMaskColorOn, 1), set(kInvert, 1);
      set(kMaskColor, t[0] + 256 * t[1] + 65536 * t[2]);
      fx.hide.push_back(kTone);
      fx.show.insert(fx.show.end(), {kLimit, kMaskColor});
    }
    click(231, 0, true);
    return true;
  }
  static constexpr int kColorMaskItem = 5;

  // Codes up to 1208 fill two sliders in mode 5, and later ones fill six in mode 6. Two sliders
  // serve both modes, so their captions are swapped along with the values.
  bool splitColor(int c) {
    if (c > 1216) return false;
    if (c == 1200) {
      set(kColorize, 0);
      click(kColorize, 0, on(17));
      return true;
    }
    const int* t = row(kSplitColor, c - 1201);
    if (c <= 1208) {
      set(kColorize, 5);
      click(kColorize, 5, on(17));
      set(kTintRed, t[0]), set(kSaturation, t[1]);
      fx.texts.insert(fx.texts.end(), {{kTintRed, 327}, {kSaturation, 324}});
      fx.hide.insert(fx.hide.end(), {kTintThreshold, kTintTransition, kTintBlue, kTintGreen});
    } else {
      set(kColorize, 6);
      click(kColorize, 6, ctx.page == 2);
      set(kTintThreshold, t[0]), set(kTintTransition, t[1]), set(kTintRed, t[2]), set(kSaturation, t[3]);
      set(kTintBlue, t[4]), set(kTintGreen, t[5]);
      fx.texts.insert(fx.texts.end(), {{kTintRed, 328}, {kSaturation, 329}});
      fx.show.insert(fx.show.end(), {kTintThreshold, kTintRed, kSaturation, kTintTransition, kTintBlue, kTintGreen});
    }
    return true;
  }

  // Combines a soften effect with mask kind 3, so two pop-ups need refreshing, and code 1300 has
  // to switch both off.
  bool vignetteBlur(int c) {
    if (c > 1309) return false;
    if (c == 1300) {
      set(kVigBlur, 0);
      set(kSoften, 0);
      click(kSoften, 0, on(18));
      set(kMaskKind, 0);
      click(kMaskKind, 0, on(18));
      return true;
    }
    const int* t = row(kVignetteBlur, c - 1301);
    set(kVigBlur, 1);
    set(kSoften, t[0]);
    click(kSoften, t[0], on(18));
    set(kSoftIntensity, 100), set(kSoftRadius, t[1]);
    set(kMaskKind, 3);
    click(kMaskKind, 3, on(18));
    set(kInvert, 1), set(kMaskColorOn, 0), set(kOffset, t[2]), set(kDensity, t[3]), set(kOvality, 0), set(kRotation, 0);
    return true;
  }

  bool darkMist(int c) {
    if (c > 1409) return false;
    if (c == 1400) {
      set(kSoften, 0);
      click(kSoften, 0, on(19));
      return true;
    }
    const int* t = row(kDarkMist, c - 1401);
    set(kSoften, 7);
    click(kSoften, 7, on(19));
    set(kSoftIntensity, 100), set(kSoftRadius, t[0]), set(kSoftThreshold, t[1]), set(kSoftFilter, 75);
    return true;
  }

  // Contrast and brightness are zeroed with each look, but code 1500 resets the method alone.
  bool splitBW(int c) {
    if (c > 1508) return false;
    if (c == 1500) {
      set(kMethod, 0);
      click(kMethod, 0, on(15));
      return true;
    }
    const int* t = row(kSplitBW, c - 1501);
    set(kMethod, 7);
    click(kMethod, 7, on(15));
    set(kHue, t[0]), set(kHighlightHue, t[1]), set(kSplitThreshold, t[2]), set(kSplitTransition, t[3]);
    set(kContrast, 0), set(kBrightness, 0);
    return true;
  }
};

}  // namespace

// Effects are appended to fx and never cleared, so pass a fresh one unless results are meant to
// accumulate. Codes past a table may still return true: categories 2 to 10 then apply the zero
// row.
bool applyPresetCode(Record& rec, int code, const PresetContext& ctx, PresetEffects& fx) {
  Applier a{rec, ctx, fx};
  switch (categoryOf(code)) {
  case 1: return a.filters(code);
  case 2: return a.filmGrain(code);
  case 3: return a.films(code);
  case 4: return a.nd(code);
  case 5: return a.diffusion(code);
  case 6: return a.development(code);
  case 7: return a.paper(code);
  case 8: return a.colorTone(code);
  case 9: return a.labEffects(code);
  case 10: return a.frames(code);
  case 11: return a.selectiveBW(code);
  case 12: return a.splitColor(code);
  case 13: return a.vignetteBlur(code);
  case 14: return a.darkMist(code);
  case 15: return a.splitBW(code);
  default: return false;
  }
}

// The entries of kSpans run from pop-up 170 to 179, which puts the 900 codes before the 700 codes.
// Films value 2 gives 356, value 8 gives 304, and value 1 gives nothing.
std::vector<int> popupCodes(int popup, int v, const Record& rec) {
  struct Span {
    int none, last, offset;
  };
  // v = 0 gives `none`; 1..last give v + offset (the films' two groups apart).
  static constexpr Span kSpans[10] = {{300, 46, 296}, {200, 7, 199},  {101, 14, 103}, {400, 15, 399},
                                      {500, 15, 499}, {600, 20, 599}, {900, 9, 899},  {700, 6, 699},
                                      {800, 21, 799}, {1000, 24, 999}};
  if (popup < 170 || popup > 179) return {};
  const Span& s = kSpans[popup - 170];
  std::vector<int> codes;
  if (v == 0) codes.push_back(s.none);
  else if (popup == 170 && v >= 2 && v <= 6) codes.push_back(v + 354);
  else if (v <= s.last && !(popup == 170 && v < 7)) codes.push_back(v + s.offset);
  if (popup == 170 && v == 0 && rec[172] == 0) codes.push_back(101);
  // The filter code goes first because filters() resets brightness and contrast, which these looks
  // then set again. With ND at 3 the list ends up restoring 402 and its brightness of -43.
  if (popup == 172) {
    const int ndv = rec[173], dev = rec[175];
    if ((ndv >= 2 && ndv <= 4) || (ndv >= 6 && ndv <= 11)) codes.push_back(ndv + 399);
    if (dev >= 2 && dev <= 4) codes.push_back(dev + 599);
  }
  return codes;
}

// Has to match the column counts in kIconGrids. Page 14 and unknown pages give 0, so test the
// result before dividing by it.
int tileColumns(int page) {
  switch (page) {
  case 4: return 5;
  case 5: case 11: case 18: case 19: return 3;
  case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 15: case 16: case 17: return 4;
  default: return 0;
  }
}

// Inverse of the tile placement in the Applier methods, stepping over separator codes: on page 7,
// tile 2 is 403 and tile 3 is 405. The index i is not checked against the grid size.
int tileCode(int page, int i) {
  switch (page) {
  case 4: return i < 5 ? 356 + i : 299 + i;
  case 5: return 201 + i;
  case 6: return i < 6 ? 105 + i : 106 + i;
  case 7: return i < 3 ? 401 + i : i < 9 ? 402 + i : 403 + i;
  case 8: return i < 4 ? 501 + i : i < 8 ? 502 + i : 503 + i;
  case 9: return i < 4 ? 601 + i : i < 8 ? 602 + i : i < 12 ? 603 + i : 604 + i;
  case 10: return 901 + i;
  case 11: return i < 2 ? 701 + i : i == 2 ? 700 : 700 + i;
  case 12: return 801 + i;
  case 13: return i < 6 ? 1001 + i : i < 12 ? 1002 + i : i < 18 ? 1003 + i : 1004 + i;
  case 15: return 1501 + i;
  case 16: return 1101 + i;
  case 17: return 1201 + i;
  case 18: return 1301 + i;
  case 19: return 1401 + i;
  default: return 0;
  }
}

// When it returns false, *value is left unwritten, so the caller must not read it. Controls
// without a case of their own reset to 0, and quick mode changes the value of just 4, 6 and 41.
bool resetValue(int n, bool quick, int* value) {
  switch (n) {
  case 0: case 27: case 38: case 39: case 47: case 86: case 129: case 130: case 136: case 202: case 204: case 206:
  case 212: case 214: case 228: case 229:
    return false;
  default: break;
  }
  if (n >= 150 && n <= 158) return false;
  int v = 0;
  switch (n) {
  case 11: case 18: case 44: case 59: case 82: v = 128; break;
  case 12: case 32: case 77: case 78: v = 32; break;
  case 30: case 75: v = 100; break;
  case 31: v = 8; break;
  case 36: case 37: case 76: case 83: v = 64; break;
  case 40: case 58: v = 1; break;
  case 45: v = 0x808080; break;
  case 55: v = 0xA0A0FF; break;
  case 57: v = 30; break;
  case 70: v = 50; break;
  case 4: v = quick ? 3 : 0; break;
  case 6: v = quick ? 2 : 0; break;
  case 41: v = quick ? 75 : 0; break;
  default: break;
  }
  *value = v;
  return true;
}

}  // namespace grisolde
