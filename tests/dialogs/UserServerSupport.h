#pragma once

// What the user and operation-log dialog tests share: a client over the stand-in image server
// (a requester that logs at DEBUG into a folder of its own) and readers of what arrived there.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "appbase/UserAdmin.h"
#include "core/files/LogWriter.h"
#include "core/system/SystemHelpers.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace dialogtest {

/// A request body as the stand-in's request log writes it (CR, LF escaped).
inline std::string wire(const std::string& body) {
    std::string out;
    for (char c : body)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

/// The bodies of the requests the stand-in logged, in order, from the index on.
inline std::vector<std::string> requestBodies(const kytest::ZubServerProcess& server, std::size_t from = 0) {
    const std::vector<std::string> log = server.requestLog();
    std::vector<std::string> bodies;
    for (std::size_t i = from; i < log.size(); ++i)
        bodies.push_back(log[i].substr(log[i].rfind('\t') + 1));
    return bodies;
}

/// Python's configparser (raw, non-strict, case kept, "=" alone between key and value, as keys
/// such as "LOGQUERYFROM:RECT" hold a colon) on a settings text: "section.key=value"
/// lines in file order.
inline std::string configParser(const std::string& text) {
    return kytest::runPython(R"(
import configparser, sys
p = configparser.RawConfigParser(strict=False, delimiters=('=',))
p.optionxform = str
p.read_string(sys.stdin.read())
for s in p.sections():
    for k, v in p.items(s):
        print(f'{s}.{k}={v}')
)",
                             text)
        .out;
}

/// A context whose primary image server is the stand-in, every request logged at DEBUG level
/// into a folder of the test's own.
struct ServerClient : Stores {
    ServerClient() : log(0, logs.path().c_str(), "kytest", 30) {
        std::filesystem::create_directories(server.dataFolder() + "profiles/DicomSave");
        util::setCommonDBFlags(false, false);
        resetPasswordWarningForTest();
        requester.setServerUrl(server.url(), "");
        requester.setName("本院");
        context.primaryServer = &requester;
        context.log = &log;
    }
    ~ServerClient() { util::setCommonDBFlags(false, false); }

    std::vector<std::string> bodies(std::size_t from = 0) const { return requestBodies(server, from); }
    /// Every log file of the client, joined.
    std::string logText() const {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(logs.path()))
            text += kytest::readFile(entry.path().string());
        return text;
    }
    void serve(const std::string& name, const std::string& text) const {
        const std::string path = server.dataFolder() + "profiles/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        kytest::writeFile(path, text);
    }
    std::string served(const std::string& name) const {
        return kytest::readFile(server.dataFolder() + "profiles/" + name);
    }

    kytest::TempDir logs;
    kytest::ZubServerProcess server;
    LogWriter log;
    ZubRequester requester{&log};
};

} // namespace dialogtest
