// Deleting local studies (with a backup of their DICOM files) and copying a series as a new one.

#include "localdb/LocalDB.h"

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/UIDCreator.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/StorePaths.h"
#include "platform/db/TsqlTranslator.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

bool isFolder(const std::string& path) {
    return platform::entryType(path) == platform::EntryType::Folder;
}

// Loaded at the first call and shared by all later ones; initialising a local static is
// thread-safe in C++. The object is never deleted, so the reference stays valid up to the end of
// the process.
const CTagDic& builtInDictionary() {
    static const CTagDic* dictionary = [] {
        auto* loaded = new CTagDic();
        loaded->loadResource(CTagDic::kBuiltInId);
        return loaded;
    }();
    return *dictionary;
}

// A missing source is fine, but a source that exists and cannot be copied throws. copySeries
// catches that and gives up before the image gets a row.
void copyIfPresent(const std::string& from, const std::string& to) {
    if (platform::entryExists(from)) {
        if (const std::error_code ec = platform::copyFile(from, to, true)) {
            throw std::runtime_error(to + ": " + ec.message());
        }
    }
}

} // namespace

bool LocalDB::deleteStudy(StudyInfo* study) {
    return study != nullptr && deleteStudyFiles(study->getValue(StudyColumn::StudyIuid).str(),
                                                study->getValue(StudyColumn::CreateDate).str());
}

// The rows go before the folder, so a failed statement leaves the study complete, files included.
// When only the folder cannot be removed, the answer is false although the rows are already gone.
bool LocalDB::deleteStudyFiles(const std::string& uid, const std::string& createDate) {
    std::string folder;
    if (!studyFolderOf(folder, uid, createDate)) {
        return false;
    }
    // The backup comes first: a study whose files cannot be kept is not deleted at all.
    if (m_keepDeletedFiles && isFolder(folder) && !backUpStudyFiles(folder, uid)) {
        return false;
    }
    if (!deleteStudyRows(uid)) {
        return false;
    }
    if (platform::entryExists(folder) && !FileUtil::deleteFolder(folder.c_str())) {
        log(LOG_ERROR, "rmdir ERROR.\n" + folder);
        return false;
    }
    return true;
}

// Copies the study's DICOM files to a folder of their own below the backup root. Any failure gives
// false, on which deleteStudyFiles stops before it deletes anything.
bool LocalDB::backUpStudyFiles(const std::string& folder, const std::string& uid) {
    std::string backup = m_backupRoot + uid;
    // An earlier backup of the same UID is never written over: if "1.2.3" exists, "1.2.3_1" is
    // tried, then "1.2.3_2", until a name is free.
    for (int n = 1; platform::entryExists(backup); ++n) {
        backup = m_backupRoot + uid + "_" + std::to_string(n);
    }
    if (!FileUtil::createFolder(backup) || !isUnder(backup, m_backupRoot)) {
        log(LOG_ERROR, "CopyFile ERROR.\n" + backup);
        return false;
    }
    std::vector<platform::FolderEntry> entries;
    // listFolder and copyFile answer with an error, so a true condition here and in the loop below
    // means failure. Only "*.dcm" files are kept; the ".bmp" and ".at5" files beside them are not
    // part of the backup.
    if (platform::listFolder(folder, "*.dcm", entries)) {
        log(LOG_ERROR, "CopyFile ERROR.\n" + backup);
        return false;
    }
    for (const auto& entry : entries) {
        if (entry.type == platform::EntryType::File &&
            platform::copyFile(folder + entry.name, backup + "/" + entry.name, true)) {
            log(LOG_ERROR, "CopyFile ERROR.\n" + backup);
            return false;
        }
    }
    return true;
}

bool LocalDB::deleteStudyRows(const std::string& uid) {
    // The image and attachment rows go with the study row: left behind, they would collide
    // with a later registration of the same images. The judgement row stays, as its files do.
    const std::string condition = " WHERE Study_Instance_UID='" + escapeSQLString(uid, -1, false) + "'";
    // Held from the start of the transaction to its commit or rollback, so that statements of
    // other threads that take this lock do not end up inside it.
    std::lock_guard lock(m_lock);
    // Declared outside the try block so that the handler can log the statement that was running
    // when the exception came.
    std::string sql;
    try {
        m_database->beginTrans();
        // The three deletes stand or fall together: an error in any of them rolls back those
        // before it, and the study keeps all its rows.
        for (const char* table : {"LocalImage", "LocalAttach", "LocalStudy"}) {
            sql = std::string("DELETE FROM ") + table + condition;
            m_database->execute(sql.c_str(), m_retryCount, m_retryWaitMs);
        }
        m_database->commitTrans();
        return true;
    } catch (const std::exception&) {
        m_database->rollback();
        log(LOG_ERROR, "SQL ERROR.\n" + platform::db::maskSqlLiterals(sql));
        return false;
    }
}

