// The studies XML import of the local database: "index.xml" of an export folder into the
// LocalStudy and LocalImage tables, the study folders into the store.

#include "localdb/LocalDB.h"

#include "core/db/DBException.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/streams/XmlTreeReader.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "platform/db/TsqlTranslator.h"
#include "platform/os/CodePage.h"
#include "platform/os/Files.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

using boost::property_tree::ptree;

/// The largest index read: an export of some 70,000 images (an image takes some 1.8 KB in 42
/// values). The file is read whole, then converted and parsed, each a copy of its own.
constexpr std::uint64_t kStudiesXmlMaxBytes = std::uint64_t{128} << 20;
/// An index nests a study, its images and their values: a few levels (the tree's code recurses
/// once per level). Each value is a node of the tree, some 200 bytes: two million, some 47,000
/// images, take some 400 MB, where a file of tiny elements would make 30 million.
constexpr XmlTreeReader::Bounds kStudiesXmlBounds{64, 2000000};

// LocalStudy columns after the key, in statement order, all text: the schema's list from the
// patient ID to the create date.
const std::vector<std::string>& studyColumns() {
    static const std::vector<std::string> columns = [] {
        const auto& all = LocalDB::schemaColumns();
        const auto last = std::find(all.begin(), all.end(), "Create_Date");
        return std::vector<std::string>(all.begin() + 1, last + 1);
    }();
    return columns;
}

// LocalImage columns after the two keys, in statement order.
const std::vector<std::string> kImageColumns = {
    "Series_Instance_UID", "SOP_Class_UID",        "Modality",          "Body_Part_Examined",
    "Study_Description",   "Series_Description",   "Protocol_Name",     "Series_Number",
    "Image_Number",        "Acquisition_Number",   "Scan_Options",      "Slice_Thickness",
    "Patient_Orientation", "Image_Position",       "Image_Orientation", "Repetition_Time",
    "Echo_Time",           "Scaning_Sequence",     "Flip_Angle",        "Slice_Location",
    "Image_Time",          "View_Position",        "View_Modifier",     "Laterality",
    "Nipple_Position",     "Offset_Pos_Row",       "Offset_Pos_Col",    "Acquisition_Time",
    "Image_Comments",      "Pixel_Spacing_Row",    "Pixel_Spacing_Col", "Window_Level",
    "Window_Width",        "Number_Of_Frame",      "Document_Date",     "Document_Time",
    "Complete_Flag",       "Complete_Description", "Concept_Code",      "Concept_Name",
};

enum class Kind { Text, Int, Real };

Kind kindOf(const std::string& column) {
    if (column == "Nipple_Position" || column == "Number_Of_Frame") {
        return Kind::Int;
    }
    return column == "Offset_Pos_Row" || column == "Offset_Pos_Col" ? Kind::Real : Kind::Text;
}

std::string sqlText(const std::string& text) {
    return "'" + escapeSQLString(text, -1, false) + "'";
}

// The file as a text stream gives it (CR LF as LF), from Shift_JIS into our UTF-8; character
// references stay for the XML reader to decode.
std::string readStudiesXml(const std::string& path) {
    const std::string bytes = platform::loadRegularFile(path, kStudiesXmlMaxBytes);
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    std::string utf8;
    platform::convertCodePage(text, "CP932", "UTF-8", utf8);
    return utf8;
}

// A failed statement, logged once where it failed.
struct StatementFailed {};

// The INSERT columns and values and the UPDATE assignments of the table's columns, each as its
// kind reads it from the element of its name. A text longer than its column is cut to it (a
// file from elsewhere, or edited, may hold one, which PostgreSQL would refuse with the whole
// study); the answer names those columns, "Table.Column, ...".
std::string appendColumns(LocalDB& db, std::string& columns, std::string& values, std::string& assignments,
                          const ptree& node, const char* table, const std::vector<std::string>& names) {
    std::string cut;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool last = i + 1 == names.size();
        switch (kindOf(name)) {
        case Kind::Text: {
            const int width = LocalDB::textColumnBytes(table, name);
            if (db.appendInsertText(columns, values, node, name, last, width)) {
                cut += (cut.empty() ? "" : ", ") + std::string(table) + "." + name;
            }
            db.appendUpdateText(assignments, node, name, last, width);
            break;
        }
        case Kind::Int:
            db.appendInsertInt(columns, values, node, name, last);
            db.appendUpdateInt(assignments, node, name, last);
            break;
        case Kind::Real:
            db.appendInsertReal(columns, values, node, name, last);
            db.appendUpdateReal(assignments, node, name, last);
            break;
        }
    }
    return cut;
}

} // namespace

