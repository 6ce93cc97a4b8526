/*
 * Scales an image by a zoom factor and writes one window of the result, with a choice of kernels.
 * resampleImage is the entry: it copies at zoom 1, otherwise hands the work to runKernel, and in
 * fit mode first paints the background and narrows the Window the kernel may write. The origin
 * (x0, y0) is counted in zoomed pixels, so output column j looks near source column (x0 + j) /
 * zoom. Pitches count samples, not bytes. Source and destination have the same sample type, and
 * the float results are brought back to it at the end of each kernel.
 */
#include "image/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// The lower clamp limit, which also serves as the cubic kernel's fill outside the source. For
// signed samples it lies two above the type's minimum, so area and cubic results never fall below
// -32766.
template <typename T> constexpr float lowest() {
    return std::is_same_v<T, std::int16_t> ? -32766.0f : 0.0f;
}
template <typename T> constexpr float highest() {
    return static_cast<float>(std::numeric_limits<T>::max());
}
// Clamping comes before the cast because converting a value outside T's range is undefined. The
// fraction is dropped towards zero.
template <typename T> T clampTrunc(double v) {
    return static_cast<T>(std::trunc(std::clamp(v, double{lowest<T>()}, double{highest<T>()})));
}

/// The part of the output that a kernel writes: rows and columns from the first to the last.
struct Window {
    // The end values are exclusive, and an end at or before its first makes the kernel loops
    // empty.
    int firstRow = 0, endRow = 0, firstCol = 0, endCol = 0;
};

template <typename T>
void copyUnscaled(const T* src, int srcWidth, int srcHeight, int srcPitch, T* dst, int x0, int y0,
                  int outWidth, int outHeight, int dstPitch, int samples) {
    for (int i = 0; i < outHeight; ++i) {
        T* line = dst + static_cast<std::ptrdiff_t>(i) * dstPitch;
        // The row is cleared before the source test, so rows and columns off the source come out
        // as zero. Only outWidth pixels are cleared; padding up to the pitch stays as it was.
        std::fill(line, line + static_cast<std::ptrdiff_t>(outWidth) * samples, T(0));
        const int sy = y0 + i;
        if (sy < 0 || sy >= srcHeight)
            continue;
        // Only the part of the window that lies on the source is copied.
        const int from = std::max(0, -x0), to = std::min(outWidth, srcWidth - x0);
        // With x0 = -2, outWidth = 5 and a wide enough source, from is 2 and to is 5: two zero
        // pixels stay and source columns 0 to 2 follow. The test keeps a window wholly beside the
        // source from turning a negative length into a huge size.
        if (to > from)
            std::memcpy(line + static_cast<std::ptrdiff_t>(from) * samples,
                        src + static_cast<std::ptrdiff_t>(sy) * srcPitch +
                            static_cast<std::ptrdiff_t>(x0 + from) * samples,
                        sizeof(T) * static_cast<std::size_t>(to - from) * samples);
    }
}

template <typename T>
void nearest(const T* src, int srcWidth, int srcHeight, int srcPitch, float z, T* dst, int x0, int y0,
             int dstPitch, int samples, const Window& w) {
    if (srcWidth <= 1 || srcHeight <= 1)
        return;
    auto sourceIndex = [z](int i, int origin, int limit) {
        // Adding a half and truncating picks the closest source pixel: output 3 at zoom 2 is 1.5
        // and reads index 2. The clamp repeats the edge pixels for positions outside the source.
        const float sum = static_cast<float>(i) / z + static_cast<float>(origin) / z;
        const auto s = static_cast<int>(static_cast<double>(sum) + 0.5);
        return std::clamp(s, 0, limit - 1);
    };
    for (int i = w.firstRow; i < w.endRow; ++i) {
        const T* line = src + static_cast<std::ptrdiff_t>(sourceIndex(i, y0, srcHeight)) * srcPitch;
        T* out = dst + static_cast<std::ptrdiff_t>(i) * dstPitch;
        for (int j = w.firstCol; j < w.endCol; ++j)
            std::memcpy(out + static_cast<std::ptrdiff_t>(j) * samples,
                        line + static_cast<std::ptrdiff_t>(sourceIndex(j, x0, srcWidth)) * samples,
                        sizeof(T) * static_cast<std::size_t>(samples));
    }
}

