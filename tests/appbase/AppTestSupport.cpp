/*
 * Gives a test surroundings of its own and the means to look at what the application left there.
 * AppHome points the program and data folders at one temporary folder, answers message boxes
 * through a handler and collects the logs written below that folder. The free functions serve
 * comparisons: wire() escapes an expected body the way requestBodies() finds it in the server's
 * log.
 */
#include "AppTestSupport.h"

#include "platform/base/MessageBox.h"
#include "support/ZubServerProcess.h"

#include <filesystem>
#include <map>

namespace kytest {

AppHome::AppHome() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
    // The answer is read when a box is shown, so a test may change it between boxes.
    platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned style) {
        messageBoxes.push_back(text);
        messageBoxStyles.push_back(style);
        return answer;
    });
}

AppHome::~AppHome() {
    // The handler holds this object's address and must not outlive it.
    platform::setMessageBoxHandler({});
}

std::string AppHome::logText() const {
    // Day files sorted by path, so that the lines of one day read in order.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path(), ec)) {
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "log") {
            files[entry.path().string()] = readFile(entry.path().string());
        }
    }
    std::string text;
    for (const auto& [path, content] : files) {
        text += content;
    }
    return text;
}

std::string configParser(const std::string& path) {
    return runPython(R"(
import configparser, sys
p = configparser.RawConfigParser(strict=False)
p.optionxform = str
p.read(sys.stdin.read(), encoding='utf-8')
for s in p.sections():
    for k, v in p.items(s):
        print(f'{s}.{k}={v}')
)",
                     path)
        .out;
}

std::string wire(const std::string& body) {
    std::string out;
    for (char c : body)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::vector<std::string> requestBodies(const ZubServerProcess& server, std::size_t from) {
    const std::vector<std::string> log = server.requestLog();
    std::vector<std::string> bodies;
    // The body follows the last tab; a line without a tab is taken whole, as npos + 1 is 0.
    for (std::size_t i = from; i < log.size(); ++i)
        bodies.push_back(log[i].substr(log[i].rfind('\t') + 1));
    return bodies;
}

} // namespace kytest
