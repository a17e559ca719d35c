/*
 * Turns a built-in preset into the list of values that differ from a fresh start, and prints that
 * list as JSON. presetActions applies the row to initial controls and a default working state,
 * then emits the controls in ascending order, followed by curves and selective ranges. actionsJson
 * keeps that order.
 */
#include "AmbrelloActions.h"

#include <cstdio>
#include <cstring>

#include "AmbrelloControls.h"
#include "AmbrelloPresets.h"

namespace ambrello {
namespace {

// Text slot s as its key: "t0du" with slot = b + u, b = 0, 7, 16, 25 for d = 0..3.
std::string textKey(int slot) {
  const int d = slot < 7 ? 0 : slot < 16 ? 1 : slot < 25 ? 2 : 3;
  const int u = slot - (d == 0 ? 0 : d == 1 ? 7 : d == 2 ? 16 : 25);
  char key[8];
  std::snprintf(key, sizeof key, "t0%d%d", d, u);
  return key;
}

// Each number is followed by a comma, the last one too: 3, 0, 255 gives 3,0,255, as text.
std::string ints(const int* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(v[i]) + ",";
  return s;
}

}  // namespace

std::vector<ActionItem> presetActions(int row) {
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctlInit(n);
  WorkingState ws, fresh;
  defaultWorkingState(ws);
  defaultWorkingState(fresh);
  setPreset({v, &ws}, row, false);
  std::vector<ActionItem> out;
  for (int n = 0; n < kScriptedControls; ++n) {
    const Ctl* c = findCtl(n);
    if (c && !(c->flags & kNoScript) && v[n] != c->init) {
      char key[8];
      std::snprintf(key, sizeof key, "%04d", n);
      out.push_back({key, v[n], "", false});
    }
  }
  for (int c = 0; c < kCurves; ++c) {
    // The whole point array is compared, so a difference beyond cpCount also emits the curve,
    // though only cpCount points are written.
    if (ws.cpCount[c] == fresh.cpCount[c] && std::memcmp(ws.cp[c], fresh.cp[c], sizeof ws.cp[c]) == 0) continue;
    // The count comes first, then both coordinates of each point, so two points make five numbers;
    // cpCount must not exceed kMaxPoints.
    int p[1 + 2 * kMaxPoints];
    p[0] = ws.cpCount[c];
    for (int i = 0; i < ws.cpCount[c]; ++i) p[1 + 2 * i] = ws.cp[c][i][0], p[2 + 2 * i] = ws.cp[c][i][1];
    out.push_back({textKey(c), 0, ints(p, 1 + 2 * ws.cpCount[c]), true});
  }
  for (int r = 0; r < kRanges; ++r)
    if (std::memcmp(ws.selective[r], fresh.selective[r], sizeof ws.selective[r]) != 0)
      out.push_back({textKey(7 + r), 0, ints(ws.selective[r], 5), true});
  return out;
}

std::string actionsJson(const std::vector<ActionItem>& items) {
  std::string s = "{\"playInfo\": 0, \"descriptor\": [";
  for (size_t i = 0; i < items.size(); ++i) {
    s += i ? ",\n  " : "\n  ";
    // The text goes in unescaped, so it must hold no quotes or backslashes; ints() yields only
    // digits, minus signs and commas.
    s += "[\"" + items[i].key + "\", " + (items[i].isText ? "\"" + items[i].text + "\"" : std::to_string(items[i].value)) + "]";
  }
  return s + "\n]}\n";
}

int presetRowOf(const std::string& name) {
  for (int r = 0; r < kPresetRows; ++r)
    if (name == kPresetNameEN[r]) return r;
  return -1;
}

}  // namespace ambrello