// Gives the copy one new series UID and each image a new SOP Instance UID, all within the same
// study and folder. For each image the files are written first and the row second. The first
// failure ends the loop with false; images handled before it are not taken back here.
bool LocalDB::copySeries(StudyInfo* study, SeriesInfo* series, const std::string& seriesNumber,
                         const std::string& protocolName) {
    if (study == nullptr || series == nullptr) {
        return false;
    }
    std::lock_guard lock(m_lock);
    std::string folder;
    if (!studyFolderOf(folder, study->getValue(StudyColumn::StudyIuid).str(),
                       study->getValue(StudyColumn::CreateDate).str())) {
        return false;
    }
    // Read once, so that the series UID and all instance UIDs are created from the same time.
    const auto now = UIDCreator::currentLocalTime();
    std::string seriesUid;
    try {
        seriesUid = theUIDCreator().createSeriesUID(now);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("UID ERROR.\n") + e.what());
        return false;
    }
    for (ImageInfo* image : series->getImageList()) {
        if (image->getFrameNumber() >= 1) {
            continue; // a further frame of an image copied already
        }
        const std::string& oldSop = image->getAttribute(ImageAttribute::SopInstanceUid);
        // The old UID is about to become part of file paths in copyImageFiles, so it is checked
        // first.
        if (!storepaths::isValidUid(oldSop)) {
            log(LOG_ERROR, "invalid SOP Instance UID.\n" + oldSop);
            return false;
        }
        std::string newSop;
        try {
            // A new UID for each image also gives each copy its own file name, as the files are
            // named after the SOP Instance UID.
            newSop = theUIDCreator().createInstanceUID(now);
            copyImageFiles(folder, oldSop, newSop, seriesUid, seriesNumber, protocolName);
        } catch (const std::exception& e) {
            log(LOG_ERROR, "CopyFile ERROR.\n" + folder + "\n" + e.what());
            return false;
        }
        // The changes are made to a local copy, so the records of the source series keep their
        // UIDs, number and protocol name. The new values must match those written into the file by
        // copyImageFiles, or row and file would disagree.
        ImageInfo copy(*image, true, 0);
        copy.setOwner(study);
        copy.setAttribute(ImageAttribute::SeriesInstanceUid, seriesUid);
        copy.setAttribute(ImageAttribute::SeriesNumber, seriesNumber);
        copy.setAttribute(ImageAttribute::SopInstanceUid, newSop);
        copy.setAttribute(ImageAttribute::ProtocolName, protocolName);
        if (!insertImage(&copy, true)) {
            return false;
        }
    }
    return true;
}

// Reports failure by throwing, with the file name in the text; copySeries logs it and stops.
void LocalDB::copyImageFiles(const std::string& folder, const std::string& oldSop, const std::string& newSop,
                             const std::string& seriesUid, const std::string& seriesNumber,
                             const std::string& protocolName) {
    // The copy carries the new UIDs inside too: a file sent to a peer must not collide with
    // its original there.
    SFDicomFile file(&builtInDictionary());
    if (!file.open(m_logWriter, folder + oldSop + ".dcm", false, nullptr)) {
        throw std::runtime_error(oldSop + ".dcm: " + file.getLastError());
    }
    // A DICOM file holds this UID twice, in the data set and in the file meta information, and the
    // two must agree, so both are set.
    file.setString(tags::kSOPInstanceUID, newSop);
    file.setMediaStorageSOPInstanceUID(newSop);
    file.setString(tags::kSeriesInstanceUID, seriesUid);
    file.setString(tags::kSeriesNumber, seriesNumber);
    file.setString(tags::kProtocolName, protocolName);
    // Saved under the new name, which leaves the original file as it was.
    if (!file.save(folder + newSop + ".dcm", false)) {
        throw std::runtime_error(newSop + ".dcm: " + file.getLastError());
    }
    // These companion files are optional. They carry the SOP Instance UID in their name only as
    // far as this code is concerned, so they are copied without a change to their content.
    copyIfPresent(folder + oldSop + ".bmp", folder + newSop + ".bmp");
    copyIfPresent(folder + oldSop + ".at5", folder + newSop + ".at5");
}
