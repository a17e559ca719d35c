#include "TXClahe.h"

#include <cmath>
#include <vector>

void ClipHistogram(std::uint32_t* bins, std::uint32_t limit) {
    const std::int64_t lim = limit;
    std::int64_t excess = 0;
    for (int i = 0; i < 256; ++i)
        if (bins[i] > limit) excess += bins[i] - lim;
    const std::int64_t inc = excess / 256;
    // Signed: with more excess than the limit every bin below it is raised to the limit.
    const std::int64_t upper = lim - inc;
    for (int i = 0; i < 256; ++i) {
        const std::int64_t h = bins[i];
        if (h > lim) {
            bins[i] = limit;
        } else if (h > upper) {
            excess -= h - upper;
            bins[i] = limit;
        } else {
            excess -= inc;
            bins[i] = static_cast<std::uint32_t>(h + inc);
        }
    }
    while (excess > 0) {
        bool placed = false;
        for (int start = 0; excess > 0 && start < 256; ++start) {
            const std::int64_t step = std::max<std::int64_t>(1, 256 / excess);
            for (std::int64_t i = start; i < 256 && excess > 0; i += step) {
                if (bins[i] < limit) {
                    ++bins[i];
                    --excess;
                    placed = true;
                }
            }
        }
        if (!placed) break;
    }
    // Every bin is at the limit: the rest cannot be clipped away, so it is spread evenly.
    if (excess > 0) {
        const std::int64_t each = excess / 256, rest = excess % 256;
        for (int i = 0; i < 256; ++i) bins[i] += static_cast<std::uint32_t>(each + (i < rest ? 1 : 0));
    }
}

