// Tone tables of the contrast render: Brighten, S/H-contrast curve, Stretch and Equalize, the
// local layer's soft-light tables, and the Dynamic layer's clip limit.
#pragma once

#include "TXTypes.h"

#include <cstdint>

// Base g of the Brighten exponent 1 / g for slider value v (-300..500; outside clamped).
double txBrightenBase(int v);
// Brighten table: 256 entries 0..255, or 32769 entries 0..32768 for 16-bit cells.
template <class T>
void txBrightenTable(int v, T* table);

// Exponent of the S- or H-contrast curve for slider value v.
double txContrastExponent(int v);
// S/H-contrast curve from c40 (shadows side) and c44 (highlights side); 256 or 32769 entries.
template <class T>
void txContrastCurve(int s, int hc, T* table);

// Black and white point of the Stretch table.
struct TXStretchPoints {
    int black = 0, white = 0;
    bool stretch = false;  // false: the identity table
};
// Points from the histogram (levels bins) of the mixed plane for Stretch S (1..128).
template <class T>
TXStretchPoints txStretchPoints(const std::int64_t* hist, int S);
// Stretch table (levels entries). Points with the black point at or above the white point
// give the identity, so the table never inverts or blackens the image.
template <class T>
void txStretchTable(TXStretchPoints p, int* table);
// Equalize table: the cumulative histogram scaled to 0..max.
template <class T>
void txEqualizeTable(const std::int64_t* hist, std::int64_t cells, int* table);

// One table for the whole tone chain of the final stage: equalize (share e percent, when
// equalize is not null), stretch (when not null), curve (when not null).
template <class T>
void txComposeTone(int e, const int* equalize, const int* stretch, const T* curve, int* tone);

// Clip limit in tenths of the Dynamic layer from Detail c10 and Strength c12.
int txAceClipTenths(int detail, int strength);

// Local layer: luminance (0..255 or 0..32768) to 1.15 fixed point through the soft-light gamma q.
template <class T>
void txSoftLightIn(int q, std::uint16_t* table);
// Local layer: 1.15 fixed point back to the image scale (32769 entries).
template <class T>
void txSoftLightOut(int q, std::uint16_t* table);
