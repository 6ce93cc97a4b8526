// Registration of one DICOM object into the local store and tables.

#include "localdb/LocalDB.h"

#include "core/db/DBException.h"
#include "core/db/ListResultReader.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/StorePaths.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

#include <cstdlib>
#include <exception>

namespace {

// Takes one DICOM object into the local store: a file in the study's folder, a LocalStudy row and
// a LocalImage row. registerDicom drives the work under m_lock: it checks the key attributes and
// UIDs, looks the study up, places the file, copies it to the mirror folder if one is set, and
// then writes the study and image rows. lookUpStudy remembers the last study's UID and folder date
// between calls, so a run of files from one study lands in one folder. A failure to place the file
// makes the registration return false, while a failed mirror copy is just logged.
constexpr int kSourceRegistration = 4;

// The column order is relied on by index: lookUpStudy reads row[0] as the creation date, and
// keepUpStudy reads row[1] as the modality and row[2] to row[6] as Reserve1 to Reserve5.
const char* const kLookupSQL = "SELECT Create_Date, Modality, Reserve1,Reserve2,Reserve3,Reserve4,Reserve5 "
                               "FROM LocalStudy WHERE Study_Instance_UID=?";

// The object's UID after the check of its key attributes.
struct KeyUids {
    // Picks the study's folder and is the key of the LocalStudy row.
    std::string study;
    // Becomes the file name in that folder: 1.2.3 is stored as 1.2.3.dcm.
    std::string sop;
};

const char* const kImageStudySQL = "SELECT Study_Instance_UID FROM LocalImage WHERE SOP_Instance_UID=?";

// Dots inside a name are fine, so "a..b" passes, while "..", "x/y" and "x\y" are refused. Both
// kinds of slash count as separators whatever the platform.
bool isBareFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

bool LocalDB::isSafeUid(const std::string& uid) {
    return storepaths::isValidUid(uid, true);
}

// Does nothing here. registerDicom calls it for a new study with the filled record just before
// insertStudy, so a change made to the record reaches the row.
void LocalDB::onRegisterStudy(StudyInfo&) {}

// Does nothing here. It is called after makeCompanions and before insertImage, so a change made to
// the record still reaches the LocalImage row.
void LocalDB::onRegisterImage(ImageInfo&) {}

void LocalDB::logMessage(unsigned id) const {
    log(LOG_ERROR, util::getMessage(id));
}

// copyToMirror joins folder and file name without adding a separator, so the folder must get its
// ending here. An empty folder stays empty because that is what switches the mirror off.
void LocalDB::setMirrorFolder(const std::string& folder) {
    m_mirrorFolder = folder.empty() ? folder : FileUtil::addBackslash(folder);
}

std::string LocalDB::today() const {
    // A clock set in m_clock replaces the system time, which makes the folder date controllable.
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The text is yyyymmdd in local time: eight characters and the terminator, which fit into 16.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// The params must stand in the order of the question marks in the statement. A DBException is
// logged and turned into false.
bool LocalDB::executeUpdate(const std::string& sql, const std::vector<std::string>& params) {
    try {
        m_database->execute(sql.c_str(), params, m_retryCount, m_retryWaitMs);
    } catch (const DBException& e) {
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what());
        return false;
    } catch (const std::exception&) {
        // Only database errors stop a registration.
    }
    return true;
}

// Fewer than seven values mean that the study has no row; the caller's row is then left untouched.
// A database error is not caught here but reaches lookUpStudy as an exception.
bool LocalDB::selectStoredStudy(const std::string& studyUid, std::vector<std::string>& row) {
    std::vector<std::string> values;
    ListResultReader reader(&values);
    m_database->select(kLookupSQL, {studyUid}, &reader);
    if (values.size() < 7) {
        return false;
    }
    row.assign(values.begin(), values.begin() + 7);
    return true;
}

// Returns the five RESERVE settings, or null when the ini file can't be examined or loaded. The
// pointer leads into m_reserve, so a later call that reloads the file changes the values behind
// it.
const std::array<std::string, 5>* LocalDB::reserveSettings() {
    const std::string path = util::getModuleFolder(nullptr, "KyCommon.ini");
    std::error_code error;
    // The time is taken before the file is loaded. If the file is rewritten in between, the
    // remembered time is the older one and the next call loads the file again.
    const auto stamp = std::filesystem::last_write_time(path, error);
    if (error) {
        m_reserve.loaded = false;
        return nullptr;
    }
    if (!m_reserve.loaded || stamp != m_reserve.stamp) {
        IniFileMap settings;
        if (!settings.load(path.c_str())) {
            m_reserve.loaded = false;
            return nullptr;
        }
        for (int i = 0; i < 5; ++i) {
            m_reserve.values[static_cast<size_t>(i)] =
                settings.getValue("LOCALDB", "RESERVE" + std::to_string(i + 1), "");
        }
        m_reserve.stamp = stamp;
        m_reserve.loaded = true;
    }
    return &m_reserve.values;
}

// Runs for a study that already has a row: it fills Reserve columns that are still empty and
// updates the modality. A Reserve column that holds a text is never overwritten by this method.
bool LocalDB::keepUpStudy(SFDicomFile* file, const std::string& studyUid,
                          const std::vector<std::string>& row) {
    bool ok = true;
    std::string cut; // the columns whose texts were cut to their widths
    const auto noteCut = [&cut](const std::string& column) {
        cut += (cut.empty() ? "LocalStudy." : ", LocalStudy.") + column;
    };
    if (const auto* settings = reserveSettings()) {
        std::string items;
        std::vector<std::string> params;
        for (size_t n = 0; n < 5; ++n) {
            const std::string& setting = (*settings)[n];
            if (!row[2 + n].empty() || setting.empty()) {
                continue;
            }
            std::vector<std::string> parts;
            util::split(parts, setting, ",");
            if (parts.size() < 2) {
                continue;
            }
            // A setting is "group,element" in hexadecimal: "0010,1000" gives group 0x0010 and
            // element 0x1000.
            const auto group = static_cast<std::uint16_t>(std::strtol(parts[0].c_str(), nullptr, 16));
            const auto element = static_cast<std::uint16_t>(std::strtol(parts[1].c_str(), nullptr, 16));
            const std::string text = ImageDicomConvUtil::storedText(*file, group, element);
            if (text.empty()) {
                continue;
            }
            const std::string column = "Reserve" + std::to_string(n + 1);
            items += (items.empty() ? "" : ",") + column + "=?";
            // A text of an outside file may be longer than the column; the database would
            // refuse it whole.
            if (text.size() > static_cast<size_t>(kStudyReserveBytes)) {
                noteCut(column);
            }
            params.push_back(cutText(text, static_cast<size_t>(kStudyReserveBytes)));
        }
        if (!items.empty()) {
            // The UID goes last because its marker stands in the WHERE clause. With Reserve1 and
            // Reserve3 to fill, the items are "Reserve1=?,Reserve3=?" and the params are two texts
            // and then the UID.
            params.push_back(studyUid);
            ok = executeUpdate("UPDATE LocalStudy SET " + items + " WHERE Study_Instance_UID=?", params);
        }
    }
    const std::string& stored = row[1];
    std::string chosen;
    chooseModality(chosen, stored,
                   ImageDicomConvUtil::storedText(*file, tags::kModality.group, tags::kModality.element));
    // The column holds the modality as its width keeps it: a longer one stored once is not
    // written again at each file.
    const std::string kept = cutText(chosen, static_cast<size_t>(kStudyModalityBytes));
    if (kept != stored) {
        if (kept.size() < chosen.size()) {
            noteCut("Modality");
        }
        // The update stands before "&& ok" so that it runs even when the Reserve update has
        // failed.
        ok = executeUpdate("UPDATE LocalStudy SET Modality=? WHERE Study_Instance_UID=?", {kept, studyUid}) &&
             ok;
    }
    logCutTexts(cut, studyUid);
    return ok;
}

// Fills place with the folder date and whether the study needs a row. A false result means that
// the lookup or the update of the stored row failed, and registerDicom then stops before it writes
// a file.
bool LocalDB::lookUpStudy(SFDicomFile* file, const std::string& studyUid, StudyPlace& place) {
    const bool sameStudy = !m_rememberedStudyUid.empty() && m_rememberedStudyUid == studyUid;
    if (!sameStudy) {
        // The memory is dropped before the query, so a failed query leaves no UID paired with
        // another study's date.
        resetRegistrationCache();
    }
    std::vector<std::string> row;
    bool found = false;
    try {
        found = selectStoredStudy(studyUid, row);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what());
        return false;
    }
    if (sameStudy) {
        // The memory only saves the date: a study whose row is missing (never written, or
        // deleted meanwhile) is made again in its remembered folder.
        place.createDate = m_rememberedStudyValue;
        place.isNew = !found;
    } else {
        m_rememberedStudyUid = studyUid;
        // A stored study keeps its own date, since its files lie in that folder. A new one gets
        // today's date, or an empty date when date folders are off. Because the date is
        // remembered, a study whose first file comes before midnight keeps its folder for the next
        // file after midnight.
        place.createDate = found ? row[0] : (m_dateFolders ? today() : std::string());
        place.isNew = !found;
        m_rememberedStudyValue = place.createDate;
    }
    return !found || keepUpStudy(file, studyUid, row);
}

