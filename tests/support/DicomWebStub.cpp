/*
 * Runs a Python HTTP stub as a child process and talks to it through files in a temporary folder.
 * The routes live in memory here, and each change writes the whole table out again as routes.json,
 * with one file per body. In the other direction, requests() reads back the log of what the stub
 * received. The constructor returns only once the port accepts connections.
 */
#include "support/DicomWebStub.h"

#include <sstream>
#include <stdexcept>

namespace kytest {

namespace {

/// The text as a JSON string literal (bytes above 0x7F go as they are: the routes are UTF-8).
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because with a signed char the bytes of UTF-8 text would be negative and fall into
    // the control character branch.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

DicomWebStub::DicomWebStub(const std::string& certFile, const std::string& keyFile)
    : m_port(freeLoopbackPort()), m_tls(!certFile.empty()) {
    // The table is written before the process starts, so that the stub finds a routes file, though
    // an empty one, from the beginning.
    writeRoutes();
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(KY_SOURCE_DIR) + "/tests/support/dicomweb_stub.py",
                                     std::to_string(m_port), m_dir.path()};
    // The certificate alone decides on TLS, both here and in url(); a key given without one is
    // ignored.
    if (m_tls) {
        argv.push_back(certFile);
        argv.push_back(keyFile);
    }
    m_process = std::make_unique<ChildProcess>(argv, m_dir.file("stub.log"));
    if (!waitForPort(m_port))
        throw std::runtime_error("the DICOMweb stub did not start: " + readFile(m_dir.file("stub.log")));
}

std::string DicomWebStub::url(const std::string& path) const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void DicomWebStub::route(const std::string& path, const Answer& answer) {
    // A known path has its answer replaced in place, which keeps the keys of the JSON object
    // unique.
    for (auto& [key, value] : m_routes)
        if (key == path) {
            value = answer;
            writeRoutes();
            return;
        }
    m_routes.emplace_back(path, answer);
    writeRoutes();
}

void DicomWebStub::clearRoutes() {
    m_routes.clear();
    writeRoutes();
}

void DicomWebStub::writeRoutes() const {
    // Bodies travel as files: they may hold any byte.
    std::string json = "{";
    int n = 0;
    for (const auto& [path, answer] : m_routes) {
        // Body files are numbered by position in the table, so each rewrite reuses the names
        // body0, body1 and so on.
        const std::string bodyFile = m_dir.file("body" + std::to_string(n++));
        writeFile(bodyFile, answer.body);
        // A size above 1 means that something follows the opening brace, so a comma is due before
        // this entry.
        json += (json.size() > 1 ? ",\n" : "\n") + jsonString(path) +
                ": {\"status\": " + std::to_string(answer.status) +
                ", \"body_file\": " + jsonString(bodyFile) +
                ", \"sleep\": " + std::to_string(answer.sleepSeconds);
        // A negative value leaves the key out altogether.
        if (answer.stallAfter >= 0)
            json += ", \"stall_after\": " + std::to_string(answer.stallAfter);
        json += ", \"headers\": [";
        for (std::size_t i = 0; i < answer.headers.size(); ++i)
            json += (i ? ", [" : "[") + jsonString(answer.headers[i].first) + ", " +
                    jsonString(answer.headers[i].second) + "]";
        json += "]}";
    }
    json += "\n}\n";
    // Written whole under another name and renamed: the stub never reads half a table.
    const std::string temporary = m_dir.file("routes.json.tmp");
    writeFile(temporary, json);
    // Both names are in one folder, so the rename stays on one file system and replaces the old
    // table in a single step.
    std::rename(temporary.c_str(), m_dir.file("routes.json").c_str());
}

std::vector<DicomWebStub::Request> DicomWebStub::requests() const {
    std::vector<Request> out;
    std::istringstream lines(readFile(m_dir.file("requests.log")));
    std::string line;
    // Each line is {"path": "...", "accept": "..."} as Python's json.dumps writes it.
    const auto field = [](const std::string& text, const std::string& name) {
        // The space after the colon matters: it is json.dumps' default separator, and a key that
        // is not found gives an empty string.
        const std::string key = "\"" + name + "\": \"";
        const auto start = text.find(key);
        if (start == std::string::npos)
            return std::string();
        std::string value;
        for (std::size_t i = start + key.size(); i < text.size() && text[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the value.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        return value;
    };
    while (std::getline(lines, line))
        if (!line.empty())
            out.push_back({field(line, "path"), field(line, "accept")});
    return out;
}

void DicomWebStub::clearRequests() {
    writeFile(m_dir.file("requests.log"), "");
}

} // namespace kytest
