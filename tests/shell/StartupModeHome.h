#pragma once

// A program folder for the start-up modes without a search: local settings that log every
// level, the application's log and message boxes read back, Python's configparser as the
// reader of the INI files the modes write.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/MessageBox.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

namespace startup_mode_home {

class ModeHome {
public:
    explicit ModeHome(const std::string& localSettings = {})
        : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini",
                          "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n" + localSettings);
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    }
    ~ModeHome() { platform::setMessageBoxHandler({}); }
    ModeHome(const ModeHome&) = delete;
    ModeHome& operator=(const ModeHome&) = delete;

    const kytest::TempDir& dir() const { return m_dir; }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    /// Everything the application logged so far.
    std::string log(const KyClientApp& app) const {
        std::string text;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(app.getProfilePath("log"), error)) {
            if (entry.is_regular_file()) {
                text += kytest::readFile(entry.path().string());
            }
        }
        // The log writes a line break of a text as CR LF and indents what follows.
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\r\n") == 0) {
                plain += '\n';
                for (i += 2; i < text.size() && text[i] == ' ';) {
                    ++i;
                }
                --i;
            } else {
                plain += text[i];
            }
        }
        return plain;
    }

    std::vector<std::string> boxes;

private:
    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
};

/// The INI file as Python's configparser reads it, in file order: "[section]" lines and
/// "key=value" lines (keys as written, values read in the encoding given and printed in UTF-8).
/// Empty when configparser refuses the file.
inline std::string readIni(const std::string& path, const std::string& encoding = "utf-8") {
    const kytest::RunResult result = kytest::runPython(
        "import configparser, sys\n"
        "sys.stdout.reconfigure(encoding='utf-8', errors='surrogateescape')\n"
        "c = configparser.ConfigParser(delimiters=('=',), interpolation=None, strict=False)\n"
        "c.optionxform = str\n"
        "c.read(sys.stdin.read(), encoding='" +
            encoding +
            "')\n"
            "for s in c.sections():\n"
            "    print('[' + s + ']')\n"
            "    for k, v in c.items(s):\n"
            "        print(k + '=' + v)\n",
        path);
    return result.exitCode == 0 ? result.out : std::string();
}

inline void runOk(const std::vector<std::string>& argv) {
    const kytest::RunResult result = kytest::run(argv);
    ASSERT_EQ(result.exitCode, 0) << argv.front() << ": " << result.err;
}

/// A record of a DICOMDIR: its type, its file ID and further dump lines.
struct Record {
    const char* type;
    const char* fileId;
    const char* lines;
};

/// A DICOMDIR of the records, in their order, written by dump2dcm.
inline std::string writeDicomDir(const std::string& path, const std::vector<Record>& records) {
    std::string dump =
        "(0002,0001) OB 00\\01\n(0002,0002) UI =MediaStorageDirectoryStorage\n"
        "(0002,0003) UI [1.2.3.99]\n(0002,0010) UI =LittleEndianExplicit\n(0004,1130) CS [TEST]\n"
        "(0004,1220) SQ (Sequence with undefined length)\n";
    for (const Record& record : records) {
        dump += "(fffe,e000) na (Item with undefined length)\n(0004,1430) CS [" + std::string(record.type) +
                "]\n";
        if (*record.fileId != '\0') {
            dump += "(0004,1500) CS [" + std::string(record.fileId) + "]\n";
        }
        dump += std::string(record.lines) + "(fffe,e00d) na (ItemDelimitationItem)\n";
    }
    dump += "(fffe,e0dd) na (SequenceDelimitationItem)\n";
    kytest::writeFile(path + ".dump", dump);
    runOk({"dump2dcm", path + ".dump", path});
    return path;
}

/// Runs the call on a thread of its own. A call that has not returned within a few seconds
/// waits in an open of one of the FIFOs: writers then open and close them until it returns.
/// True when the call returned by itself; its answer goes to result.
inline bool returnsUnaided(const std::vector<std::string>& fifos, const std::function<bool()>& call,
                           bool& result) {
    std::future<bool> done = std::async(std::launch::async, call);
    const bool unaided = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    result = done.get();
    return unaided;
}

} // namespace startup_mode_home
