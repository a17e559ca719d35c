// Orvalis's settings format (settings file, presets, logged settings, own defaults): control
// values, then the light or colour block its mode asks for, then the own-defaults path. Read for
// a tiny, a usual and a huge image, since light centres and sizes scale with the shorter side.
#include "FuzzInput.h"
#include "OrvalisRules.h"

namespace {

bool lightInRange(const OVLight& l) {
  return l.size >= 0 && l.size <= 10000 && l.ovality >= 0 && l.ovality <= 100 && l.hardness >= 0 &&
         l.hardness <= 512 && l.intensity >= -255 && l.intensity <= 255 && l.angle >= -90 && l.angle <= 90 &&
         l.reflection >= -100 && l.reflection <= 100;
}

void check(const std::optional<orvalis::Settings>& s) {
  if (!s) return;
  if (s->count < 0 || s->count > orvalis::kControlCount) __builtin_trap();
  if (s->lights.size() > size_t(orvalis::kMaxLights) || s->ownDefaults.size() >= size_t(orvalis::kPathMax))
    __builtin_trap();
  for (const auto& l : s->lights)
    if (!lightInRange(l)) __builtin_trap();
  for (const auto& m : s->colors)
    if (m.intensity < 0 || m.intensity > 255 || m.range < -100 || m.range > 100 || m.impact < 0 || m.impact > 100)
      __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int minWH : {1, 480, 100000}) check(orvalis::parseSettings(text, minWH));
  check(orvalis::readSettingsFile(quo::fuzz::asFile(data, size, ".ini"), 480));
  return 0;
}
