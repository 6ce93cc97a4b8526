#pragma once

// A folder of the harness's own for handlers that write files, so that a run can tell what they
// wrote: made once per process under the system's temporary folder and removed at exit.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fuzzharness {

class HarnessFolder {
public:
    static HarnessFolder& instance() {
        static HarnessFolder folder;
        return folder;
    }
    HarnessFolder(const HarnessFolder&) = delete;
    HarnessFolder& operator=(const HarnessFolder&) = delete;

    /// The one file a handler is told to write.
    const std::string& target() const { return m_target; }
    /// Removes the target before a run.
    void clear() const {
        std::error_code ignored;
        std::filesystem::remove(m_target, ignored);
    }
    /// True when nothing but the target was left: the outer folder holds only the files folder,
    /// and that holds the target or nothing (no temporary file, no other name).
    bool holdsOnlyTheTarget() const {
        return names(m_outer) == std::set<std::string>{kFiles} &&
               (names(m_files).empty() || names(m_files) == std::set<std::string>{kTarget});
    }

private:
    static constexpr const char* kFiles = "files";
    static constexpr const char* kTarget = "answer";

    HarnessFolder() {
        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "ky-fuzz-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr)
            std::abort(); // no folder to write in: the harness cannot check anything
        m_outer = name.data();
        m_files = m_outer + "/" + kFiles;
        m_target = m_files + "/" + kTarget;
        std::filesystem::create_directory(m_files);
    }
    ~HarnessFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_outer, ignored);
    }

    static std::set<std::string> names(const std::string& folder) {
        std::set<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            found.insert(entry.path().filename().string());
        return found;
    }

    std::string m_outer;
    std::string m_files;
    std::string m_target;
};

} // namespace fuzzharness
