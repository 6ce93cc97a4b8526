// The studies XML export of the local database: "index.xml" and the "dicom" folder tree.

#include "localdb/LocalDB.h"

#include "core/db/DBMapResultReader.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/StorePaths.h"
#include "localdb/StudyXmlFile.h"
#include "platform/db/TsqlTranslator.h"
#include "platform/os/Files.h"

#include <exception>
#include <map>

namespace {

using Row = std::map<std::string, std::string>;

// One line per column, in the byte order of the names.
void writeColumns(StudyXmlFile& file, const Row& row) {
    // The column name becomes the tag as it stands; only the value is escaped.
    for (const auto& [name, value] : row) {
        file.writeLine("<" + name + ">" + util::escapeXmlText(value) + "</" + name + ">");
    }
}

// A column the row lacks reads as empty text, so callers have one case to test: exportStudy skips
// a row without a UID either way.
std::string valueOf(const Row& row, const char* column) {
    const auto found = row.find(column);
    return found == row.end() ? std::string() : found->second;
}

} // namespace

// An empty UID selects every study. A named study that is not found is a failure, whereas a
// database without studies is a valid export of nothing.
bool LocalDB::exportStudyXml(StudyXmlFile& file, const std::string& folder, const std::string& uid) {
    std::string sql = "SELECT * FROM LocalStudy";
    if (!uid.empty()) {
        sql += " WHERE Study_Instance_UID='" + escapeSQLString(uid, -1, false) + "'";
    }
    std::vector<Row> studies;
    DBMapResultReader reader(&studies);
    if (!exportQuery(sql, reader)) {
        return false;
    }
    if (studies.empty() && !uid.empty()) {
        log(LOG_ERROR, "not found study.\n" + uid);
        return false;
    }
    try {
        for (const auto& study : studies) {
            if (!exportStudy(file, folder, study)) {
                return false;
            }
        }
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("export ERROR.\n") + e.what());
        return false;
    }
    return true;
}

// True means "go on" and covers a study that was skipped; false ends the whole export, because
// exportStudyXml and exportStudiesXml pass it up.
bool LocalDB::exportStudy(StudyXmlFile& file, const std::string& folder, const Row& study) {
    const std::string uid = valueOf(study, "Study_Instance_UID");
    if (uid.empty()) {
        return true;
    }
    std::string source;
    if (!studyFolderOf(source, uid, valueOf(study, "Create_Date"))) {
        return true; // logged; the other studies go on
    }
    // With the folder "C:/out/" and the UID "1.2.3" the files go to "C:/out/dicom/1.2.3/". The UID
    // comes from the row, so the path is tested against the export folder before anything is
    // written for the study.
    const std::string target = folder + "dicom/" + uid + "/";
    if (!FileUtil::createFolder(folder + "dicom/") || !isUnder(target, folder)) {
        return true;
    }
    const std::string sql =
        "SELECT * FROM LocalImage WHERE Study_Instance_UID='" + escapeSQLString(uid, -1, false) + "'";
    // The image rows are read in full before the first line of the study is written, so a failed
    // query leaves no half-written element behind.
    std::vector<Row> images;
    DBMapResultReader reader(&images);
    if (!exportQuery(sql, reader)) {
        return false;
    }
    file.writeLine("<LocalStudy>");
    writeColumns(file, study);
    for (const auto& image : images) {
        file.writeLine("<LocalImage>");
        writeColumns(file, image);
        file.writeLine("</LocalImage>");
    }
    file.writeLine("</LocalStudy>");
    // The XML lines of the study are already written here. A failed copy still leaves no index
    // that lists missing files, since the false keeps exportStudiesXml from reaching its commit.
    if (!FileUtil::copyFolder(source.c_str(), target.c_str())) {
        log(LOG_ERROR, "copydir ERROR.\n" + source + "\n>> " + target);
        return false;
    }
    return true;
}

bool LocalDB::exportAllStudiesXml(const std::string& path) {
    return exportStudiesXml(path, {});
}

// An empty list means all studies, not none: a caller with an empty selection must not call this
// unless a full export is wanted.
bool LocalDB::exportStudiesXml(const std::string& path, const std::vector<std::string>& uids) {
    try {
        StudyXmlFile file(path);
        file.writeLine(StudyXmlFile::kDeclaration);
        file.writeLine("<doc>");
        const std::string folder = FileUtil::getFolder(path);
        // The single empty UID gives one pass of the loop, in which exportStudyXml selects every
        // study. As a named const vector it has the same type as the argument, so the conditional
        // below picks one of the two without copying.
        const std::vector<std::string> all = {""};
        for (const std::string& uid : uids.empty() ? all : uids) {
            if (!exportStudyXml(file, folder, uid)) {
                return false; // the unfinished file is dropped
            }
        }
        file.writeLine("</doc>");
        // Reached only when every study went through and the closing tag is written; a return or
        // an exception before this point leaves the file uncommitted.
        file.commit();
        return true;
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("export ERROR.\n") + e.what());
        return false;
    }
}

// Runs the reading queries of the study export and of exportJudgement with retry values of its
// own, not the m_retryCount and m_retryWaitMs used for the edits. The literals are masked in the
// log because the UID is part of the statement text.
bool LocalDB::exportQuery(const std::string& sql, DBResultReader& reader) {
    constexpr int kExportRetries = 3;
    constexpr int kExportWaitMs = 1000;
    try {
        m_database->run(sql, &reader, kExportRetries, kExportWaitMs);
        return true;
    } catch (const std::exception&) {
        log(LOG_ERROR, "SQL ERROR.\n" + platform::db::maskSqlLiterals(sql));
        return false;
    }
}
