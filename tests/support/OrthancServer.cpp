/*
 * Runs a real Orthanc server as a child process for tests, with its configuration, storage and log
 * in a temporary folder. The constructor picks the ports, writes the configuration, starts the
 * program and waits until its REST API answers, so a constructed object is ready for use. Uploads
 * and the readiness check go through curl, and log queries read the log file afresh at each call.
 */
#include "support/OrthancServer.h"

#include <signal.h>

#include <filesystem>
#include <stdexcept>

namespace kytest {

namespace {
constexpr const char* kProgram = "/usr/sbin/Orthanc";
constexpr const char* kPlugin = "/usr/share/orthanc/plugins/libOrthancDicomWeb.so";
} // namespace

bool OrthancServer::available() {
    // Both files must exist, since the configuration loads the plugin by this same path.
    return std::filesystem::exists(kProgram) && std::filesystem::exists(kPlugin);
}

// Throws with the server's log in the message when Orthanc does not come up. With maxPduLength at
// 0 or below, the setting is left out of the configuration and Orthanc's own default holds.
OrthancServer::OrthancServer(bool logRequests, int maxPduLength)
    : m_httpPort(freeLoopbackPort()), m_dicomPort(freeLoopbackPort()) {
    const std::string storage = m_dir.file("storage");
    const std::string config = m_dir.file("orthanc.json");
    writeFile(
        config,
        "{\n"
        "  \"Name\": \"KyTestOrthanc\",\n"
        "  \"StorageDirectory\": \"" +
            storage +
            "\",\n"
            "  \"IndexDirectory\": \"" +
            storage +
            "\",\n"
            "  \"HttpPort\": " +
            std::to_string(m_httpPort) +
            ",\n"
            "  \"DicomPort\": " +
            std::to_string(m_dicomPort) +
            ",\n"
            "  \"DicomAet\": \"ORTHANC\",\n" +
            (maxPduLength > 0 ? "  \"MaximumPduLength\": " + std::to_string(maxPduLength) + ",\n" : "") +
            "  \"DefaultEncoding\": \"Utf8\",\n"
            "  \"RemoteAccessAllowed\": false,\n"
            "  \"AuthenticationEnabled\": false,\n"
            "  \"Plugins\": [\"" +
            std::string(kPlugin) +
            "\"],\n"
            "  \"DicomWeb\": {\"Enable\": true, \"Root\": \"/dicom-web/\", \"EnableWado\": true,\n"
            "                \"WadoRoot\": \"/wado\", \"Ssl\": false}\n"
            "}\n");
    std::vector<std::string> argv{kProgram, config};
    if (logRequests)
        argv.push_back("--verbose");
    m_process = std::make_unique<ChildProcess>(argv, m_dir.file("orthanc.log"));
    // The port opens late in Orthanc's start; a connect costs far less than a curl run.
    const bool up = waitForPort(m_httpPort, std::chrono::seconds(30)) &&
                    waitUntil(
                        [this] {
                            // With -f curl exits non-zero on an HTTP error status, so this passes
                            // only when the REST API really answers, not merely when the port is
                            // open.
                            return run({"curl", "-s", "-o", "/dev/null", "-f", url("/system")}).exitCode == 0;
                        },
                        std::chrono::seconds(30));
    if (!up)
        throw std::runtime_error("Orthanc did not start: " + readFile(m_dir.file("orthanc.log")));
}

OrthancServer::~OrthancServer() {
    // Orthanc takes about three seconds to end after SIGTERM; its folder goes with it anyway.
    if (m_process) {
        ::kill(m_process->pid(), SIGKILL);
        // Runs before the members are destroyed, so the process is dealt with before the temporary
        // folder goes.
        m_process->stop();
    }
}

std::string OrthancServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + path;
}

std::string OrthancServer::upload(const std::string& file) const {
    // --data-binary sends the file's bytes unchanged, where curl's plain -d would strip line
    // breaks. With -f an HTTP error becomes a non-zero exit, which is thrown below.
    const RunResult result = run({"curl", "-s", "-f", "-X", "POST", "-H", "Content-Type: application/dicom",
                                  "--data-binary", "@" + file, url("/instances")});
    if (result.exitCode != 0)
        throw std::runtime_error("upload to Orthanc failed: " + file);
    return result.out;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int OrthancServer::countLogged(const std::string& text) const {
    const std::string log = readFile(m_dir.file("orthanc.log"));
    int count = 0;
    std::size_t begin = 0;
    while (begin < log.size()) {
        std::size_t end = log.find('\n', begin);
        // A last line without a newline still counts; begin then passes the end of the log and the
        // loop stops.
        if (end == std::string::npos)
            end = log.size();
        count += log.substr(begin, end - begin).find(text) != std::string::npos;
        begin = end + 1;
    }
    return count;
}

} // namespace kytest
