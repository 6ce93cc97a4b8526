#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace kytest {

/// The DICOMweb stub of tests/support/dicomweb_stub.py (Python's standard library) on a free
/// loopback port: answers that Orthanc does not give (204, "299" paging, inline thumbnails,
/// Native DICOM Model parts, Location chains, stalls), optionally over TLS. It records the path
/// and Accept header of every request.
class DicomWebStub {
public:
    /// One answer of the stub.
    struct Answer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        double sleepSeconds = 0;
        int stallAfter = -1; ///< bytes sent before the stub falls silent; -1 sends all
    };
    /// One request as the stub saw it.
    struct Request {
        std::string path; ///< path and query
        std::string accept;
    };

    /// With a certificate and key file the stub speaks TLS.
    explicit DicomWebStub(const std::string& certFile = {}, const std::string& keyFile = {});

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" (https with TLS) followed by path.
    std::string url(const std::string& path) const;
    /// Sets the answer of a path; "path?query" matches that query only, a bare path any query.
    void route(const std::string& path, const Answer& answer);
    void clearRoutes();
    std::vector<Request> requests() const;
    void clearRequests();

private:
    void writeRoutes() const;

    TempDir m_dir;
    int m_port;
    bool m_tls;
    std::vector<std::pair<std::string, Answer>> m_routes;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kytest
