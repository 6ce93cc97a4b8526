/*
 * Keeps the database connection usable, derives study folders in the file store, and builds the
 * column and value text of INSERT and UPDATE statements from property tree nodes. The connection
 * check runs an optional initial statement and reopens the connection when that fails; its result
 * is kept so that later code can ask whether the database was out of reach. Folder paths are plain
 * concatenations on a root that the setters end with a separator, and a stricter variant checks
 * the UID and the resulting place first. The statement builders share one lookup of a child's text
 * and differ in how they turn it into an SQL literal. They append to strings the caller owns, so
 * they must be called in column order, with the last column flagged.
 */
#include "localdb/LocalDB.h"

#include "core/db/DBException.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/StorePaths.h"
#include "platform/db/ColumnNames.h"
#include "platform/os/Files.h"
#include "records/study/StudySourceNames.h"

#include <boost/property_tree/ptree.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// An empty folder stays empty, because adding the separator would turn "not set" into "/", the
// root of the file system. "/data/store" becomes "/data/store/".
std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Checks the form only, not the calendar: "20241399" passes. That is enough for its use in
// getStudyFolder, where digits alone cannot form "..", or a separator.
bool isEightDigitDate(const std::string& date) {
    if (date.size() != 8) {
        return false;
    }
    for (char c : date) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The columns of the local tables as the schema spells them.
const std::vector<std::string> kSchemaColumnNames = {
    "Study_Instance_UID",
    "Patient_ID",
    "Patient_Name",
    "Patient_Alphabet",
    "Patient_Kana",
    "Patient_Sex",
    "Patient_Birth_Date",
    "Patient_Age",
    "Patient_Size",
    "Patient_Weight",
    "Patient_Comment",
    "Study_ID",
    "Study_Date",
    "Study_Time",
    "Study_Description",
    "Requesting_Service",
    "Requesting_Physician",
    "Referring_Physician",
    "Reading_Physician",
    "Institution_Name",
    "Department",
    "Device_Name",
    "Accession_Number",
    "Other_Name",
    "Modality",
    "Body_Part_Examined",
    "Manufacture",
    "Software_Version",
    "Station_Name",
    "AE_Title",
    "Reserve1",
    "Reserve2",
    "Reserve3",
    "Reserve4",
    "Reserve5",
    "Create_Date",
    "Entry_Date",
    "Update_Date",
    "Image_Count",
    "Frame_Count",
    "Readed_Status",
    "Readed_Description",
    "Readed_UserName",
    "Order_Comment",
    "Order_Image_Count",
    "Order_Frame_Count",
    "Checkup_locked",
    "Checkup_owner",
    "Checkup_pacsState",
    "Series_Instance_UID",
    "SOP_Instance_UID",
    "SOP_Class_UID",
    "Series_Description",
    "Protocol_Name",
    "Series_Number",
    "Image_Number",
    "Acquisition_Number",
    "Scan_Options",
    "Slice_Thickness",
    "Patient_Orientation",
    "Image_Position",
    "Image_Orientation",
    "Repetition_Time",
    "Echo_Time",
    "Scaning_Sequence",
    "Flip_Angle",
    "Slice_Location",
    "Image_Time",
    "View_Position",
    "View_Modifier",
    "Laterality",
    "Nipple_Position",
    "Offset_Pos_Row",
    "Offset_Pos_Col",
    "Acquisition_Time",
    "Image_Comments",
    "Pixel_Spacing_Row",
    "Pixel_Spacing_Col",
    "Window_Level",
    "Window_Width",
    "Number_Of_Frame",
    "Document_Date",
    "Document_Time",
    "Complete_Flag",
    "Complete_Description",
    "Concept_Code",
    "Concept_Name",
    "Attach_Name",
    "Uploaded",
    "Target_UID",
    "Visit",
    "Cycle",
    "Marker",
    "Recist_Judge",
    "Who_Judge",
    "Comment",
    "Judge_Date",
};

// A decimal value as the statement writes it: "%g" of the text read leniently, a number both
// databases take as it stands. The lenient read also takes C's words "nan" and "inf", which a
// statement would read as column names: a text spelling no decimal digits reads as 0, as any
// other text without a number does, and a number beyond the range of a double is clamped to the
// largest one, as the integer columns clamp theirs.
std::string decimalLiteral(const std::string& text) {
    const double value = util::readLeadingNumber<double>(text);
    if (std::isfinite(value)) {
        return util::formatDouble(value);
    }
    // Reached only for NaN and infinity. Skipping blanks and signs finds the first character that
    // tells a number from a word: "-1e999" gives '1', while "-inf" gives 'i' and so ends as "0".
    const size_t first = text.find_first_not_of(" \t\n\v\f\r+-");
    const bool spellsDigits = first != std::string::npos &&
                              (std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '.');
    if (std::isnan(value) || !spellsDigits) {
        return "0";
    }
    // copysign keeps the direction of the overflow, so a huge negative text becomes the most
    // negative double and not the largest positive one.
    return util::formatDouble(std::copysign(std::numeric_limits<double>::max(), value));
}

} // namespace

