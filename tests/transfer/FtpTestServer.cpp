/*
 * Serves a temporary folder over FTP from a Python child process running an inline pyftpdlib
 * script. The constructor creates the folder, picks a loopback port, starts the script and returns
 * only once that port answers, so a test can connect at once; otherwise it throws with the
 * server's log.
 */
#include "transfer/FtpTestServer.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ftp_test_server {

namespace {

// With "-c" the arguments start at sys.argv[1], so their order must match the argv built in the
// constructor. read_limit slows what the server reads, that is uploads; rate 0 keeps the normal
// data handler.
const char* const kScript = R"(
import logging
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer
port, root, user, password, rate = sys.argv[1:6]
config_logging(level=logging.DEBUG)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
FTPHandler.authorizer = authorizer
if int(rate) > 0:
    ThrottledDTPHandler.read_limit = int(rate)
    FTPHandler.dtp_handler = ThrottledDTPHandler
FTPServer(("127.0.0.1", int(port)), FTPHandler).serve_forever()
)";

} // namespace

FtpTestServer::FtpTestServer(int bytesPerSecond) : m_root(m_dir.file("root/")) {
    std::filesystem::create_directory(m_root);
    m_port = kytest::freeLoopbackPort();
    const std::vector<std::string> argv = {"/usr/bin/python3",
                                           "-c",
                                           kScript,
                                           std::to_string(m_port),
                                           m_root,
                                           m_user,
                                           m_password,
                                           std::to_string(bytesPerSecond)};
    m_process = std::make_unique<kytest::ChildProcess>(argv, m_dir.file("ftpd.log"));
    if (!kytest::waitForPort(m_port))
        throw std::runtime_error("FTP server did not start: " + log());
}

std::string FtpTestServer::log() const {
    return kytest::readFile(m_dir.file("ftpd.log"));
}

} // namespace ftp_test_server
