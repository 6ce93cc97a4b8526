#pragma once

// Ultrasound records for the echo annotation tests: 640 × 480 files made by xml2dcm with a 2-D
// region in cm, a Doppler region in s and cm/s, an M-mode region (spatial format 2) and a
// region without units, read as real records through readUltrasoundRegions, in one series of
// one study, with a flat picture for the region walks.

#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomFileRef.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace EchoImages {

struct Region {
    int x0, y0, x1, y1, format, unitsX, unitsY;
    double deltaX, deltaY;
};

// Physical units: 3 cm, 4 s, 7 cm/s.
inline constexpr Region kTwoD{10, 20, 300, 400, 1, 3, 3, 0.02, 0.03};
inline constexpr Region kDoppler{320, 250, 639, 479, 3, 4, 7, 0.004, -1.5};
inline constexpr Region kMMode{320, 0, 639, 240, 2, 4, 3, 0.005, 0.025};
inline constexpr Region kNoUnits{0, 420, 300, 479, 1, 0, 0, 9, 9};

inline constexpr int kColumns = 640;
inline constexpr int kRows = 480;
inline constexpr const char* kSeriesUid = "1.2.840.7.9";

/// The SOP Instance UID of echo file n.
std::string sopUid(int n);
/// The path of echo file n (made once per process); empty when xml2dcm failed.
const std::string& echoFile(int n);

/// A study of a source kind holding one series of echo records.
class EchoSeries {
public:
    explicit EchoSeries(int sourceKind = kSourceRegistered);
    EchoSeries(const EchoSeries&) = delete;
    EchoSeries& operator=(const EchoSeries&) = delete;
    ~EchoSeries();

    /// A record of file n in the series, shown at zoom 1 over a flat picture, its regions read
    /// (an image-server study then hands its stored outlines to the series); null when the
    /// file is missing. The annotations of loadFirst, when given, are loaded before the regions
    /// are read, as a fetch from the server does.
    ImageInfo* add(int n, IniFile* loadFirst = nullptr);

    StudyInfo study;
    SeriesInfo* series;

private:
    std::vector<DicomFileRef> m_files;
};

/// A record of echo file 1 outside any study (the echo line tests).
struct EchoRecord {
    EchoRecord();
    DicomFileRef file;
    ImageInfo image{nullptr, false, 0};
};

} // namespace EchoImages