// Takes ownership of the database but only borrows the log writer, which must outlive this object.
// The name hook captures nothing and receives the database as its argument, so it does not depend
// on this object's lifetime.
LocalDB::LocalDB(std::unique_ptr<DBManager> database, LogWriter* logWriter)
    : m_database(std::move(database)), m_logWriter(logWriter) {
    // Study records show the database they came from by this name.
    StudySourceNames::instance().localDbName = [](const LocalDB& db) { return db.getDisplayName(); };
    // Rows read by column name carry these spellings on every database (filed at the first
    // result read: a start that never reaches the database files none).
    platform::db::registerColumnNames(schemaColumns());
}

// Defined here and not in the header because the unique_ptr needs the complete DBManager type to
// delete it, and the header only declares that class.
LocalDB::~LocalDB() = default;

const std::vector<std::string>& LocalDB::schemaColumns() {
    return kSchemaColumnNames;
}

void LocalDB::log(int level, const std::string& text) const {
    if (m_logWriter != nullptr) {
        m_logWriter->write(level, text);
    }
}

// Notes the result of each check for isUnreachable, so a later success clears an earlier failure.
bool LocalDB::checkConnection() {
    const bool usable = tryConnection();
    m_lastCheckFailed = !usable;
    return usable;
}

bool LocalDB::isUnreachable() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A connection left to its first use is not open yet but has not failed either, so it does not
    // count as unreachable. Without a database the answer depends on the last check alone.
    return m_lastCheckFailed || (m_database && !m_database->opensAtFirstUse() && !m_database->isOpen());
}

bool LocalDB::tryConnection() {
    if (!m_database) {
        return false;
    }
    // The connection left to the first use is made here; one that cannot be made is said as a
    // failed connection is (by the database object), and the next use tries again.
    try {
        m_database->openIfLeftToFirstUse();
    } catch (const DBException&) {
        return false;
    }
    // A statement that keeps failing on fresh connections would otherwise reconnect forever.
    for (int round = 0;; ++round) {
        try {
            if (m_useInitialStatement && !m_initialStatement.empty()) {
                m_database->execute(m_initialStatement.c_str(), 0, 1000);
            }
            // Also reached when no initial statement is in use; the check then ends in its first
            // round and no statement has tested the connection.
            return true;
        } catch (const DBException& e) {
            log(LOG_ERROR, messageWith(msg::kDBConnectionError, e.what()));
        }
        // With kReconnectRounds at 3, rounds 0 to 3 run the statement up to four times with three
        // reopenings between them. The test stands before the reopening so that the last failure
        // does not open a connection nobody would try.
        if (round == kReconnectRounds) {
            return false;
        }
        try {
            m_database->open();
            log(LOG_MESSAGE, util::getMessage(msg::kSuccessfulReconnectDB));
        } catch (const DBException& e) {
            log(LOG_ERROR, messageWith(msg::kFailedReconnectDB, e.what()));
            // A failed reopening ends the check at once; the remaining rounds are only for a
            // statement that fails although the connection opens.
            return false;
        }
    }
}

