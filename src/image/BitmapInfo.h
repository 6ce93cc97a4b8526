#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/WinTypes.h"

/// The description of a device-independent bitmap of w × h pixels, rows top-down: 1-bit (two
/// colours), 8-bit grey with 256 colours, 16-bit grey (BI_BITFIELDS, masks of 10 to 12 bits) or
/// 24-bit blue, green, red. The colour table is the given one, else black and white for 1 bit
/// and the monitor's grey table (inverted when asked) for 8 bits.
std::unique_ptr<platform::gfx::BITMAPINFO> createBitmapInfo(int width, int height, int bitsPerSample,
                                                            int samplesPerPixel,
                                                            const platform::gfx::RGBQUAD* colourTable,
                                                            bool invertedDefault);
/// Sets the size of a description (and its biSizeImage) to w × h.
void updateBitmapInfo(platform::gfx::BITMAPINFO& info, int width, int height, int samplesPerPixel);
/// Bytes of one row of the bitmap a description describes: 4-byte aligned.
int bitmapStride(const platform::gfx::BITMAPINFOHEADER& header);

/// The scale that fits a source into a box (the smaller of the two ratios), and the one that
/// fills it (the larger).
double fitScale(double sourceWidth, double sourceHeight, double boxWidth, double boxHeight);
double fillScale(double sourceWidth, double sourceHeight, double boxWidth, double boxHeight);

/// The rows of an 8-bit (through its colour table) or 24-bit bitmap as a 32-bit picture, for
/// drawing through a Dc. A null picture for other depths or missing rows.
platform::gfx::Bitmap bitmapFromDib(const platform::gfx::BITMAPINFO& info, const std::uint8_t* bits);

/// The monitor's default grey table: the monitor settings install it at start-up; without them
/// it is the linear grey ramp. Copies 256 entries, reversed when inverted.
using MonitorGrayTable = std::function<void(platform::gfx::RGBQUAD* destination, bool inverted)>;
void setMonitorGrayTable(MonitorGrayTable table);
void copyMonitorGrayTable(platform::gfx::RGBQUAD* destination, bool inverted);
