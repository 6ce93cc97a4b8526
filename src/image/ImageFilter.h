#pragma once

/// The spatial filters a pixel image shows its pixels through, by filter number: 1-3 median of
/// radius 1-3, 4-6 median edge enhancement (2 × sample - median), 7-9 3 × 3 sharpening at half,
/// full and double strength, 10-12 box smoothing of radius 1-3. Buffers have the image's rows:
/// samples × width samples padded to a multiple of 4. Results are clamped to the kind's range
/// (8-bit 0..255, signed 16-bit -32766..32767, unsigned 16-bit 0..65535).

/// Runs the filter from src into dst; false for a number outside 1 to 12.
template <typename T> bool filterImage(const T* src, T* dst, int width, int height, int samples, int type);
/// The median of the (2r + 1)² window; with edge, 2 × sample - median. The border band closer
/// than radius to an edge gets the unfiltered samples. Radius 1 to 3; false for any other.
template <typename T>
bool medianFilter(int width, int height, int samples, const T* src, T* dst, int radius, bool edge);
/// A weighted window (weights in row order over (2r + 1)²) normalised by the weights of the taps
/// inside the image; mode 0 halfway from the sample, 1 the result, 2 twice the result less the
/// sample.
template <typename T>
bool convolveKernel(int width, int height, int samples, const T* src, T* dst, int radius, const int* weights,
                    int mode, int multiplier);
/// The mean of the (2r + 1)² window.
template <typename T> bool boxFilter(int width, int height, int samples, const T* src, T* dst, int radius);