// With root "/s/", uid "1.2", date "20240315" and suffix "a.dcm" the result is
// "/s/2024.03/15/1.2/a.dcm"; any other date form drops the two date levels. The uid is not checked
// here, which is why studyFolderOf does it first. out is overwritten before the other arguments
// are read, so it must not be the same string as one of them.
void LocalDB::getStudyFolder(std::string& out, const std::string& uid, const std::string& createDate,
                             const std::string& suffix) const {
    out = m_storeRoot;
    if (uid.empty()) {
        return;
    }
    // Only digits may become folder levels: any other 8 characters could climb out of the store.
    if (isEightDigitDate(createDate)) {
        out += createDate.substr(0, 4) + "." + createDate.substr(4, 2) + "/" + createDate.substr(6, 2) + "/";
    }
    out += uid + "/" + suffix;
}

// An invalid UID leaves out untouched, but a folder outside the root has already been written to
// out when the answer is false, so callers must go by the answer.
bool LocalDB::studyFolderOf(std::string& out, const std::string& uid, const std::string& createDate) {
    if (!storepaths::isValidUid(uid)) {
        log(LOG_ERROR, "invalid Study Instance UID.\n" + uid);
        return false;
    }
    getStudyFolder(out, uid, createDate, "");
    // A missing root short-circuits the test, so neither the path comparison nor its error log
    // runs.
    return platform::entryType(m_storeRoot) == platform::EntryType::Missing || isUnder(out, m_storeRoot);
}

bool LocalDB::isUnder(const std::string& path, const std::string& root) {
    if (storepaths::liesUnder(path, root)) {
        return true;
    }
    log(LOG_ERROR, "path outside its folder.\n" + path + "\n" + root);
    return false;
}

// The first entry that equals either value decides: with the preference CT, MR, a current MR and a
// candidate CT give CT. The current value is tested first, so it also wins when both are equal.
void LocalDB::chooseModality(std::string& out, const std::string& current,
                             const std::string& candidate) const {
    for (const auto& preferred : m_modalityPreference) {
        if (preferred == current) {
            out = current;
            return;
        }
        if (preferred == candidate) {
            out = candidate;
            return;
        }
    }
    out = current;
}

void LocalDB::resetRegistrationCache() {
    m_rememberedStudyUid.clear();
    m_rememberedStudyValue.clear();
}

// The uid and its value are replaced together, as resetRegistrationCache clears them together, so
// that a value is not read for another study.
void LocalDB::rememberStudy(const std::string& uid, const std::string& value) {
    m_rememberedStudyUid = uid;
    m_rememberedStudyValue = value;
}

void LocalDB::setStoreRoot(const std::string& root) {
    m_storeRoot = withSeparator(root);
}

void LocalDB::setBackupRoot(const std::string& root) {
    m_backupRoot = withSeparator(root);
}

// The statement is stored even when use is false; tryConnection runs it only when the flag is set
// and the text is not empty.
void LocalDB::setInitialStatement(bool use, const std::string& statement) {
    m_useInitialStatement = use;
    m_initialStatement = statement;
}

void LocalDB::setRetries(int count, int waitMs) {
    m_retryCount = count;
    m_retryWaitMs = waitMs;
}

// Walks one level per dot: "A.B" looks for "A" below the node, then "B" below that. A miss at any
// level also clears the remembered text, so getLastChildText tells a missing element (no value)
// from an empty one (empty string).
bool LocalDB::getChildText(std::string& out, const boost::property_tree::ptree& node,
                           const std::string& path) {
    const boost::property_tree::ptree* current = &node;
    size_t begin = 0;
    for (;;) {
        const size_t dot = path.find('.', begin);
        const std::string name =
            path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        const auto found = current->find(name); // the first child of that name
        if (found == current->not_found()) {
            m_childText.reset();
            return false;
        }
        current = &found->second;
        if (dot == std::string::npos) {
            break;
        }
        begin = dot + 1;
    }
    m_childText = current->data();
    out = *m_childText;
    return true;
}

