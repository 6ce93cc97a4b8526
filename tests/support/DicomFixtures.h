#pragma once

// DICOM files made at test time with DCMTK's tools (dump2dcm, img2dcm), in a temporary folder.

#include <string>

#include "dicom/CTagDic.h"
#include "support/TestSupport.h"

namespace dicomfix {

/// Writes a dcmdump-style text dump and turns it into an explicit little endian file with
/// dump2dcm; "=file" values must name files by absolute path.
bool makeFromDump(const kytest::TempDir& dir, const std::string& dump, const std::string& name);

/// A file with every kind of element the parser must handle: text and binary VRs, multi-valued
/// numbers, nested sequences with an empty item, private and UN elements, the long-form VRs
/// (OD OF OL OV SV UV UC UR), an odd-length OB and native 16-bit pixel data.
bool makeRichFile(const kytest::TempDir& dir, const std::string& name);
/// A 24-bit secondary capture image (img2dcm from a BMP), explicit little endian.
bool makeSecondaryCapture(const kytest::TempDir& dir, const std::string& name);
/// A 3-frame 16-bit monochrome image, explicit little endian.
bool makeMultiFrame(const kytest::TempDir& dir, const std::string& name);

/// The fixtures above, made once per test program in one folder ("rich.dcm", "sc.dcm",
/// "mf.dcm"); the English message table is made current.
struct Corpus {
    kytest::TempDir dir;
    bool made = false;
};
const Corpus& corpus();
/// The built-in dictionary, loaded once (the English message table is made current too).
const CTagDic* dictionary();

} // namespace dicomfix
