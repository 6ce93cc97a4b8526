#pragma once

#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace kytest {

/// The scriptable HTTP server of tests/support/http_fixture.py (Python's standard library) on a
/// free loopback port; its paths choose the answer (statuses, headers, multipart bodies, stalls).
class HttpFixture {
public:
    HttpFixture();
    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;

private:
    int m_port;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kytest
