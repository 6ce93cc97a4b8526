#pragma once

#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace kytest {

/// Orthanc with its DICOMweb plugin on free ports in a fresh folder: UTF-8 answers,
/// authentication off and remote access off; stopped by its pid on destruction. Orthanc cannot
/// bind to loopback alone: scripts/test runs the suites in a loopback-only namespace.
class OrthancServer {
public:
    /// With logRequests Orthanc runs verbose, so that its log names every HTTP request;
    /// maxPduLength above 0 sets the largest PDU its DICOM server accepts (Orthanc's default,
    /// 16 KiB, otherwise).
    explicit OrthancServer(bool logRequests = false, int maxPduLength = 0);
    ~OrthancServer();

    /// True when the Orthanc program and its DICOMweb plugin are installed.
    static bool available();

    int httpPort() const { return m_httpPort; }
    int dicomPort() const { return m_dicomPort; }
    /// "http://127.0.0.1:<port>" followed by path ("/dicom-web/studies", "/wado", ...).
    std::string url(const std::string& path) const;
    /// Uploads a DICOM file through the REST API; the answer's JSON text.
    std::string upload(const std::string& file) const;
    /// The lines of Orthanc's log that hold the text.
    int countLogged(const std::string& text) const;

private:
    TempDir m_dir;
    int m_httpPort;
    int m_dicomPort;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kytest
