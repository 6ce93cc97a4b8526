#pragma once

#include <string>

class SFDicomFile;

/// Makes an image's pixel data native so that Implicit VR Little Endian can carry it: every
/// encapsulated frame decoded, the pixel module made to describe the decoded samples (colour
/// the codec converted becomes RGB, samples interleaved), a lossy source marked as such. A
/// native image is left as it is. False (why says what failed) when a frame cannot be decoded.
bool decodePixelDataForSend(SFDicomFile& file, std::string& why);
