/*
 * Turns studies into text lines that begin with the study UID and a comma, and takes such a file
 * back as a list of UIDs. Whatever follows the first comma is written but not read back.
 */
#include "lists/UidListFile.h"

#include <exception>

#include "platform/os/SafeFile.h"
#include "records/study/StudyInfo.h"

namespace uidlist {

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

// Appends to uids without clearing it and keeps duplicates; a failed load leaves it as it was.
bool read(const std::string& path, std::vector<std::string>& uids) {
    std::string text;
    try {
        text = platform::loadFile(path);
    } catch (const std::exception&) {
        return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "1.2,P1 CT" gives "1.2"; without a comma find returns npos and the whole line counts as
        // the UID. Blank lines and lines starting with a comma are skipped.
        const std::string uid = line.substr(0, line.find(','));
        if (!uid.empty()) {
            uids.push_back(uid);
        }
        start = end + 1;
    }
    return true;
}

} // namespace uidlist
