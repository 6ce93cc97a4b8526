#pragma once

// Synthetic CT-like pixel data for packing and transfer tests and benchmarks: a round body of
// smooth tissue with noise on a zero background, 16-bit little endian, 12 bits used, the way
// CT slices compress.

#include <string>

namespace kytest {

/// One size x size slice; index moves the body slightly, so slices of a stack differ.
std::string ctPhantomSlice(int index, int size = 512);

/// Appends slices to a file until it holds at least bytes (a 1 KiB zero block before each slice
/// stands for its header); returns false when it cannot be written.
bool writeCtPhantomStack(const std::string& path, std::size_t bytes);

} // namespace kytest
