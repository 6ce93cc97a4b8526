#pragma once

// Documents and videos made at test time: a hand-written PDF and MPEG-2 streams from ffmpeg.

#include <string>

namespace mediafix {

/// A PDF of one page of widthPt × heightPt points, white with a black box over its left half.
std::string makePdfBytes(int widthPt, int heightPt);

/// An MPEG-2 program stream of frames frames of width × height (ffmpeg's test pattern) at path;
/// false when ffmpeg fails.
bool makeMpegStream(const std::string& path, int width, int height, int frames);

} // namespace mediafix
