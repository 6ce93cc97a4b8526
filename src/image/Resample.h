#pragma once

#include <cstdint>

#include "platform/gfx/Size.h"

/// The kernels of resampleImage by their type numbers: 0 area averaging, 1 nearest neighbour,
/// 2 and 3 bilinear, 5 viewport fit, 4 and every other value bicubic.
enum ResampleType : int { kResampleArea = 0, kResampleNearest = 1, kResampleBilinear = 2, kResampleFit = 5 };

/// Where a viewport-fit resampling puts the image; all zero for the caches.
struct ResampleFit {
    double imageWidth = 0;
    double imageHeight = 0;
    platform::gfx::Size viewport{0, 0};
    double panX = 0;
    double panY = 0;
    int fitType = 0;
    bool backgroundFill = false;
};

/// Resamples rows of samples (pitches in samples) by zoom into an output window: output pixel
/// (j, i) stands for the zoomed-image position (x0 + j, y0 + i). Computed values are clamped to
/// the kind's range (8-bit 0..255, signed 16-bit -32766..32767, unsigned 16-bit 0..65535);
/// fillFlag picks the bicubic value of taps off the image (the range's low or high end). Reads
/// stay inside the source. False when the kernel cannot run (bilinear from a source narrower or
/// lower than 2 pixels).
template <typename T>
bool resampleImage(const T* src, int srcWidth, int srcHeight, int srcPitch, double zoom, T* dst, int x0,
                   int y0, int outWidth, int outHeight, int dstPitch, int samples, int type, bool fillFlag,
                   const ResampleFit& fit = {});

/// The bicubic kernel's state for one resampling call: the cubic coefficients of the source cell
/// it last evaluated (3 samples × 4 rows × a, b, c, d), reused while the cell stays the same.
template <typename T> class CubicSampler {
public:
    CubicSampler(const T* src, int width, int height, int pitch, int samples, T fill);
    /// Writes the samples of the output position (x, y) of the zoomed image.
    void sample(T* out, int x, int y, double zoom);

private:
    float tap(int col, int row, int s) const;

    const T* m_src;
    int m_width, m_height, m_pitch, m_samples;
    float m_fill;
    float m_coefficients[3][4][4] = {};
    int m_col = -1;
    int m_row = -1;
    float m_rows[4] = {};
};
