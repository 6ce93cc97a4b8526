#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/OrthancServer.h"
#include "support/TestSupport.h"

namespace nettest {

/// One instance of the DICOMweb corpus as uploaded.
struct WebInstance {
    std::string file;
    std::string studyUid;
    std::string seriesUid;
    std::string sopUid;
    std::string transferSyntax;
    int rows = 16;
    int columns = 16;
    int bitsAllocated = 16;
    int frames = 1;
};

/// Pixel (x, y) of frame f of the corpus images: 12-bit values for 16-bit images, bytes else.
int corpusPixel(int x, int y, int frame, int bitsAllocated);

/// Instances made by DCMTK (dump2dcm, then dcmcjpeg, dcmcjls, dcmcrle) and uploaded to one
/// Orthanc: study 1 (patient PJ1, a Japanese name in three groups) with a CT series (raw, RLE,
/// JPEG lossless, JPEG-LS) and an MR series (8-bit raw, JPEG baseline, a three-frame image);
/// study 2 (patient PJ2) with one CT image.
class WebCorpus {
public:
    WebCorpus();
    static constexpr const char* kStudy1 = "2.25.4242001";
    static constexpr const char* kStudy2 = "2.25.4242002";

    const kytest::OrthancServer& orthanc() const { return *m_orthanc; }
    /// "<orthanc>/dicom-web" and "<orthanc>/wado".
    std::string qidoUrl() const { return m_orthanc->url("/dicom-web"); }
    std::string wadoUriUrl() const { return m_orthanc->url("/wado"); }
    const std::vector<WebInstance>& instances() const { return m_instances; }
    /// The instance with the transfer syntax (the first), or the three-frame one for "frames".
    const WebInstance& find(const std::string& key) const;
    const kytest::TempDir& dir() const { return m_dir; }

    /// True when Orthanc, its DICOMweb plugin and the DCMTK tools are installed.
    static bool available();

private:
    WebInstance make(const std::string& name, const std::string& studyUid, const std::string& seriesUid,
                     const std::string& patientLines, const std::string& modality, int bits, int frames);
    void compress(WebInstance& instance, const std::vector<std::string>& tool, const std::string& syntax);

    kytest::TempDir m_dir;
    std::unique_ptr<kytest::OrthancServer> m_orthanc;
    std::vector<WebInstance> m_instances;
};

/// The corpus of the test program, made once; null when the tools are missing.
WebCorpus* webCorpus();

} // namespace nettest