// Mode 0, or a call without a source path, writes the object from memory. Modes 1 and 2 copy the
// source file instead; any other mode with a source path is refused. The source itself is left for
// registerDicom to delete.
bool LocalDB::placeObject(SFDicomFile* file, int mode, const std::string& sourcePath,
                          const std::string& target) {
    if (mode == 0 || sourcePath.empty()) {
        if (!file->save(target, false)) {
            log(LOG_ERROR, "DicomSave ERROR.\n" + target);
            return false;
        }
    } else if (mode == 1 || mode == 2) {
        // The store's copy must be on the disk before mode 1 deletes its source.
        if (platform::copyFile(sourcePath, target, true, static_cast<int>(platform::kPrivateFileMode),
                               mode == 1)) {
            // copyFile answers with a true value on failure, so this is the error branch.
            log(LOG_ERROR, "CopyFile ERROR.\n" + sourcePath + " >> " + target);
            return false;
        }
    } else {
        return false;
    }
    platform::clearReadOnly(target);
    return true;
}

// A failure here is logged and not returned, so it doesn't affect the registration. Without a name
// from the caller the copy is called by its SOP Instance UID plus ".dcm".
void LocalDB::copyToMirror(const std::string& objectPath, const std::string& sopUid,
                           const std::string& mirrorName) {
    if (m_mirrorFolder.empty()) {
        return;
    }
    // The name is the caller's: it may only name a file inside the mirror folder.
    const std::string name = mirrorName.empty() ? sopUid + ".dcm" : mirrorName;
    const std::string mirrorPath = m_mirrorFolder + name;
    if (!isBareFileName(name) || platform::copyFile(objectPath, mirrorPath, true,
                                                    static_cast<int>(platform::kPrivateFileMode), false)) {
        log(LOG_ERROR, "CopyFile ERROR.\n" + objectPath + " >> " + mirrorPath);
    }
}

