#pragma once
// Geometry of a thumbnail of the whole filter area: the reduction the host is asked at, the
// sampling step inside the delivered source and the thumbnail's size.
struct ThumbGeometry {
  int d = 0;        // reduction divisor, 1..16
  double s = 0;     // sampling step in delivered pixels
  int width = 0;    // even
  int height = 0;
  bool empty() const { return width < 1 || height < 1; }
};

// An empty geometry when either size is below 1 (nothing is requested or written then).
ThumbGeometry thumbGeometry(int filterWidth, int filterHeight, int width, int height);
