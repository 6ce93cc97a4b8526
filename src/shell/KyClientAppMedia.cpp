// The media start-up: a DICOMDIR, or a media list naming several, becomes the media index
// "index.kyx" that the viewer opens, or the plain path list "list.txt" when a study or image
// lacks the identifiers the index needs.

#include <cstdio>
#include <cstdlib>
#include <map>

#include <boost/format.hpp>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/os/SafeFile.h"
#include "shell/DicomDirReader.h"
#include "shell/KyClientApp.h"

namespace {

constexpr const char* kMediaListExtension = ".LST";
constexpr const char* kIndexName = "index.kyx";
constexpr const char* kPathListName = "list.txt";
constexpr const char* kFileSection = "file";
constexpr int kMediaListTries = 2;
constexpr int kSaveWaitMs = 1000;

/// What a media list names for the index: its section and key, and the index key.
struct MediaListCopy {
    const char* section;
    const char* key;
    const char* indexKey;
};

const MediaListCopy kMediaListCopies[] = {
    {"Patient", "PatientId", "Patient_ID"},
    {"Patient", "PatientName", "Patient_Name"},
    {"Patient", "BirthDate", "Birth_Date"},
    {"Patient", "Sex", "Sex"},
    {"Institution", "Name", "Institution_Name"},
    {"Institution", "Depertment", "Department"}, // spelt so in the lists other programs write
    {"Institution", "RefDoctor", "ReferrenceDoctor"},
};

void log(LogWriter* logger, int level, const char* format, const std::string& path) {
    if (logger != nullptr) {
        logger->writeFormat(level, format, path.c_str());
    }
}

/// One line per path, CR LF after each, in the interface's code page, written whole or not at
/// all (the paths name patient images); false on a file error.
/// Tells the user that the file for the viewer could not be written, and where: a full disk
/// otherwise ends the media start without a word.
void tellMediaFileNotWritten(const std::string& where) {
    platform::messageBox((boost::format(util::getMessage(msg::kMediaIndexNotWritten)) % where).str(), {},
                         platform::kMbOk);
}

bool writePathList(const std::string& listPath, const std::vector<std::string>& paths, LogWriter* logger) {
    const std::string codePage = i18n::internalLocale.locale().encoding();
    std::string text;
    for (const std::string& path : paths) {
        text += util::utf8ToAnsi(path, codePage) + "\r\n";
    }
    try {
        platform::saveFile(listPath, text);
    } catch (const platform::FileError& error) {
        log(logger, LOG_ERROR, "output error: %s", listPath + " (" + error.what() + ")");
        tellMediaFileNotWritten(error.what());
        return false;
    }
    log(logger, LOG_DEBUG, "output success: %s", listPath);
    return true;
}

/// The "DICOMDIR<nnn>" sections of a media list numbered 1 to count, by number: only those the
/// file holds, so that a count claimed far beyond them costs nothing.
std::map<int, std::string> mediaListSections(const IniFile& list, int count) {
    constexpr const char* kPrefix = "DICOMDIR";
    std::vector<std::string> names;
    list.getSectionNames(names, kPrefix);
    std::map<int, std::string> sections;
    for (const std::string& name : names) {
        const std::string digits = name.substr(std::char_traits<char>::length(kPrefix));
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const long long number = std::atoll(digits.c_str());
        char canonical[32];
        std::snprintf(canonical, sizeof canonical, "%03lld", number);
        // The name the numbered look-up would have asked for, and no other spelling of it.
        if (number >= 1 && number <= count && digits == canonical) {
            sections.emplace(static_cast<int>(number), name);
        }
    }
    return sections;
}

} // namespace

bool KyClientApp::readDicomDir(std::vector<std::string>& paths, IniFile& index, bool& incomplete,
                               const std::string& dicomDirPath, const std::string& reportId) {
    return DicomDirReader(paths, index, incomplete, getLogger()).read(getTagDic(), dicomDirPath, reportId);
}

bool KyClientApp::readMediaList(std::vector<std::string>& paths, IniFile& index, bool& incomplete,
                                const std::string& listPath) {
    IniFileMap list;
    if (!list.load(listPath.c_str(), kMediaListTries)) {
        return false;
    }
    const int count = list.getInt("Common", "DICOMDIRSection", 0);
    if (count <= 0) {
        return false;
    }
    for (const auto& [number, section] : mediaListSections(list, count)) {
        const std::string dicomDir = list.getString(section, "DICOMDIR", "");
        if (dicomDir.empty()) {
            continue;
        }
        if (!readDicomDir(paths, index, incomplete, dicomDir, list.getString(section, "ReportId", ""))) {
            return false;
        }
    }
    index.setBool(kFileSection, "hasInformation", true);
    for (const MediaListCopy& copy : kMediaListCopies) {
        std::string value = list.getString(copy.section, copy.key, "");
        if (std::string(copy.indexKey) == "Birth_Date") {
            value = util::convertDate(value, false);
        }
        index.setValue(kFileSection, copy.indexKey, value);
    }
    return true;
}

bool KyClientApp::openDirFile(const std::string& path) {
    m_viewerFiles.clear();
    IniFileManager index;
    index.setNoSaveOnDestroy();
    index.setInt(kFileSection, "version", 1);
    index.setBool(kFileSection, "fullpath", true);

    std::vector<std::string> paths;
    bool incomplete = false;
    const bool read = FileUtil::getExtension(path) == kMediaListExtension
                          ? readMediaList(paths, index, incomplete, path)
                          : readDicomDir(paths, index, incomplete, path, "");
    if (!read || paths.empty()) {
        log(getLogger(), LOG_ERROR,
            read ? "no image of the media was found: %s"
                 : "the media file cannot be read (a DICOMDIR or media list, and a regular file): %s",
            path);
        return false;
    }
    const std::string folder = getProfilePath("");
    if (incomplete) {
        return writePathList(folder + kPathListName, paths, getLogger());
    }
    const std::string indexPath = folder + kIndexName;
    if (!index.save(indexPath.c_str(), 0, kSaveWaitMs)) {
        // The viewer would open an old or missing index.
        log(getLogger(), LOG_ERROR, "media index save error: %s", indexPath);
        tellMediaFileNotWritten(indexPath);
        return false;
    }
    m_viewerFiles.push_back(indexPath);
    return true;
}
