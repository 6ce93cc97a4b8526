#include "AppTestSupport.h"

#include "platform/base/MessageBox.h"

#include <filesystem>
#include <map>

namespace kytest {

AppHome::AppHome() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
    platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned style) {
        messageBoxes.push_back(text);
        messageBoxStyles.push_back(style);
        return answer;
    });
}

AppHome::~AppHome() {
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

} // namespace kytest
