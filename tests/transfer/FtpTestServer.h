#pragma once

// pyftpdlib for the FTP transfer tests, with what the shared FtpServer does not offer: every
// command logged (passwords masked by pyftpdlib) and uploads throttled to a rate.

#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace ftp_test_server {

class FtpTestServer {
public:
    /// bytesPerSecond above 0 throttles uploads (pyftpdlib's ThrottledDTPHandler).
    explicit FtpTestServer(int bytesPerSecond = 0);

    int port() const { return m_port; }
    /// The served folder, ending with '/'.
    const std::string& root() const { return m_root; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    /// What the server logged so far.
    std::string log() const;

private:
    kytest::TempDir m_dir;
    std::string m_root;
    std::string m_user = "ky";
    std::string m_password = "ky-secret-pass";
    int m_port = 0;
    std::unique_ptr<kytest::ChildProcess> m_process;
};

} // namespace ftp_test_server
