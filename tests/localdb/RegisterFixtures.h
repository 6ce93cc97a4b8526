#pragma once

// DICOM objects for the registration tests, made at test time with DCMTK (dump2dcm, pdf2dcm)
// and FFmpeg: CT slices, an encapsulated PDF and MPEG-2 videos.

#include "support/DicomFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

class CTagDic;
class SFDicomFile;

namespace regfix {

/// One CT slice: 16-bit pixels (12 stored) of width × height, the given UIDs, patient and
/// modality, and any further dump lines.
struct CtSlice {
    std::string studyUid = "1.2.3";
    std::string seriesUid = "1.2.3.1";
    std::string sopUid = "1.2.3.1.1";
    std::string patientId = "PID1";
    std::string patientName = "DOE^JOHN";
    std::string modality = "CT";
    int width = 64;
    int height = 64;
    std::string spacing = "0.5\\0.25"; ///< row\column
    std::string extra;
};

/// Writes the slice as an explicit little endian file; false when dump2dcm fails.
bool makeCt(const kytest::TempDir& dir, const std::string& name, const CtSlice& slice);

/// An encapsulated PDF object of that document (pdf2dcm).
bool makePdfObject(const kytest::TempDir& dir, const std::string& pdfName, const std::string& name,
                   const std::string& studyUid, const std::string& sopUid);

/// An MPEG-2 video object (transfer syntax 1.2.840.10008.1.2.4.100) whose pixel data holds the
/// stream in fragments items (1 or 2), each padded to even length.
bool makeMpegObject(const kytest::TempDir& dir, const std::string& streamName, const std::string& name,
                    const std::string& studyUid, const std::string& sopUid, int fragments);

/// The built-in dictionary with MPEG-2 video enabled, as a site's support settings do.
const CTagDic* dictionary();
/// The file parsed (pixels read into memory); null when it cannot be read.
std::unique_ptr<SFDicomFile> open(const std::string& path);

} // namespace regfix
