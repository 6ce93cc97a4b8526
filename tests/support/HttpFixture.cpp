/*
 * Starts a Python HTTP server script as a child process on a free loopback port and builds URLs
 * for it; the constructor throws unless the port opens.
 */
#include "support/HttpFixture.h"

#include <stdexcept>

namespace kytest {

HttpFixture::HttpFixture() : m_port(freeLoopbackPort()) {
    const std::string script = std::string(KY_SOURCE_DIR) + "/tests/support/http_fixture.py";
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", script, std::to_string(m_port)});
    if (!waitForPort(m_port))
        throw std::runtime_error("the HTTP fixture did not start");
}

std::string HttpFixture::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace kytest
