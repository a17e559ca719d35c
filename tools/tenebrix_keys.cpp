// tenebrix_keys OUTPUT: Tenebrix's scripted keys, from its control table, as the bundle's
// ScriptKeys.txt.
#include "QuoScriptKeyList.h"
#include "TenebrixControls.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tenebrix;

namespace {

// Returns the entry at a zero-based index in a list separated by '|', or an empty string past the
// end. For "a|b|c" and index 1, start moves to 2 and the next bar is at 3, so one character, "b",
// is taken. For the last entry the find fails, and substr cuts the huge length to what is left.
std::string item(std::string_view items, int index) {
  size_t start = 0;
  for (int i = 0; i < index && start != std::string_view::npos; ++i) {
    start = items.find('|', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos) return {};
  return std::string(items.substr(start, items.find('|', start) - start));
}

// The tab page a group sits on, "" for the content view.
std::string pageName(const Group& g) {
  const Ctl* tab = findCtl(g.tab);
  return g.tab >= 0 && tab ? item(tab->text, g.page) + " " : "";
}

// A control's own text, its label, or the text of the slider it sits beside.
std::string controlName(const Ctl& c, const Group& g) {
  // A popup's text is its list of items, so it cannot serve as a name.
  if (c.text && *c.text && c.kind != Kind::Popup) return c.text;
  std::string label;
  forEachCtl([&](const Ctl& l, const Group&) {
    // A label points to its control by holding that control's number in x. If several match, the
    // last one visited wins.
    if (l.kind == Kind::Label && l.x == c.n) label = l.text;
  });
  if (!label.empty()) return label;
  // Only sliders of the same group count, compared by vertical distance; on a tie the earlier row
  // stays.
  const Ctl* nearest = nullptr;
  for (const Ctl& s : g.rows)
    if (s.kind == Kind::Slider && (!nearest || std::abs(s.y - c.y) < std::abs(nearest->y - c.y))) nearest = &s;
  const std::string what = c.kind == Kind::ColorControl ? " colour" : " switch";
  return nearest ? std::string(nearest->text) + what : "control " + std::to_string(c.n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tenebrix_keys OUTPUT\n");
    return 2;
  }
  std::vector<quo::ScriptKey> keys;
  forEachCtl([&](const Ctl& c, const Group& g) {
    if (!c.scripted) return;
    quo::ScriptKey k;
    k.key = quo::scriptKeyForControl(c.n);
    k.init = c.init;
    k.name = pageName(g) + controlName(c, g);
    switch (c.kind) {
      case Kind::Slider: k.kind = "slider"; break;
      case Kind::Popup: k.kind = "popup"; k.items = c.text; break;
      case Kind::CheckBox: k.kind = "checkbox"; break;
      case Kind::ColorControl: k.kind = "color"; break;
      default: k.kind = "control"; break;
    }
    // A control without a range of its own gets one here: a popup with four items runs from 0 to
    // 3, other kinds from 0 to 1.
    if (c.min != kNoRange) {
      k.min = c.min;
      k.max = c.max;
    } else {
      k.min = 0;
      k.max = c.kind == Kind::Popup ? itemCount(c.text) - 1 : 1;
    }
    keys.push_back(k);
  });
  FILE* f = std::fopen(argv[1], "w");
  const std::string text = quo::formatScriptKeys(keys);
  // The result of fclose counts too, because buffered text may only reach the disk at that point.
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "tenebrix_keys: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
