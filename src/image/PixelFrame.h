#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SFDicomFile;

/// The pixel bytes of one frame of a data set. Native data gives the frame's fragment; an
/// encapsulated frame may be split over several fragments, with or without an offset table:
/// a single-frame image joins all its fragments, a multi-frame image with more fragments than
/// frames finds each frame by the codestream start that begins it. joined holds the bytes when
/// fragments had to be put together. False when the frame is missing.
bool getFramePixelData(const SFDicomFile& file, int frame, std::vector<std::uint8_t>& joined,
                       const std::uint8_t*& data, std::size_t& length);