bool LocalDB::importStudiesXml(const std::string& path) {
    ptree document;
    try {
        document = XmlTreeReader::read(readStudiesXml(path), kStudiesXmlBounds);
    } catch (const platform::FileError& e) {
        // Said in the log (the text names the path): the user is only told the import failed.
        log(LOG_ERROR, e.what());
        return false;
    } catch (const std::exception& e) {
        log(LOG_ERROR, "cannot read " + path + ": " + e.what());
        return false;
    }
    if (document.empty()) {
        return false;
    }
    const std::string folder = FileUtil::getFolder(path);
    // A comment ahead of the document element takes its place, and holds no study.
    for (const auto& [name, study] : document.front().second) {
        if (name == "LocalStudy" && !importStudy(folder, study)) {
            return false;
        }
    }
    return true;
}

bool LocalDB::importStudy(const std::string& folder, const ptree& study) {
    std::string uid;
    std::string createDate;
    if (!getChildText(uid, study, "Study_Instance_UID") || !getChildText(createDate, study, "Create_Date")) {
        return true;
    }
    std::string target;
    FileUtil::createFolder(m_storeRoot); // the folder check resolves below an existing root
    if (!studyFolderOf(target, uid, createDate)) {
        return true; // logged; an empty or bad UID would name the store root or beyond
    }
    const std::string source = folder + "dicom/" + uid + "/";
    if (platform::entryExists(source) && !isUnder(source, folder)) {
        return true;
    }
    log(LOG_DEBUG, util::getMessage(msg::kCopyDICOMFile));
    if (!FileUtil::copyFolder(source.c_str(), target.c_str())) {
        log(LOG_ERROR, "copydir ERROR.\n" + source + "\n>> " + target);
        return false;
    }
    // One transaction per study: one commit instead of one per statement, and a failure
    // takes back this study's rows only.
    try {
        m_database->beginTrans();
        importStudyRows(uid, study);
        m_database->commitTrans();
        return true;
    } catch (const StatementFailed&) {
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("import ERROR.\n") + e.what());
    }
    m_database->rollback();
    return false;
}

void LocalDB::importStudyRows(const std::string& uid, const ptree& study) {
    std::string columns = "INSERT INTO LocalStudy(Study_Instance_UID,";
    std::string values = sqlText(uid) + ",";
    std::string assignments = "UPDATE LocalStudy SET ";
    logCutTexts(appendColumns(*this, columns, values, assignments, study, "LocalStudy", studyColumns()), uid);
    insertOrUpdate(columns + values, assignments + " WHERE Study_Instance_UID=" + sqlText(uid));
    for (const auto& [name, image] : study) {
        std::string sop;
        if (name != "LocalImage" || !getChildText(sop, image, "SOP_Instance_UID")) {
            continue;
        }
        columns = "INSERT INTO LocalImage(Study_Instance_UID,SOP_Instance_UID,";
        values = sqlText(uid) + "," + sqlText(sop) + ",";
        assignments = "UPDATE LocalImage SET ";
        logCutTexts(appendColumns(*this, columns, values, assignments, image, "LocalImage", kImageColumns),
                    sop);
        insertOrUpdate(columns + values, assignments + " WHERE SOP_Instance_UID=" + sqlText(sop));
    }
}

void LocalDB::insertOrUpdate(const std::string& insert, const std::string& update) {
    // A failed statement inside a PostgreSQL transaction aborts it unless a savepoint takes it
    // back: psqlODBC puts every statement under its own savepoint at the rollback level
    // DBManager pins, which also ends any savepoint a statement of ours sets, so the driver's
    // serves here.
    try {
        m_database->execute(insert.c_str(), m_retryCount, m_retryWaitMs);
        return;
    } catch (const DBException& e) {
        if (e.code != DBException::DuplicateKey) {
            log(LOG_ERROR,
                "SQL ERROR. : " + std::string(e.what()) + "\n" + platform::db::maskSqlLiterals(insert));
            throw StatementFailed();
        }
    }
    try {
        m_database->execute(update.c_str(), m_retryCount, m_retryWaitMs);
    } catch (const DBException& e) {
        log(LOG_ERROR,
            "SQL ERROR. : " + std::string(e.what()) + "\n" + platform::db::maskSqlLiterals(update));
        throw StatementFailed();
    }
}