/// The source span [from, to) of output index i along an axis of length n.
void areaSpan(int i, int n, float z, int origin, float& from, float& to) {
    const auto nf = static_cast<float>(n);
    from = static_cast<float>(i) * nf / (nf * z);
    to = static_cast<float>(i + 1) * nf / (nf * z);
    // The span is relative to the origin, so its ends are limited to n - origin. For n = 10,
    // origin 8 and zoom 0.5, output 1 covers [2, 4), which is cut to [2, 2) and carries no weight.
    if (static_cast<float>(origin) + from > nf)
        from = nf - static_cast<float>(origin);
    if (static_cast<float>(origin) + to > nf)
        to = nf - static_cast<float>(origin);
}

// The length of the unit cell that lies inside the span, from 0 to 1: cell 2 in [2.5, 5) counts
// 0.5.
float overlap(int cell, float from, float to) {
    return std::max(0.0f,
                    std::min(static_cast<float>(cell + 1), to) - std::max(static_cast<float>(cell), from));
}

/// The source columns of one output column: the first, how many, and where their weights
/// start in the shared list.
struct AreaColumn {
    // Counted from the window's source origin sx0, not from the image's first column.
    int from = 0;
    int count = 0;
    // An index rather than a pointer, because the shared list still grows and may move while the
    // columns are set up.
    std::size_t weights = 0;
    double total = 0;
};

template <typename T>
void area(const T* src, int srcWidth, int srcHeight, int srcPitch, float z, T* dst, int x0, int y0,
          int dstPitch, int samples, const Window& w) {
    // Returning here also keeps the vector size below from being made of a negative end.
    if (w.endCol <= w.firstCol)
        return;
    // The origin is rounded to a whole source pixel, so all spans start on a pixel edge: x0 = 3 at
    // zoom 2 gives 1.5 + 0.5 = 2.
    const auto sx0 = static_cast<int>(static_cast<float>(x0) / z + 0.5f);
    const auto sy0 = static_cast<int>(static_cast<float>(y0) / z + 0.5f);
    // Column spans and their weights are the same for every row: work them out once.
    std::vector<AreaColumn> columns(static_cast<std::size_t>(w.endCol));
    std::vector<float> columnWeights;
    // The source columns any output column reads: [firstColumn, endColumn).
    int firstColumn = srcWidth, endColumn = 0;
    for (int j = w.firstCol; j < w.endCol; ++j) {
        float left, right;
        areaSpan(j, srcWidth, z, sx0, left, right);
        AreaColumn& column = columns[static_cast<std::size_t>(j)];
        column.from = std::max(0, static_cast<int>(left));
        // The upper end stops at the last source column, and a span that starts beyond it gets a
        // count of 0 instead of a negative one.
        column.count =
            std::max(0, std::min(static_cast<int>(std::ceil(right)), srcWidth - sx0) - column.from);
        column.weights = columnWeights.size();
        for (int sx = column.from; sx < column.from + column.count; ++sx) {
            columnWeights.push_back(overlap(sx, left, right));
            column.total += columnWeights.back();
        }
        if (column.count > 0) {
            firstColumn = std::min(firstColumn, column.from);
            endColumn = std::max(endColumn, column.from + column.count);
        }
    }
    // When no output column reads anything, the range is reset to empty; firstColumn still holds
    // srcWidth, which would put the fill below past the end of columnSums.
    if (endColumn <= firstColumn)
        firstColumn = endColumn = 0;
    // Each output row first sums its source rows, weighted, column by column (a pass that runs
    // along the rows as memory holds them), then each output pixel sums its columns of that.
    std::vector<double> columnSums(static_cast<std::size_t>(endColumn) * samples);
    for (int i = w.firstRow; i < w.endRow; ++i) {
        float top, bottom;
        areaSpan(i, srcHeight, z, sy0, top, bottom);
        const int rowFrom = std::max(0, static_cast<int>(top));
        const int rowTo = std::min(static_cast<int>(std::ceil(bottom)), srcHeight - sy0);
        const std::size_t first = static_cast<std::size_t>(firstColumn) * samples;
        const std::size_t last = static_cast<std::size_t>(endColumn) * samples;
        std::fill(columnSums.begin() + static_cast<std::ptrdiff_t>(first),
                  columnSums.begin() + static_cast<std::ptrdiff_t>(last), 0.0);
        double rowWeights = 0;
        for (int sy = rowFrom; sy < rowTo; ++sy) {
            const double wy = overlap(sy, top, bottom);
            const T* line = src + static_cast<std::ptrdiff_t>(sy0 + sy) * srcPitch +
                            static_cast<std::ptrdiff_t>(sx0) * samples;
            double* sums = columnSums.data();
            // All samples of the used columns go through one flat loop, since the row weight is
            // the same for each. At zoom 0.5 a block with rows 10, 20 and 30, 40 leaves the column
            // sums 40 and 60.
            for (std::size_t k = first; k < last; ++k)
                sums[k] += static_cast<double>(line[k]) * wy;
            rowWeights += wy;
        }
        T* out = dst + static_cast<std::ptrdiff_t>(i) * dstPitch;
        for (int j = w.firstCol; j < w.endCol; ++j) {
            const AreaColumn& column = columns[static_cast<std::size_t>(j)];
            // A cell's weight is its row weight times its column weight, so the total is the
            // product of the two sums. The 2 by 2 block above gives 2 * 2 = 4 and the mean 100 / 4
            // = 25. A total of 0 means that no source was covered, and the pixel becomes 0.
            const double weights = rowWeights * column.total;
            T* px = out + static_cast<std::ptrdiff_t>(j) * samples;
            for (int s = 0; s < samples; ++s) {
                double sum = 0;
                for (int k = 0; k < column.count; ++k)
                    sum += static_cast<double>(columnWeights[column.weights + static_cast<std::size_t>(k)]) *
                           columnSums[static_cast<std::size_t>(column.from + k) * samples + s];
                // A mean a rounding error below a whole value (a flat area) keeps that value.
                px[s] = weights != 0 ? clampTrunc<T>(sum / weights + 1e-9) : T(0);
            }
        }
    }
}