namespace {

template <class T>
inline int aceLevel(T v) {
    if constexpr (sizeof(T) == 1) return v;
    else return std::min(v >> 7, 255);
}

struct AceGrid {
    int nX = 0, nY = 0, sizeX = 0, sizeY = 0, remX = 0, remY = 0;
    int tileW(int tx) const { return sizeX + (tx == nX - 1 ? remX : 0); }
    int tileH(int ty) const { return sizeY + (ty == nY - 1 ? remY : 0); }
};

// Mapping of one tile from its histogram (in place: histogram -> mapping).
void mapTile(std::uint32_t* t, std::int64_t N, const TXAceParams& p, float clip, std::uint32_t L) {
    int lo = 255 - p.strength, hi = lo;
    double gamma = 1.0;
    const bool stretch = p.percentile > 0;
    // The stretch needs its bounds whenever it takes part, also without the equalisation.
    if (stretch && (p.equalShare < 100 || clip <= 1.0f)) {
        const std::int64_t t0 = N * p.percentile / 10000;
        std::int64_t sum = 0;
        for (lo = 0; lo < 255; ++lo) {
            sum += t[lo];
            if (sum >= t0) break;
        }
        sum = 0;
        for (hi = 255; hi > 0; --hi) {
            sum += t[hi];
            if (sum >= t0) break;
        }
    }
    if (p.shadowLift > 0 || p.highlightPress > 0) {
        std::int64_t sum = 0;
        int median = 255;
        for (; median > 0; --median) {
            sum += t[median];
            if (sum >= N / 2) break;
        }
        // A tile that is all black or all white has no finite gamma: use the nearest median that has.
        median = std::clamp(median, 1, 254);
        if (p.shadowLift > 0 && median <= 127) {
            gamma = 128.0 / median * (p.shadowLift / 100.0) + 1.0;
        } else if (p.highlightPress > 0) {
            const double d = 128.0 / (255 - median) * (p.highlightPress / 100.0);
            gamma = d < 1.0 ? 1.0 : 1.0 / d;
        }
    }
    const bool equalise = clip > 1.0f;
    if (equalise) {
        if (p.equalShare > 0 && clip < 17.0f) ClipHistogram(t, L);
        for (int i = 1; i < 256; ++i) t[i] += t[i - 1];
    }
    for (int i = 0; i < 256; ++i) {
        const int e = equalise && N > 0 ? static_cast<int>(std::min<std::uint64_t>(
                                                  static_cast<std::uint64_t>(t[i]) * 255 / N, 1u << 20))
                                        : 0;
        const int s = scl(i, lo, hi, 0, 255);
        int m;
        if (equalise && stretch) m = (e * p.equalShare + s * (100 - p.equalShare)) / 100;
        else if (equalise) m = e;
        else if (stretch) m = s;
        else m = i;
        if (gamma != 1.0) {
            // A negative m has no real power: NaN counts as negative. Clamping in double before
            // the cast keeps NaN and overflow out of the int; the result is clamped to 0..255 anyway.
            const double r = std::pow(m / 255.0, 1.0 / gamma) * 255.0 + 0.5;
            m = std::isnan(r) ? -1 : static_cast<int>(std::clamp(r, -1.0, 256.0));
        }
        t[i] = static_cast<std::uint32_t>(txClamp(m, 0, 255));
    }
    if (p.strength < 255)
        for (int i = 0; i < 256; ++i)
            t[i] = (t[i] * static_cast<std::uint32_t>(p.strength) + i * static_cast<std::uint32_t>(255 - p.strength)) / 255;
}

// Heights (or widths) of the interpolation blocks between tile centres; the last block takes
// whatever is left, so an odd tile size leaves no row or column out.
std::vector<int> blockSizes(int n, int size, int total) {
    std::vector<int> s(n + 1);
    s[0] = size >> 1;
    for (int i = 1; i < n; ++i) s[i] = size;
    int used = 0;
    for (int i = 0; i < n; ++i) used += s[i];
    s[n] = total - used;
    return s;
}

// Cells of one run of a block row: each level through the four tables, weighted by the cell's
// distances to the tile centres (x of ww across, yy of hh down). In doubles: every product and
// sum is a whole number below 2^53, held exactly, so the quotient is that of the integers; and
// the lanes vectorise. A black cell stays as it is.
template <class T>
[[gnu::always_inline]] inline void interpolateRunBody(T* __restrict cells, int ww, const std::uint32_t* UL, const std::uint32_t* UR,
                                                      const std::uint32_t* LL, const std::uint32_t* LR, int yy, int hh) {
    const double area = static_cast<double>(ww) * hh, wy = yy, wu = hh - yy;
    for (int x = 0; x < ww; ++x) {
        const T cell = cells[x];
        const int v = aceLevel(cell);
        const double wx = x, wl = ww - x;
        const double num = wy * (wx * static_cast<int>(LR[v]) + wl * static_cast<int>(LL[v])) +
                           wu * (wx * static_cast<int>(UR[v]) + wl * static_cast<int>(UL[v]));
        const int out = static_cast<int>(std::min(num / area, 255.0));
        int mapped;
        if constexpr (sizeof(T) == 1) mapped = out;
        else mapped = std::min(out * 128 + (cell & 127), 32768);
        cells[x] = v == 0 ? cell : static_cast<T>(mapped);
    }
}
[[gnu::target_clones("avx2", "default")]] void interpolateRun(std::uint8_t* cells, int ww, const std::uint32_t* UL,
                                                             const std::uint32_t* UR, const std::uint32_t* LL,
                                                             const std::uint32_t* LR, int yy, int hh) {
    interpolateRunBody(cells, ww, UL, UR, LL, LR, yy, hh);
}
[[gnu::target_clones("avx2", "default")]] void interpolateRun(std::uint16_t* cells, int ww, const std::uint32_t* UL,
                                                             const std::uint32_t* UR, const std::uint32_t* LL,
                                                             const std::uint32_t* LR, int yy, int hh) {
    interpolateRunBody(cells, ww, UL, UR, LL, LR, yy, hh);
}

}  // namespace

