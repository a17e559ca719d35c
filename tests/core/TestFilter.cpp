/*
 * Ties the filter's hooks to the shared knobs, which a test sets before a run and reads
 * afterwards. OnFilterStart applies the switches and then the test's callback, which can therefore
 * override them. ForEveryTile logs the piece before it inverts outRow in place, so the pixels must
 * already be there.
 */
#include "TestFilter.h"

TestKnobs knobs;

const QuoConfig kTestConfig = {"Testfilter", "com.example.Testfilter", 256, true, "TS", nullptr, 0, nullptr};

// Four scripted sliders without widgets: 3 and 17 in -100..100, 5 and 120 in 0..1000.
TestFilter::TestFilter() : QuoPlugin(kTestConfig) {
  CreateSupportFolderName();
  const struct {
    int n, lo, hi, value;
  } kScripted[] = {{3, -100, 100, 1}, {17, -100, 100, 2}, {5, 0, 1000, 7}, {120, 0, 1000, 300}};
  for (const auto& s : kScripted) {
    ctl[s.n].ctlClass = CTLCLASS_SLIDER;
    ctl[s.n].minVal = s.lo;
    ctl[s.n].maxVal = s.hi;
    ctl[s.n].val = s.value;
    ctl[s.n].scripting = 1;
  }
}

int TestFilter::OnFilterStart() {
  if (!knobs.bands) ctx.bandFlag = false;
  ctx.tileFlags[0] = knobs.tile;
  if (knobs.onStart) knobs.onStart(*this);
  return 0;
}

bool TestFilter::ForEveryTile() {
  knobs.pieces.push_back({ctx.inRect, ctx.outRect, ctx.x0, ctx.y0, ctx.x1, ctx.y1, ctx.X, ctx.Y, ctx.rows,
                          ctx.columns, ctx.tiles[0] != nullptr});
  // A fourth plane stays as it was, and a one-plane image has just that plane inverted.
  const int colour = std::min(ctx.planes, 3);
  for (int r = 0; r < ctx.rows; ++r) {
    uint8_t* row = ctx.outRow + ctx.outRowBytes * r;
    for (int c = 0; c < ctx.columns; ++c)
      for (int p = 0; p < colour; ++p) row[c * ctx.planes + p] = static_cast<uint8_t>(255 - row[c * ctx.planes + p]);
  }
  return true;
}

QuoPlugin* AllocatePlugin() { return new TestFilter; }
void About() {}