template <typename T>
bool bilinear(const T* src, int srcWidth, int srcHeight, int srcPitch, float z, T* dst, int x0, int y0,
              int dstPitch, int samples, const Window& w) {
    // Interpolation needs a neighbour on both axes, so a source one pixel wide or high is refused
    // and the caller gets false.
    if (srcWidth < 2 || srcHeight < 2 || dst == nullptr)
        return false;
    auto axis = [z](int i, int origin, int n, int& base, float& t) {
        const float f = static_cast<float>(i) / z + static_cast<float>(origin) / z;
        // Splits a position into a source index and the fraction towards the next one: output 3 at
        // zoom 2 is 1.5, so base is 1 and t is 0.5.
        base = std::clamp(static_cast<int>(f), 0, n - 1);
        t = f - static_cast<float>(base);
        // The fraction is dropped at the last index, where there is no neighbour, and before the
        // first, so the edge pixel is held. Fractions up to 0.01 also take the source pixel as it
        // is.
        if (base + 1 >= n || static_cast<double>(t) <= 0.01 || t < 0)
            t = 0;
    };
    for (int i = w.firstRow; i < w.endRow; ++i) {
        int iy;
        float ty;
        axis(i, y0, srcHeight, iy, ty);
        const T* lower = src + static_cast<std::ptrdiff_t>(iy) * srcPitch;
        const T* upper = src + static_cast<std::ptrdiff_t>(std::min(iy + 1, srcHeight - 1)) * srcPitch;
        T* out = dst + static_cast<std::ptrdiff_t>(i) * dstPitch;
        for (int j = w.firstCol; j < w.endCol; ++j) {
            int ix;
            float tx;
            axis(j, x0, srcWidth, ix, tx);
            const int next = std::min(ix + 1, srcWidth - 1);
            for (int s = 0; s < samples; ++s) {
                auto at = [&](const T* line, int x) { return static_cast<float>(line[x * samples + s]); };
                float v;
                // A zero fraction skips its axis, so an output that falls on a source pixel
                // returns that sample without any blending.
                if (tx == 0 && ty == 0)
                    v = at(lower, ix);
                else if (ty == 0)
                    v = (at(lower, next) - at(lower, ix)) * tx + at(lower, ix);
                else if (tx == 0)
                    v = (at(upper, ix) - at(lower, ix)) * ty + at(lower, ix);
                else {
                    const float a = (at(lower, next) - at(lower, ix)) * tx + at(lower, ix);
                    const float b = (at(upper, next) - at(upper, ix)) * tx + at(upper, ix);
                    v = (b - a) * ty + a;
                }
                // No clamp is needed: the blend stays between its source samples, and the added
                // half is cut off again at the top of the range.
                out[j * samples + s] = static_cast<T>(std::trunc(v + 0.5f));
            }
        }
    }
    return true;
}

