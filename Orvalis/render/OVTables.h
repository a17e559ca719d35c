// Lookup tables and small per-pixel rules of the lighting render: tone tables, the mask shift
// table, the colour-shift table, grey, lights and colour weights (the saturation greys and the
// luminance are the framework's quoMethodGrey and quoLuma).
#pragma once

#include "QuoSaturation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Full scale S = 255 * s of a depth (s = 1 or 128).
constexpr int ovFull(bool deep) { return deep ? 32640 : 255; }
// Entries of a tone or shift table: 256, or 32768 for 16-bit images.
constexpr int ovTableSize(bool deep) { return deep ? 32768 : 256; }

// Tone table from brightness B (-500..500), contrast C (-100..100) and amplify A (-127..128),
// entries kept to the table's cells (0..255, or 0..65535 for 16-bit images).
std::vector<int> ovToneTable(int B, int C, int A, bool deep);
// Entries i0..i1-1 of that table into t[i0..i1-1] (a 16-bit table is built in parts by workers).
void ovToneEntries(int B, int C, int A, bool deep, int i0, int i1, int* t);

// Shift table of the tone mask for Shift 0..100 (100 gives the limit of an infinite exponent).
std::vector<int> ovShiftTable(int shift, bool deep);
void ovShiftEntries(int shift, bool deep, int i0, int i1, int* t);

// The colour-shift table: column 0 a half sine bump, column 1 a square-root curve; row 255 is 0.
struct OVColorShiftTable {
    int bump[256];
    int root[256];
};
OVColorShiftTable ovColorShiftTable();

// Grey of the B/W output and the mask views; white stays white.
inline int ovGray(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }

// Radius in pixels at zoom z of a light of the given size (1/10000 of the shorter image side).
inline int ovLightRadius(int size, int minWH, int z) {
    return static_cast<int>(static_cast<std::int64_t>(size) * minWH / (static_cast<std::int64_t>(z) * 10000));
}

// Colour row (0 Red, 1 Green, 2 Blue, 3 Cyan, 4 Magenta, 5 Yellow) of a hue on the 0..255 scale.
int ovHueColor(int hue);

// Channel weights of the colour masks by colour row.
extern const int kOVColorWeight[3][6];

// Blur radius argument for a radius in tenths at zoom z: the nearest integer to r / z.
inline int ovZoomRadius(int r, int z) { return static_cast<int>((2.0 * r + z) / (2.0 * z)); }
