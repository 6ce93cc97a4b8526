#pragma once

// What the image fetch tests share: DICOM files made with DCMTK for the stand-in's store, the
// reference decoders' output, and the samples of our pixel images.

#include <string>
#include <vector>

#include "support/TestSupport.h"

class ZubImage;

namespace imagetest {

inline constexpr const char* kStudyUid = "1.2.392.7.1";

/// One image of the store.
struct ImageSpec {
    std::string sopUid{};
    std::string seriesUid = "1.2.392.7.1.1";
    std::string sopClass = "1.2.840.10008.5.1.4.1.1.2"; ///< CT
    std::string modality = "CT";
    int rows = 32;
    int columns = 32;
    int bitsAllocated = 16;
    int bitsStored = 12;
    int samples = 1;
    int frames = 1;
    std::string instance = "1";
    std::string protocol{};
};

/// Writes the image as an explicit little endian file with dump2dcm (patterned pixels: a
/// gradient that differs per frame); false on failure.
bool makeImage(const kytest::TempDir& dir, const std::string& path, const ImageSpec& spec);

/// The samples of a PNM file (rows packed; colour as red, green, blue), empty on failure.
std::vector<int> readPnm(const std::string& path, int& samplesPerPixel);
/// The samples of one frame of a DICOM file as DCMTK decodes it: decompressed by the tool
/// (dcmdjpeg, dcmdjpls; empty: the file is native), its pixel data written out by dcmdump.
/// frameSamples samples of 8 or 16 bits each; empty on failure.
std::vector<int> dcmtkSamples(const kytest::TempDir& dir, const std::string& path,
                              const std::string& decompressor, int frame, int frameSamples,
                              int bitsAllocated);
/// The samples of a JPEG (djpeg) or JPEG 2000 codestream (opj_decompress) file.
std::vector<int> referenceDecode(const kytest::TempDir& dir, const std::string& path, bool jpeg2000);
/// The used samples of our pixel image, row by row (colour as red, green, blue).
std::vector<int> samplesOf(ZubImage& image);

} // namespace imagetest