// The last column closes both lists, so columns followed by values reads on as one statement:
// "A,B) VALUES (" and "1,2)". The caller supplies the opening parenthesis before the first column
// and sets last exactly once. The value must already be a finished SQL literal.
void LocalDB::appendInsert(std::string& columns, std::string& values, const std::string& column,
                           const std::string& value, bool last) {
    columns += column;
    values += value;
    columns += last ? ") VALUES (" : ",";
    values += last ? ")" : ",";
}

void LocalDB::appendUpdate(std::string& assignments, const std::string& column, const std::string& value,
                           bool last) {
    assignments += column + "=" + value;
    if (!last) {
        assignments += ",";
    }
}

// Answers whether the text was cut, so that the caller can report it. A missing element is written
// as an empty text and never counts as cut.
bool LocalDB::appendInsertText(std::string& columns, std::string& values,
                               const boost::property_tree::ptree& node, const std::string& column, bool last,
                               int maxBytes) {
    std::string text;
    const bool found = getChildText(text, node, column);
    const bool cut = maxBytes >= 0 && text.size() > static_cast<size_t>(maxBytes);
    if (cut) {
        // Cutting comes before escaping, so the limit counts the bytes of the text itself and the
        // cut cannot split an escape sequence.
        text = cutText(text, static_cast<size_t>(maxBytes));
    }
    appendInsert(columns, values, column, found ? "'" + escapeSQLString(text, -1, false) + "'" : "''", last);
    return cut;
}

void LocalDB::appendInsertInt(std::string& columns, std::string& values,
                              const boost::property_tree::ptree& node, const std::string& column, bool last) {
    std::string text;
    const bool found = getChildText(text, node, column);
    // The text goes through an int and back, so only a plain decimal number enters the statement,
    // which has no quotes around it here.
    appendInsert(columns, values, column, found ? std::to_string(util::readLeadingNumber<int>(text)) : "0",
                 last);
}

void LocalDB::appendInsertReal(std::string& columns, std::string& values,
                               const boost::property_tree::ptree& node, const std::string& column,
                               bool last) {
    std::string text;
    const bool found = getChildText(text, node, column);
    appendInsert(columns, values, column, found ? decimalLiteral(text) : "0.0", last);
}

// A missing element sets the column to an empty text instead of leaving the stored value alone.
// Unlike appendInsertText, it does not tell the caller about a cut.
void LocalDB::appendUpdateText(std::string& assignments, const boost::property_tree::ptree& node,
                               const std::string& column, bool last, int maxBytes) {
    std::string text;
    const bool found = getChildText(text, node, column);
    if (maxBytes >= 0) {
        text = cutText(text, static_cast<size_t>(maxBytes));
    }
    appendUpdate(assignments, column, found ? "'" + escapeSQLString(text, -1, false) + "'" : "''", last);
}

// A missing element overwrites the stored number with 0, matching what appendInsertInt writes for
// a new row.
void LocalDB::appendUpdateInt(std::string& assignments, const boost::property_tree::ptree& node,
                              const std::string& column, bool last) {
    std::string text;
    const bool found = getChildText(text, node, column);
    appendUpdate(assignments, column, found ? std::to_string(util::readLeadingNumber<int>(text)) : "0", last);
}

// Uses the same literal as appendInsertReal, so a row gets the same number whether it is inserted
// or updated.
void LocalDB::appendUpdateReal(std::string& assignments, const boost::property_tree::ptree& node,
                               const std::string& column, bool last) {
    std::string text;
    const bool found = getChildText(text, node, column);
    appendUpdate(assignments, column, found ? decimalLiteral(text) : "0.0", last);
}
