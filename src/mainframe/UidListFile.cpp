#include "mainframe/UidListFile.h"

#include <cstdint>
#include <exception>
#include <string_view>

#include "platform/os/FileShareLock.h"
#include "platform/os/Files.h"
#include "platform/os/SafeFile.h"
#include "platform/os/TextLines.h"
#include "records/study/StudyInfo.h"

namespace uidlist {

namespace {

/// The largest list file read: far beyond any list a user saves or another program hands over.
constexpr std::uint64_t kMaxListFileBytes = 16u * 1024u * 1024u;

} // namespace

std::string lineOf(const StudyInfo& study) {
    return study.getValue(StudyColumn::StudyIuid) + "," + study.getValue(StudyColumn::PatientId) + " " +
           study.getValue(StudyColumn::ViewName) + " " + study.getValue(StudyColumn::StudyDateTime) + " " +
           study.getValue(StudyColumn::Modality) + "\r\n";
}

bool write(const std::string& path, const std::vector<const StudyInfo*>& studies, std::string& error) {
    std::string text;
    for (const StudyInfo* study : studies) {
        text += lineOf(*study);
    }
    try {
        platform::saveFile(path, text);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

bool read(const std::string& path, std::vector<std::string>& uids) {
    // The path may come from another program: only a regular file of a bounded size is read.
    std::string text;
    if (platform::readFileShared(platform::nativePath(path), text, kMaxListFileBytes)) {
        return false;
    }
    platform::forEachLine(
        text, [&uids](std::string_view line) { uids.emplace_back(line.substr(0, line.find(','))); });
    return true;
}

} // namespace uidlist