template <class T>
void adaptiveHistogramEqualization(TXPlane<T> plane, const TXAceParams& p, const TXRun& run) {
    const int width = plane.w, height = plane.h;
    const float clip = p.clipTenths / 10.0f;
    const int tile = static_cast<int>(static_cast<std::int64_t>(std::min(width, height)) * 10 / std::max(p.regions, 10));
    if (tile <= 0) return;
    AceGrid g;
    g.nX = width / tile;
    g.nY = height / tile;
    g.sizeX = width / g.nX;
    g.remX = width % g.nX;
    g.sizeY = height / g.nY;
    g.remY = height % g.nY;
    std::uint32_t L = 1;
    if (clip > 1.0f) {
        const std::int64_t area = static_cast<std::int64_t>(g.sizeX) * g.sizeY;
        const float lf = area < 256 ? clip : static_cast<float>(area) * clip / 256.0f;
        L = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(lf));
    }
    const int nTiles = g.nX * g.nY;
    std::vector<std::uint32_t> tables(static_cast<std::size_t>(nTiles) * 256, 0);

    // Histograms and mappings, one tile per work item.
    QuoQueue tiles(nTiles);
    forkJoin(run.threads, [&](int worker, int) {
        for (int k; tiles.next(k);) {
            if (run.stop(worker, k)) return;
            const int tx = k % g.nX, ty = k / g.nX;
            std::uint32_t* t = &tables[static_cast<std::size_t>(k) * 256];
            const int tw = g.tileW(tx), th = g.tileH(ty);
            for (int y = 0; y < th; ++y) {
                const T* r = plane.row(ty * g.sizeY + y) + tx * g.sizeX;
                for (int x = 0; x < tw; ++x) ++t[aceLevel(r[x])];
            }
            mapTile(t, static_cast<std::int64_t>(tw) * th, p, clip, L);
        }
    });
    if (run.aborted()) return;

    // Interpolation between the tables of the four nearest tile centres, one row per work item.
    const std::vector<int> bh = blockSizes(g.nY, g.sizeY, height);
    const std::vector<int> bw = blockSizes(g.nX, g.sizeX, width);
    std::vector<int> rowBlock(height), rowOff(height);
    for (int yi = 0, y = 0; yi <= g.nY; ++yi)
        for (int k = 0; k < bh[yi]; ++k, ++y) {
            rowBlock[y] = yi;
            rowOff[y] = k;
        }
    QuoQueue rows(height);
    forkJoin(run.threads, [&](int worker, int) {
        for (int y; rows.next(y);) {
            if (run.stop(worker, y)) return;
            const int yi = rowBlock[y], yy = rowOff[y];
            const int hh = bh[yi];
            const int up = yi == 0 ? 0 : yi - 1, lo = yi == g.nY ? g.nY - 1 : yi;
            T* r = plane.row(y);
            for (int xi = 0, x0 = 0; xi <= g.nX; x0 += bw[xi], ++xi) {
                const int ww = bw[xi];
                if (ww == 0) continue;
                const int left = xi == 0 ? 0 : xi - 1, right = xi == g.nX ? g.nX - 1 : xi;
                const std::uint32_t* UL = &tables[(static_cast<std::size_t>(up) * g.nX + left) * 256];
                const std::uint32_t* UR = &tables[(static_cast<std::size_t>(up) * g.nX + right) * 256];
                const std::uint32_t* LL = &tables[(static_cast<std::size_t>(lo) * g.nX + left) * 256];
                const std::uint32_t* LR = &tables[(static_cast<std::size_t>(lo) * g.nX + right) * 256];
                interpolateRun(r + x0, ww, UL, UR, LL, LR, yy, hh);
            }
        }
    });
}

template <class T>
bool processACE(TXPlane<T> plane, const TXPixels<const T>& in, const TXAceParams& p, const TXRun& run) {
    bool stopped = false;
    forkJoin(run.threads, [&](int worker, int count) {
        for (int y = worker; y < plane.h; y += count) {
            if (run.stop(worker, y)) return;
            const T* s = in.row(y);
            T* d = plane.row(y);
            for (int x = 0; x < plane.w; ++x, s += in.planes)
                d[x] = static_cast<T>(quoLuma(s[0], s[1], s[2]));
        }
    });
    stopped = run.aborted();
    if (stopped) return false;
    adaptiveHistogramEqualization(plane, p, run);
    return true;
}

template void adaptiveHistogramEqualization<std::uint8_t>(TXPlane<std::uint8_t>, const TXAceParams&, const TXRun&);
template void adaptiveHistogramEqualization<std::uint16_t>(TXPlane<std::uint16_t>, const TXAceParams&, const TXRun&);
template bool processACE<std::uint8_t>(TXPlane<std::uint8_t>, const TXPixels<const std::uint8_t>&, const TXAceParams&, const TXRun&);
template bool processACE<std::uint16_t>(TXPlane<std::uint16_t>, const TXPixels<const std::uint16_t>&, const TXAceParams&, const TXRun&);
