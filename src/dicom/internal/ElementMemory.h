#pragma once

#include <cstddef>

namespace dicom_internal {

/// Memory for the elements of data sets. A header scan makes and frees a hundred elements per
/// file, so each thread keeps the blocks it freed, by size, for the next file's elements instead
/// of a trip through the heap each. A block freed on another thread serves that thread.
void* takeElementMemory(std::size_t bytes);
/// Gives back a block of takeElementMemory of the same bytes.
void giveElementMemory(void* memory, std::size_t bytes) noexcept;

} // namespace dicom_internal
