#include "dicom/SerialCounterFile.h"

#include <charconv>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/SystemHelpers.h"
#include "platform/os/FileLock.h"
#include "platform/os/SafeFile.h"

namespace {

// The counter file's lines, enough of the settings format to read and replace one key while
// keeping everything else as it stands.
class CounterLines {
public:
    explicit CounterLines(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            m_lines.push_back(line);
        }
    }

    int getInt(const std::string& section, const std::string& key, int def) const {
        const std::ptrdiff_t at = find(section, key);
        if (at < 0) {
            return def;
        }
        const std::string& line = m_lines[at];
        const std::size_t start = line.find('=') + 1;
        int value = 0;
        const auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), value);
        return (error == std::errc() && end == line.data() + line.size()) ? value : def;
    }

    void setInt(const std::string& section, const std::string& key, int value) {
        const std::string entry = key + "=" + std::to_string(value);
        const std::ptrdiff_t at = find(section, key);
        if (at >= 0) {
            m_lines[at] = entry;
            return;
        }
        const std::ptrdiff_t header = sectionLine(section);
        if (header < 0) {
            m_lines.push_back("[" + section + "]");
            m_lines.push_back(entry);
            return;
        }
        std::size_t end = header + 1;
        while (end < m_lines.size() && !isSection(m_lines[end])) {
            ++end;
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(end), entry);
    }

    std::string text() const {
        std::string out;
        for (const std::string& line : m_lines) {
            out += line + "\r\n";
        }
        return out;
    }

private:
    static bool isSection(const std::string& line) {
        return !line.empty() && line[0] == '[' && line.find(']', 1) != std::string::npos;
    }

    std::ptrdiff_t sectionLine(const std::string& section) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const std::string& line = m_lines[i];
            if (isSection(line) && line.substr(1, line.rfind(']') - 1) == section) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }

    std::ptrdiff_t find(const std::string& section, const std::string& key) const {
        const std::ptrdiff_t header = sectionLine(section);
        if (header < 0) {
            return -1;
        }
        for (std::size_t i = header + 1; i < m_lines.size() && !isSection(m_lines[i]); ++i) {
            const std::string& line = m_lines[i];
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos && line.compare(0, equals, key) == 0 && equals == key.size()) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }

    std::vector<std::string> m_lines;
};

std::unique_ptr<platform::FileLock> lockCounterFile(const std::string& lockPath) {
    try {
        return std::make_unique<platform::FileLock>(lockPath);
    } catch (const std::system_error& e) {
        throw SerialCounterException(e.what());
    }
}

// A missing file holds no counter yet; one that is there but cannot be read is reported rather
// than replaced, which would lose its other keys.
CounterLines loadCounterFile(const std::string& path) {
    if (!platform::entryExists(path)) {
        return CounterLines("");
    }
    try {
        return CounterLines(platform::loadFile(path));
    } catch (const platform::FileError& e) {
        throw SerialCounterException(std::string("cannot read the counter file: ") + e.what());
    }
}

// Through a temporary file and a rename, so a failed save leaves the old counters. It is not
// flushed to the disk: that would cost milliseconds per UID, and a counter lost with the power
// cannot repeat a UID, since the UIDs made before carry an earlier second than any made after.
void saveCounterFile(const std::string& path, const CounterLines& lines) {
    try {
        platform::saveFile(path, lines.text(), platform::kPrivateFileMode, platform::SaveFlush::ToFileSystem);
    } catch (const platform::FileError& e) {
        throw SerialCounterException(std::string("cannot save the counter file: ") + e.what());
    }
}

} // namespace

SerialCounterFile::SerialCounterFile() : m_path(util::getModuleFolder(nullptr, kFileName)) {}

SerialCounterFile::SerialCounterFile(std::string path) : m_path(std::move(path)) {}

int SerialCounterFile::next(const std::string& key, int maximum) {
    if (m_path.empty()) {
        throw SerialCounterException("there is no program folder for the counter file");
    }
    const auto lock = lockCounterFile(lockPath());
    CounterLines store = loadCounterFile(m_path);
    const int old = store.getInt(kSection, key, 0);
    const int value = (old < 0 || old >= maximum) ? 1 : old + 1;
    store.setInt(kSection, key, value);
    saveCounterFile(m_path, store);
    return value;
}
