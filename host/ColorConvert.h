// The host's colour conversions, on 0..255 components.
#pragma once

#include <cstdint>

namespace quo::host {

// Converts components[0..3] from one QUO_SPACE_* to another in place; false (components
// untouched) for an unknown space.
bool convertColor(int16_t sourceSpace, int16_t resultSpace, int16_t components[4]);

}  // namespace quo::host
