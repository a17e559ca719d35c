// Which sample of a host pixel holds which colour channel.
#pragma once

// Pixels of one or two planes (grey, grey and transparency) are grey: their one sample stands
// for all three channels, and what is written to the channels goes to that sample.
constexpr bool quoGreyPixel(int planes) { return planes < 3; }
// Plane of channel k (0 red, 1 green, 2 blue) in a pixel of `planes` samples.
constexpr int quoChannel(int planes, int k) { return quoGreyPixel(planes) ? 0 : k; }