template <typename T>
bool runKernel(int type, const T* src, int srcWidth, int srcHeight, int srcPitch, double zoom, T* dst, int x0,
               int y0, int dstPitch, int samples, bool fillFlag, const Window& w) {
    const auto z = static_cast<float>(zoom);
    switch (type) {
    case kResampleArea:
        area(src, srcWidth, srcHeight, srcPitch, z, dst, x0, y0, dstPitch, samples, w);
        return true;
    case kResampleNearest:
        nearest(src, srcWidth, srcHeight, srcPitch, z, dst, x0, y0, dstPitch, samples, w);
        return true;
    case 2:
    case 3:
        return bilinear(src, srcWidth, srcHeight, srcPitch, z, dst, x0, y0, dstPitch, samples, w);
    default: {
        // Every type not named above is sampled with the cubic kernel. The fill stands in for
        // source pixels beyond the edges: the highest value with fillFlag, else the lowest.
        CubicSampler<T> sampler(src, srcWidth, srcHeight, srcPitch, samples,
                                static_cast<T>(fillFlag ? highest<T>() : lowest<T>()));
        // Going along the rows keeps consecutive outputs in the same source cell when enlarging,
        // which is what lets the sampler reuse its coefficients.
        for (int i = w.firstRow; i < w.endRow; ++i)
            for (int j = w.firstCol; j < w.endCol; ++j)
                sampler.sample(dst + static_cast<std::ptrdiff_t>(i) * dstPitch +
                                   static_cast<std::ptrdiff_t>(j) * samples,
                               x0 + j, y0 + i, zoom);
        return true;
    }
    }
}

/// The margins of a viewport fit along one axis: cells skipped at the start and cut at the end.
void fitMargins(double z, double imageSide, int viewport, double pan, int out, int& skip, int& cut) {
    // With a zoomed side of 200 in a viewport of 300 and no pan, m is 50 and skip is 50. An output
    // of 300 cuts 50, one of 280 cuts 50 - 20 = 30, and one of 200 ends inside the image and cuts
    // nothing. A negative pan counts as 0.
    const auto zoomed = static_cast<int>(std::round(z * imageSide));
    const int m = (viewport - zoomed) / 2;
    const int p = pan >= 0 ? static_cast<int>(pan) : 0;
    skip = std::max(m - p, 0);
    if (m - p + zoomed - out > 0)
        cut = 0;
    else if (viewport - p - out > 0)
        cut = m - (viewport - p - out);
    else
        cut = m;
}

} // namespace

// Keeps the pointer and does not copy the pixels, so the source must outlive the sampler.
template <typename T>
CubicSampler<T>::CubicSampler(const T* src, int width, int height, int pitch, int samples, T fill)
    : m_src(src), m_width(width), m_height(height), m_pitch(pitch), m_samples(std::min(samples, 3)),
      m_fill(static_cast<float>(fill)) {}

template <typename T> float CubicSampler<T>::tap(int col, int row, int s) const {
    // Beyond the source the fill is used rather than the nearest edge pixel, so outputs near a
    // border blend towards it.
    if (col < 0 || row < 0 || col >= m_width || row >= m_height)
        return m_fill;
    return static_cast<float>(
        m_src[static_cast<std::ptrdiff_t>(row) * m_pitch + static_cast<std::ptrdiff_t>(col) * m_samples + s]);
}

namespace {

// Coefficients of the cubic through four samples at positions -1, 0, 1 and 2, highest power first.
// Samples 0, 1, 4, 9 give about 0, 1, 2, 1, which is (s + 1) squared, so halfway between the
// middle two the value is 2.25.
void cubic(float p0, float p1, float p2, float p3, float* k) {
    k[0] = (p3 - p0) * 0.166667f + (p1 - p2) * 0.5f;
    k[1] = (p0 + p2) * 0.5f - p1;
    k[2] = p0 * -0.333333f - p1 * 0.5f + p2 - p3 * 0.166667f;
    k[3] = p1;
}

float evaluate(const float* k, float s, float s2, float s3) {
    return k[0] * s3 + k[1] * s2 + k[2] * s + k[3];
}

} // namespace

