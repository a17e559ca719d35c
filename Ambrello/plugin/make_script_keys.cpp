// ambrello_keys OUTPUT: the scripted controls 0..309 of the control table as the bundle's
// ScriptKeys.txt (key, kind, range, initial value, name, items).
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "AmbrelloControls.h"
#include "QuoScriptKeyList.h"

using namespace ambrello;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ambrello_keys OUTPUT\n");
    return 2;
  }
  std::vector<quo::ScriptKey> keys;
  for (const Ctl& c : kControls) {
    // Skips rather than stops, so the controls may stand in the table in any order.
    if (c.n >= kScriptedControls || (c.flags & kNoScript)) continue;
    quo::ScriptKey k;
    k.key = quo::scriptKeyForControl(c.n);
    k.init = c.init;
    // A control with null or empty text is named by its number, as in "control 42" after its
    // place.
    k.name = std::string(c.place) + " " + (c.text && *c.text ? c.text : "control " + std::to_string(c.n));
    switch (c.kind) {
      case Kind::Slider: k.kind = "slider"; break;
      case Kind::Popup: case Kind::LabelPopup: k.kind = "popup"; break;
      case Kind::CheckBox: case Kind::ToggleButton: k.kind = "checkbox"; break;
      case Kind::ColorControl: k.kind = "color"; break;
      default: k.kind = "control"; break;
    }
    // Only popups carry an item list; one found for another kind is left out.
    if (const char* items = itemList(c.n); items && k.kind == "popup") k.items = items;
    // The int limits become the 32-bit ones, whatever the width of int.
    k.min = ctlMin(c.n) == INT_MIN ? INT32_MIN : ctlMin(c.n);
    k.max = ctlMax(c.n) == INT_MAX ? INT32_MAX : ctlMax(c.n);
    keys.push_back(k);
  }
  FILE* f = std::fopen(argv[1], "w");
  const std::string text = quo::formatScriptKeys(keys);
  // fclose belongs to the test because buffered text may be written only there, so a full disk can
  // first show at that point.
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "ambrello_keys: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