// No stored row means the UID is free, and a row under the same study means the object is being
// registered again; both are accepted.
bool LocalDB::isFreeOrOwnInstance(const std::string& sopUid, const std::string& studyUid) {
    std::vector<std::string> values;
    ListResultReader reader(&values);
    try {
        m_database->select(kImageStudySQL, {sopUid}, &reader);
    } catch (const std::exception& e) {
        // The registration goes on as before: its own image row then fails the same way.
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what());
        return true;
    }
    // One UID names one object: a second study would get a row and a file that no image row names.
    for (const std::string& stored : values) {
        // The stored text is trimmed so that padding around the UID doesn't make the same study
        // look like another one.
        if (util::trim(stored) != studyUid) {
            log(LOG_ERROR, "SOP Instance UID " + sopUid + " is already registered under the study " +
                               util::trim(stored) + "; not registered under " + studyUid);
            return false;
        }
    }
    return true;
}

bool LocalDB::registerDicom(SFDicomFile* file, int mode, const std::string& aeTitle,
                            const std::string& sourcePath, const std::string& mirrorName) {
    // The mutex is recursive, so code called under this lock can call searchStudy and other
    // locking methods on the same thread.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!checkConnection()) {
        return false;
    }
    if (m_swapPatientNameAndId) {
        // Both texts are read before either is set, otherwise the first write would destroy one of
        // them. The swap precedes the check for an empty patient ID, so the check sees the ID that
        // is going to be registered.
        const std::string name = file->getString(tags::kPatientName);
        const std::string id = file->getString(tags::kPatientID);
        file->setString(tags::kPatientName, id);
        file->setString(tags::kPatientID, name);
    }
    if (file->getTrimmedString(tags::kPatientID, file->getCharsetControl()).empty()) {
        logMessage(msg::kPatientIDEmpty);
        return false;
    }
    const KeyUids uids{file->getTrimmedString(tags::kStudyInstanceUID),
                       file->getTrimmedString(tags::kSOPInstanceUID)};
    if (uids.study.empty()) {
        logMessage(msg::kStudyInstanceUIDEmpty);
        return false;
    }
    if (uids.sop.empty()) {
        logMessage(msg::kSOPInstanceUIDEmpty);
        return false;
    }
    if (file->getTrimmedString(tags::kSOPClassUID).empty()) {
        logMessage(msg::kSOPClassUIDEmpty);
        return false;
    }
    // The two UIDs become a folder and a file name: anything but a UID could leave the store.
    if (!isSafeUid(uids.study) || !isSafeUid(uids.sop)) {
        // If both UIDs are invalid, the message names the study's tag.
        log(LOG_ERROR, std::string("Invalid UID ") + (isSafeUid(uids.study) ? "(0008,0018)" : "(0020,000D)"));
        return false;
    }
    if (!isFreeOrOwnInstance(uids.sop, uids.study)) {
        return false;
    }
    StudyPlace place;
    if (!lookUpStudy(file, uids.study, place)) {
        return false;
    }
    std::string folder;
    getStudyFolder(folder, uids.study, place.createDate, "");
    if (place.isNew && !FileUtil::createFolder(folder)) {
        log(LOG_ERROR, "MakeDir ERROR.\n" + folder);
        return false;
    }
    // The file is placed before the rows are inserted, so a failed save or copy leaves no new row
    // that points to a missing file.
    const std::string objectPath = folder + uids.sop + ".dcm";
    if (!placeObject(file, mode, sourcePath, objectPath)) {
        return false;
    }
    copyToMirror(objectPath, uids.sop, mirrorName);

    // The record is filled for a known study too, because the image record below takes it as its
    // owner and gets the study UID from it.
    StudyInfo study(kSourceRegistration);
    study.setLocalDB(this);
    ImageDicomConvUtil::toStudyInfo(*file, study);
    study.setValue(StudyColumn::AeTitleReceived, aeTitle);
    study.setValue(StudyColumn::CreateDate, place.createDate);
    bool result = false;
    if (!place.isNew) {
        // An import without an AE title leaves the stored one.
        result = aeTitle.empty()
                     ? executeUpdate("UPDATE LocalStudy SET Entry_Date=CURRENT_TIMESTAMP WHERE "
                                     "Study_Instance_UID=?",
                                     {uids.study})
                     : executeUpdate("UPDATE LocalStudy SET AE_Title=?,Entry_Date=CURRENT_TIMESTAMP "
                                     "WHERE Study_Instance_UID=?",
                                     {cutText(aeTitle, static_cast<size_t>(kStudyAeTitleBytes)), uids.study});
    } else {
        onRegisterStudy(study);
        result = insertStudy(&study);
    }
    // The image row is written once the study row has been inserted or updated; a failure there
    // skips it.
    if (result) {
        ImageInfo image(&study, false, 0);
        ImageDicomConvUtil::toImageInfo(*file, nullptr, image, false);
        makeCompanions(file, image, objectPath);
        onRegisterImage(image);
        // With false, an object that already has an image row counts as registered and keeps that
        // row.
        result = insertImage(&image, false);
    }
    // Mode 1 is a move. This point is reached only after placeObject has succeeded, so the store
    // has its copy before the source goes.
    if (mode == 1 && !sourcePath.empty()) {
        platform::clearReadOnly(sourcePath);
        platform::removeFile(sourcePath);
    }
    return result;
}
