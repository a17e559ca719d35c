// Interleaved pixel rows to and from int rows of one channel each, for row kernels that work on
// a channel at a time.
#pragma once

#include <cstdint>

// n pixels of `planes` interleaved planes into three int rows: planes 0, 1 and 2, or plane 0 into
// all three when `rgb` is false or there are fewer than three planes.
void quoSplitRow(const std::uint8_t* q, int planes, bool rgb, int n, int* r, int* g, int* b);
void quoSplitRow(const std::uint16_t* q, int planes, bool rgb, int n, int* r, int* g, int* b);

// Three int rows clamped to the cell range (0..255, 0..32768) into planes 0, 1 and 2 of n
// interleaved pixels of `planes` planes, or r alone into plane 0 when there are fewer than three
// planes. The other planes keep their values.
void quoJoinRow(std::uint8_t* q, int planes, int n, const int* r, const int* g, const int* b);
void quoJoinRow(std::uint16_t* q, int planes, int n, const int* r, const int* g, const int* b);
