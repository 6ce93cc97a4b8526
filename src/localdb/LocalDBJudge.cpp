// The judgement results of the local database: clearing, exporting and importing them.

#include "localdb/LocalDB.h"

#include "core/db/DBListResultReader.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/text/Numbers.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/StorePaths.h"
#include "platform/db/TsqlTranslator.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kIniSaveWaitMs = 1000;

// The select list must keep the order of JudgementField below. The inner join leaves out
// judgements whose study is no longer in LocalStudy, such as those that deleteStudyRows leaves in
// place.
const char* const kJudgementQuery =
    "SELECT LocalStudy.Patient_ID,VeltoJudge.Target_UID,VeltoJudge.Visit,VeltoJudge.Cycle,VeltoJudge.Marker,"
    "VeltoJudge.Recist_Judge,VeltoJudge.Who_Judge,VeltoJudge.Judge_Date FROM VeltoJudge INNER JOIN "
    "LocalStudy ON "
    "VeltoJudge.Target_UID = LocalStudy.Study_Instance_UID";

// The procedure call; its eight arguments are bound.
const char* const kRegistCall = "Velto_Regist ?,?,?,?,?,?,?,?";

// Indexes into a row of kJudgementQuery. JudgeDate must stay last: exportJudgement takes a row as
// complete when its size is above JudgeDate (7), that is, when it has all eight columns.
enum JudgementField { PatientId, TargetUid, Visit, Cycle, Marker, Recist, Who, JudgeDate };

} // namespace

// Blanks the results but keeps the row with its visit, cycle and marker. The answer tells whether
// the statement ran: a UID without a judgement row changes nothing and still gives true.
bool LocalDB::clearJudgement(const std::string& uid) {
    std::lock_guard lock(m_lock);
    if (!checkConnection()) {
        return false;
    }
    const std::string sql =
        "UPDATE VeltoJudge SET Recist_Judge='',Who_Judge='',Comment='',Judge_Date='' WHERE "
        "Target_UID='" +
        escapeSQLString(uid, -1, false) + "'";
    try {
        m_database->execute(sql.c_str(), m_retryCount, m_retryWaitMs);
        return true;
    } catch (const std::exception&) {
        log(LOG_ERROR, "SQL ERROR.\n" + platform::db::maskSqlLiterals(sql));
        return false;
    }
}

// Writes one ini file per judgement row. An empty UID takes all rows, and finding none is then a
// success; a named UID without a judgement is a failure. Rows that exportJudgementRow skips count
// as done, and its first false ends the export.
bool LocalDB::exportJudgement(const std::string& exportFolder, const std::string& rootFolder,
                              const std::string& csvFolder, const std::string& uid) {
    std::string sql = kJudgementQuery;
    if (!uid.empty()) {
        sql += " WHERE VeltoJudge.Target_UID='" + escapeSQLString(uid, -1, false) + "'";
    }
    std::vector<std::vector<std::string>> rows;
    DBListResultReader reader(&rows);
    if (!exportQuery(sql, reader)) {
        return false;
    }
    if (rows.empty() && !uid.empty()) {
        log(LOG_ERROR, "not found judge.\n" + uid);
        return false;
    }
    for (const auto& row : rows) {
        if (row.size() > JudgeDate && !exportJudgementRow(exportFolder, rootFolder, csvFolder, row)) {
            return false;
        }
    }
    return true;
}

// Lays the database values over the study's ini file from the root folder and saves the result in
// the export folder; the root file is only read. The query does not select the comment, so it can
// reach the export only through the loaded file.
bool LocalDB::exportJudgementRow(const std::string& exportFolder, const std::string& rootFolder,
                                 const std::string& csvFolder, const std::vector<std::string>& row) {
    const std::string& uid = row[TargetUid];
    const std::string target = exportFolder + uid + ".ini";
    // The UID names both the file loaded and the file saved, so it is checked before either path
    // is used.
    if (!storepaths::isValidUid(uid)) {
        log(LOG_ERROR, "invalid Study Instance UID.\n" + uid);
        return true; // that study is skipped
    }
    if (!isUnder(target, exportFolder)) {
        return true;
    }
    IniFileManager ini;
    if (!rootFolder.empty()) {
        ini.load((rootFolder + uid + ".ini").c_str()); // a study without a file gets the keys alone
    }
    ini.setValue("TARGET", "STUDY_IUID", uid);
    ini.setValue("TARGET", "PATIENT_ID", row[PatientId]);
    ini.setValue("TARGET", "VISIT", row[Visit]);
    ini.setValue("TARGET", "CYCLE", row[Cycle]);
    ini.setValue("TARGET", "MARKER", row[Marker]);
    ini.setValue("JUDGE", "RECIST", row[Recist]);
    ini.setValue("JUDGE", "WHO", row[Who]);
    ini.setValue("JUDGE", "TIMESTAMP", row[JudgeDate]);
    // Unlike a bad UID, a file that cannot be saved ends the export. The CSV file is copied only
    // after the ini file is in place.
    if (!ini.save(target.c_str(), 0, kIniSaveWaitMs)) {
        return false;
    }
    copyJudgementCsv(csvFolder, exportFolder, row[PatientId], row[Visit]);
    return true;
}

