// Colour conversions: HSL, CIE L*a*b*, YCbCr, black-body colour temperature, packed colours.
// Component selector c: 0 first, 1 second, anything else third (YCbCr: other values give 0).
#pragma once

#include <cstdint>

constexpr int QUO_HSL_SCALE8 = 255;
constexpr int QUO_HSL_SCALE16 = 32640;

// Scale of the _fast8 conversions.
extern int mode_maxVal;
extern int mode_midVal;

// HSL in real numbers on scale s (255 or 32640). The cached forms keep a few recent triples of the
// calling thread, so repeated component queries are cheap and workers may use them too.
int rgb2hsl(int r, int g, int b, int c, int scale);
int hsl2rgb(int h, int s, int l, int c, int scale);
int rgb2hsl_safe(int r, int g, int b, int c, int scale);
int hsl2rgb_safe(int h, int s, int l, int c, int scale);
void rgb2hslTriple(int r, int g, int b, int scale, int out[3]);
void hsl2rgbTriple(int h, int s, int l, int scale, int out[3]);

// In place, integer arithmetic, scale 255; inputs clamped first. Returns H.
int rgb2hsl_fast8(int* r, int* g, int* b);
void hsl2rgb_fast8(int* h, int* s, int* l);
// In place, real numbers, scale 32768. Return L and B.
int rgb2hsl_fast16(int* r, int* g, int* b);
int hsl2rgb_fast16(int* h, int* s, int* l);

// Row forms: n pixels of three distinct int rows converted in place (h, s, l replace r, g, b, or
// the reverse), each pixel exactly as the scalar form named gives it, in vector lanes.
// rgb2hslTriple / hsl2rgbTriple at `scale`:
void rgb2hslRow(int* r, int* g, int* b, int n, int scale);
void hsl2rgbRow(int* h, int* s, int* l, int n, int scale);
// rgb2hsl_fast8 / hsl2rgb_fast8:
void rgb2hslRow8(int* r, int* g, int* b, int n);
void hsl2rgbRow8(int* h, int* s, int* l, int n);
// rgb2hsl_fast16 / hsl2rgb_fast16:
void rgb2hslRow16(int* r, int* g, int* b, int n);
void hsl2rgbRow16(int* h, int* s, int* l, int n);

// L*a*b* of 8-bit RGB: L' 0..256, a' and b' with 128 neutral.
int rgb2lab(int r, int g, int b, int c);
int lab2rgb(int L, int a, int b, int c);
void rgb2labTriple(int r, int g, int b, int out[3]);
void lab2rgbTriple(int L, int a, int b, int out[3]);
// The cube root used by the Lab conversions.
double quoCbrt(double t);

// o = 128 for bit-depth mode 8, 16384 for 16.
int rgb2ycbcr(int r, int g, int b, int c, int o);
int ycbcr2rgb(int y, int cb, int cr, int c, int o);

// Black body at T kelvin: XYZ scaled so that the largest is 1; a defined warm red below the
// temperatures where every term of the sum underflows.
void BlackBody(double T, double* x, double* y, double* z);
void XYZ2RGB(double xr, double yr, double zr, double xg, double yg, double zg, double xb, double yb, double zb,
             double X, double Y, double Z, double* r, double* g, double* b);
int RGBFromTemp(double T, int* r, int* g, int* b);
int ct2R(double T);
int ct2G(double T);
int ct2B(double T);
// CIE 1931 2-degree colour-matching functions, 380..780 nm at 5 nm.
extern const double cieColourMatch[81][3];

inline double DMAX1(double a, double b, double c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
double fcos(double v);
double fsin(double v);

// Packed 0x00BBGGRR colours.
inline int Rval(uint32_t c) { return int(c & 255); }
inline int Gval(uint32_t c) { return int((c >> 8) & 255); }
inline int Bval(uint32_t c) { return int((c >> 16) & 255); }
inline int Aval(uint32_t c) { return int((c >> 24) & 255); }
inline int RGB1(int r, int g, int b) { return (r & 255) + (g & 255) * 256 + (b & 255) * 65536; }
inline uint32_t RGBA(int r, int g, int b, int a) { return uint32_t(RGB1(r, g, b)) | (uint32_t(a & 255) << 24); }

// Whole-image conversions of interleaved 8-bit RGB (srcStep bytes per pixel, >= 3) into
// interleaved H, S, L (the _fast8 results) or L', a', b' (the rgb2lab results), rows split over
// `threads` workers. Results do not depend on the thread count.
void rgb2hslImage8(const uint8_t* src, int64_t srcRowBytes, int srcStep, uint8_t* dst, int64_t dstRowBytes,
                   int width, int height, int threads);
// L' can reach 256, so Lab results are 16-bit.
void rgb2labImage8(const uint8_t* src, int64_t srcRowBytes, int srcStep, int16_t* dst, int64_t dstRowElems,
                   int width, int height, int threads);
