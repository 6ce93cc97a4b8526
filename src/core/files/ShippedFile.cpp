/*
 * Looks a shipped file up through the platform layer and, on a miss, writes one ERROR line per
 * file name and run. The names already reported sit in one process-wide set behind its own lock,
 * so callers on several threads share a single report.
 */
#include "core/files/ShippedFile.h"

#include <mutex>
#include <set>
#include <vector>

#include "core/files/LogWriter.h"
#include "platform/os/ShippedFiles.h"

namespace util {
namespace {

/// The shipped files whose absence the log has been told of in this run.
class MissingFiles {
public:
    /// True the first time a file is named.
    bool firstMiss(const std::string& relative) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_said.insert(relative).second;
    }

private:
    std::mutex m_lock;
    std::set<std::string> m_said;
};

MissingFiles& missingFiles() {
    static MissingFiles files;
    return files;
}

} // namespace

std::string shippedFile(const std::string& relative, LogWriter* log) {
    if (std::string found = platform::findShippedFile(relative); !found.empty()) {
        return found;
    }
    const std::vector<std::string> places = platform::shippedFileCandidates(relative);
    // The null test comes first, so a miss without a writer does not use up the file's one report;
    // a later call that has a writer still logs it.
    if (log != nullptr && missingFiles().firstMiss(relative)) {
        std::string looked;
        for (const std::string& place : places) {
            looked += (looked.empty() ? "" : ", ") + place;
        }
        log->write(LOG_ERROR, "The file " + relative + " the program ships is missing (looked for " + looked +
                                  "): reinstall the program or copy it into the program folder");
    }
    return places.empty() ? relative : places.back();
}

} // namespace util