template <typename T> void CubicSampler<T>::sample(T* out, int x, int y, double zoom) {
    const double fx = x / zoom, fy = y / zoom;
    const auto col = static_cast<int>(fx), row = static_cast<int>(fy);
    const float t = static_cast<float>(fx) - static_cast<float>(col);
    const float u = static_cast<float>(fy) - static_cast<float>(row);
    const float t2 = t * t, t3 = t2 * t, u2 = u * u, u3 = u2 * u;
    // The row coefficients depend only on the source cell, not on the place within it, so they are
    // reused while the cell stays the same. This requires the source pixels to stay unchanged
    // during the sampler's life.
    const bool cached = col == m_col && row == m_row;
    for (int s = 0; s < m_samples; ++s) {
        for (int r = 0; r < 4; ++r) {
            float* k = m_coefficients[s][r];
            if (!cached)
                cubic(tap(col - 1, row - 1 + r, s), tap(col, row - 1 + r, s), tap(col + 1, row - 1 + r, s),
                      tap(col + 2, row - 1 + r, s), k);
            // The fraction t changes from call to call, so the four row values are computed anew
            // even when the coefficients are kept. A second cubic then runs down through them.
            m_rows[r] = evaluate(k, t, t2, t3);
        }
        float k[4];
        cubic(m_rows[0], m_rows[1], m_rows[2], m_rows[3], k);
        // A cubic can overshoot its samples next to a sharp edge, so the result has to be clamped.
        out[s] = clampTrunc<T>(static_cast<double>(evaluate(k, u, u2, u3)) + 0.5);
    }
    m_col = col;
    m_row = row;
}

template <typename T>
bool resampleImage(const T* src, int srcWidth, int srcHeight, int srcPitch, double zoom, T* dst, int x0,
                   int y0, int outWidth, int outHeight, int dstPitch, int samples, int type, bool fillFlag,
                   const ResampleFit& fit) {
    if (src == nullptr || dst == nullptr || outWidth <= 0 || outHeight <= 0 || samples <= 0)
        return false;
    // This test comes before the type is looked at, so at zoom exactly 1 the kernel choice, the
    // fill flag and the fit margins have no effect.
    if (zoom == 1.0) {
        copyUnscaled(src, srcWidth, srcHeight, srcPitch, dst, x0, y0, outWidth, outHeight, dstPitch, samples);
        return true;
    }
    Window whole{0, outHeight, 0, outWidth};
    if (type != kResampleFit)
        return runKernel(type, src, srcWidth, srcHeight, srcPitch, zoom, dst, x0, y0, dstPitch, samples,
                         fillFlag, whole);
    const auto z = static_cast<float>(zoom);
    int skipLeft = 0, cutRight = 0, skipTop = 0, cutBottom = 0;
    const double viewportRatio = static_cast<double>(fit.viewport.cx) / fit.viewport.cy;
    // A viewport relatively wider than the image leaves room at the left and right, otherwise at
    // the top and bottom. For 800 by 400 the ratio is 2, so a square image gets side margins.
    if (viewportRatio >= fit.imageWidth / fit.imageHeight)
        fitMargins(z, fit.imageWidth, fit.viewport.cx, fit.panX, outWidth, skipLeft, cutRight);
    else
        fitMargins(z, fit.imageHeight, fit.viewport.cy, fit.panY, outHeight, skipTop, cutBottom);
    // The background must be painted before the kernel, which writes only its window. Whole
    // pitches are filled, so the destination needs full rows down to the last. Bytes of 0xFF read
    // as 255, 65535 or, for signed samples, -1.
    for (int i = 0; i < outHeight; ++i)
        std::memset(dst + static_cast<std::ptrdiff_t>(i) * dstPitch, fit.backgroundFill ? 0xFF : 0,
                    sizeof(T) * static_cast<std::size_t>(dstPitch));
    // The limits keep margins larger than the output from moving the window outside it.
    const Window part{std::min(skipTop, outHeight), std::max(0, outHeight - cutBottom),
                      std::min(skipLeft, outWidth), std::max(0, outWidth - cutRight)};
    // The window only masks the output; positions still come from x0 and y0, so the margins do not
    // shift the image.
    return runKernel(fit.fitType, src, srcWidth, srcHeight, srcPitch, zoom, dst, x0, y0, dstPitch, samples,
                     fillFlag, part);
}

#define KY_RESAMPLE(T)                                                                                       \
    template class CubicSampler<T>;                                                                          \
    template bool resampleImage<T>(const T*, int, int, int, double, T*, int, int, int, int, int, int, int,   \
                                   bool, const ResampleFit&);
// The templates are defined in this source file, so other callers can link only against the sample
// types instantiated here.
KY_RESAMPLE(std::uint8_t)
KY_RESAMPLE(std::int16_t)
KY_RESAMPLE(std::uint16_t)
#undef KY_RESAMPLE