// Serves both directions: the export copies from the CSV folder to the export folder, the import
// from the judgement folder to the CSV folder. It returns nothing, so a CSV file that is missing
// or refused never fails the judgement it belongs to.
void LocalDB::copyJudgementCsv(const std::string& fromFolder, const std::string& toFolder,
                               const std::string& patientId, const std::string& visit) {
    if (fromFolder.empty() || toFolder.empty()) {
        return; // the name alone would be a file of the current folder
    }
    std::string safeId;
    std::string safeVisit;
    // Both parts come from a database row or an ini file and end up in a file name, so each must
    // pass the check by itself. Patient "P01" with visit "2", if left unchanged by it, gives
    // "P01_2.csv".
    if (!storepaths::toSafeNamePart(patientId, safeId) || !storepaths::toSafeNamePart(visit, safeVisit)) {
        log(LOG_ERROR, "invalid judgement CSV name.\n" + patientId + "_" + visit);
        return;
    }
    const std::string name = safeId + "_" + safeVisit + ".csv";
    const std::string source = fromFolder + name;
    // Source and destination are each tested against their own folder. A judgement without a CSV
    // file ends here without a log entry.
    if (platform::entryType(source) != platform::EntryType::File || !isUnder(source, fromFolder) ||
        !isUnder(toFolder + name, toFolder)) {
        return;
    }
    platform::copyFile(source, toFolder + name, true); // a CSV file that cannot be copied is no failure
}

bool LocalDB::importJudgement(const std::string& judgeFolder, const std::string& rootFolder,
                              const std::string& csvFolder) {
    std::vector<platform::FolderEntry> entries;
    platform::listFolder(judgeFolder, "*.ini", entries); // a missing folder holds nothing
    // The sort makes the order of import independent of the file system. It matters when two files
    // name the same study: both are copied to the same target, and the later name is the one that
    // stays.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    try {
        for (const auto& entry : entries) {
            if (entry.type == platform::EntryType::File &&
                !importJudgementFile(judgeFolder, entry.name, rootFolder, csvFolder)) {
                return false;
            }
        }
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("import judge ERROR.\n") + e.what());
        return false;
    }
    return true;
}

// False is returned only for a failed statement, and it ends the import. A file with missing keys,
// a bad UID or a target outside the root folder gives true, so the remaining files are still read.
bool LocalDB::importJudgementFile(const std::string& judgeFolder, const std::string& name,
                                  const std::string& rootFolder, const std::string& csvFolder) {
    const std::string path = judgeFolder + name;
    log(LOG_DEBUG, "import judge data.\n" + path);
    IniFileMap ini;
    ini.load(path.c_str());
    const std::string patientId = ini.getValue("TARGET", "PATIENT_ID", "");
    const std::string uid = ini.getValue("TARGET", "STUDY_IUID", "");
    const std::string visit = ini.getValue("TARGET", "VISIT", "");
    if (patientId.empty() || uid.empty() || visit.empty()) {
        // Only the first missing key is logged, in the order patient, UID, visit.
        log(LOG_ERROR, patientId.empty() ? "PatientID is empty!"
                       : uid.empty()     ? "Study Instance UID is empty!"
                                         : "Visit is empty!");
        return true;
    }
    // The stored name comes from the UID inside the file, not from the name of the file: "a.ini"
    // holding the UID "1.2.3" is stored as "1.2.3.ini".
    const std::string target = rootFolder + uid + ".ini";
    if (!storepaths::isValidUid(uid)) {
        log(LOG_ERROR, "invalid Study Instance UID.\n" + uid);
        return true;
    }
    // Tested ahead of the database call, so that no judgement is registered for a file that has no
    // place in the root folder. With an empty root the target would be a relative path.
    if (rootFolder.empty() || !isUnder(target, rootFolder)) {
        return true;
    }
    // Bound, not spliced: the values reach the procedure as they are on every database.
    const std::vector<std::string> arguments = {
        uid,
        ini.getValue("TARGET", "MARKER", ""),
        std::to_string(util::readLeadingNumber<int>(visit)),
        ini.getValue("TARGET", "CYCLE", ""),
        ini.getValue("JUDGE", "RECIST", ""),
        ini.getValue("JUDGE", "WHO", ""),
        ini.getMultiLineString("SUMMARY", "COMMENT", ""),
        ini.getValue("JUDGE", "TIMESTAMP", ""),
    };
    try {
        // The arguments must stand in the order of the procedure's markers, the same order that
        // updateStudyJudge uses. The files are copied only after the call succeeded.
        m_database->execute(kRegistCall, arguments, m_retryCount, m_retryWaitMs);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("SQL ERROR.\n") + kRegistCall + "\n" + e.what());
        return false;
    }
    platform::copyFile(path, target, true); // the outcome of the copies does not count
    copyJudgementCsv(judgeFolder, csvFolder, patientId, visit);
    return true;
}
