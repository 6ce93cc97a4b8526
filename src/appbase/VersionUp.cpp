/*
 * Brings program files to the versions the server lists and undoes an update that stops halfway.
 * updateOnly queues entries through checkFile, and updateFiles takes the signed list, then
 * downloads, verifies and replaces one file after another. An entry's state steers the undo: -1 is
 * left alone, 0 is still to do, 1 has a backup, 2 has its new file in place. The journal on disk
 * records the replacements for repairInterruptedUpdate and has to be removed once an update has
 * ended. checkExcept tells whether something is out of date, and startUpdater runs a program only
 * if it matches the kept list.
 */
#include "appbase/VersionUp.h"

#include "appbase/UpdateManifest.h"
#include "appbase/internal/MessageFill.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/system/VersionInfo.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/crypto/Sha256.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "server/BListResultHandler.h"
#include "server/ZubRequester.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

using appbase_detail::fillMessage;

namespace {

/// Program files are written for their owner to run; the program folder is private anyway.
constexpr unsigned kProgramFileMode = 0700;

// Gives 14 digits of local time, used as the suffix of backup names. It counts whole seconds, so
// two updates within one second get the same name, which backUp deals with.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: a tm_mon of 0 prints as 01.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

/// Every piece a signed 32-bit decimal, as the version rule reads them (empty pieces count 0).
bool isPlainVersion(const std::string& version) {
    std::vector<std::string> pieces;
    util::split(pieces, version, ".");
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        std::size_t used = 0;
        try {
            // stoll stops at the first character it cannot use: for "7b" it reads one of two
            // characters, so used differs from the size and the piece is refused. It also skips
            // leading blanks, which is why " 7" needs the separate search for spaces and tabs.
            // Pieces without digits or beyond long long throw and are refused below.
            const long long value = std::stoll(piece, &used);
            if (used != piece.size() || piece.find_first_of(" \t") != std::string::npos ||
                value > INT32_MAX || value < INT32_MIN)
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

std::string bytesOf(const BListResultHandler& handler) {
    const auto* item = handler.getItem(0);
    if (!item)
        throw std::runtime_error("the answer holds no file");
    // The length is passed explicitly, so zero bytes inside a binary signature do not cut the text
    // short.
    return std::string(reinterpret_cast<const char*>(item->data()), item->getCount());
}

std::uint64_t readSerial(const std::string& path) {
    try {
        const std::string text = util::trim(platform::loadFile(path));
        // With 0 as the last serial, takeManifest finds no list too old, so a first update can go
        // through.
        return text.empty() ? 0 : std::stoull(text);
    } catch (const std::exception&) {
        return 0; // no list taken yet
    }
}

/// A second name for the program file, or a private copy where the file system links nothing.
std::error_code backUp(const std::string& path, const std::string& backup) {
    // A link makes the backup without moving or copying the old file, and the program's own name
    // stays in place throughout.
    if (::link(path.c_str(), backup.c_str()) == 0)
        return {};
    // A backup of an update earlier in the same second gives way, as a rename over it would.
    if (errno == EEXIST) {
        if (::unlink(backup.c_str()) != 0)
            return std::error_code(errno, std::generic_category());
        if (::link(path.c_str(), backup.c_str()) == 0)
            return {};
    }
    return platform::copyToNewFile(path, backup);
}

/// True when both names lead to one file.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// Closes a descriptor when it goes.
struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The public half of the release signing key; its private half signs the server's file lists.
const platform::Ed25519PublicKey VersionUp::kReleaseKey = {
    0xfe, 0xbe, 0x43, 0x81, 0xee, 0xe5, 0xb4, 0xee, 0xdf, 0xff, 0x11, 0x76, 0x1c, 0x7b, 0x4e, 0x24,
    0x1d, 0xac, 0xa9, 0x4c, 0x52, 0x8d, 0x76, 0x3f, 0xb6, 0xcd, 0xf6, 0x16, 0x36, 0xa8, 0x04, 0x65};

// Either pointer may be null: log() then writes nothing, and checkExcept and updateOnly return
// before they use the requester. The signature checks in this class use m_key, which starts out as
// the release key.
VersionUp::VersionUp(ZubRequester* requester, LogWriter* logger, std::string level, bool keepBackups)
    : m_requester(requester), m_logger(logger), m_level(std::move(level)), m_keepBackups(keepBackups),
      m_key(kReleaseKey) {}

VersionUp::~VersionUp() = default;

void VersionUp::log(int level, const std::string& text) const {
    if (m_logger)
        m_logger->write(level, text);
}

// File names are appended directly to this, so it has to end with a separator.
std::string VersionUp::programFolder() const {
    return util::getModuleFolder();
}

bool VersionUp::needsUpdate(const std::string& localVersion, const std::string& serverVersion, bool levelSet,
                            bool allowDowngrade) {
    const int difference = util::compareVersion(localVersion, serverVersion, ".");
    // With a level set and no downgrade allowed, only a lower local version is updated: 1.2
    // against 1.3 is, 1.3 against 1.2 is not. In the other cases any difference counts, so 1.3
    // also goes back to 1.2.
    return (!levelSet || allowDowngrade) ? difference != 0 : difference < 0;
}

// Adds a log line to needsUpdate for texts that differ but compare as equal because a piece is not
// a plain number. needsUpdate returns false for a difference of 0 in both of its modes, so the
// local file stays.
bool VersionUp::decide(const std::string& name, const std::string& localVersion,
                       const std::string& serverVersion, bool allowDowngrade) const {
    if (localVersion != serverVersion && (!isPlainVersion(localVersion) || !isPlainVersion(serverVersion)) &&
        util::compareVersion(localVersion, serverVersion, ".") == 0 && m_logger)
        m_logger->writeFormat(LOG_WARNING,
                              "[%s] versions cannot be compared: local[%s] server[%s]; kept as it is",
                              name.c_str(), localVersion.c_str(), serverVersion.c_str());
    return needsUpdate(localVersion, serverVersion, !m_level.empty(), allowDowngrade);
}

std::string VersionUp::localVersionOf(const std::string&, const std::string& path) const {
    return getFileVersion(path);
}

// A failed request is only logged; getBool then gives false for the missing entry and the check
// goes on without downgrades. The requester must not be null, which both callers test first.
bool VersionUp::readAllowDowngrade() {
    IniFileMap common;
    try {
        m_requester->requestIni("getProfile", "NAME=" + util::urlEncode("KyCommon.ini"), common);
    } catch (const std::exception& e) {
        if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "not found KyCommon.ini\n%s", e.what());
    }
    return common.getBool("OPTION", "ENABLE_DOWNGRADE", false);
}

void VersionUp::getClientVersion(IniFile& versions) {
    // Without a level the parameter is left out altogether, as in download().
    const std::string params = m_level.empty() ? std::string() : "level=" + util::urlEncode(m_level);
    m_requester->requestIni("getClientVersion", params, versions);
}

// Stops at the first file that is missing or needs an update and returns true; it downloads no
// program files. If the version list cannot be read, the user sees a message and the result is
// false, the same as for "up to date".
bool VersionUp::checkExcept(const std::string& excluded) {
    if (!m_requester) {
        platform::messageBox("not connectted");
        return false;
    }
    // Has to come before the versions are compared: files left by an interrupted update may be put
    // back here, which changes their local versions.
    repairInterruptedUpdate();
    const bool allowDowngrade = readAllowDowngrade();
    log(LOG_DEBUG, "version check start [except " + excluded + "]");
    try {
        IniFileMap versions;
        getClientVersion(versions);
        std::vector<std::string> names;
        if (versions.hasSection("VERSION"))
            versions.getKeyNames(names, "VERSION", "");
        for (const std::string& name : names) {
            if (name == excluded)
                continue;
            const std::string path = programFolder() + UpdateManifest::normalName(name);
            // A listed file that does not exist locally counts as out of date, whatever its
            // version.
            if (!util::fileExists(path)) {
                log(LOG_DEBUG, "no locally [" + name + "]");
                return true;
            }
            const std::string local = localVersionOf(name, path);
            const std::string server = versions.getString("VERSION", name, "");
            log(LOG_DEBUG, "[" + name + "] version : local[" + local + "] server[" + server + "]");
            if (decide(name, local, server, allowDowngrade)) {
                log(LOG_DEBUG, "exist lastest version [" + name + "]");
                return true;
            }
        }
    } catch (const std::exception& e) {
        const std::string text = fillMessage(msg::kVersionListFailed, e.what());
        log(LOG_ERROR, text);
        platform::messageBox(text);
    }
    log(LOG_DEBUG, "version check finish [except " + excluded + "]");
    return false;
}

// True also means that nothing had to be done: checkFile then adds the entry with state -1 and
// updateFiles passes over it.
bool VersionUp::updateOnly(const std::string& name) {
    if (!m_requester)
        return false;
    repairInterruptedUpdate();
    // Kept in a member because checkFile reads it from there.
    m_allowDowngrade = readAllowDowngrade();
    std::vector<TargetFileInfo> list;
    try {
        IniFileMap versions;
        getClientVersion(versions);
        log(LOG_MESSAGE, "version check start [only " + name + "]");
        checkFile(name, versions.getString("VERSION", name, ""), list);
        log(LOG_MESSAGE, "version check finish [only " + name + "]");
    } catch (const std::exception& e) {
        const std::string text = fillMessage(msg::kVersionListFailed, e.what());
        log(LOG_ERROR, text);
        platform::messageBox(text);
        log(LOG_DEBUG, "version check finish [only " + name + "]");
        return false;
    }
    if (!updateFiles(list))
        return false;
    // The backups are needed until updateFiles has succeeded, since its failure path restores from
    // them. By now the journal has been removed as well, so nothing on disk refers to the files
    // being deleted.
    if (!m_keepBackups)
        clearBackups(list);
    return true;
}

// Adds an entry in either case, so that updateFiles can log the files it leaves alone. A missing
// file is always due for an update and has an empty local version.
void VersionUp::checkFile(const std::string& name, const std::string& serverVersion,
                          std::vector<TargetFileInfo>& list) {
    const std::string path = programFolder() + UpdateManifest::normalName(name);
    std::string local;
    bool update = true;
    if (!util::fileExists(path)) {
        log(LOG_MESSAGE, "[" + name + "] version : ----------------- server[" + serverVersion + "]");
    } else {
        local = localVersionOf(name, path);
        log(LOG_MESSAGE, "[" + name + "] version : local[" + local + "] server[" + serverVersion + "]");
        update = decide(name, local, serverVersion, m_allowDowngrade);
    }
    list.emplace_back(name, path, serverVersion, local, update ? 0 : -1);
    // The picture goes along with the main program and has no version of its own. Its empty server
    // version makes verifyDownload skip the version comparison, but not the size and digest.
    if (update && name == "KyClient.exe")
        list.emplace_back("login.bmp", programFolder() + "login.bmp", "", "", 0);
}

bool VersionUp::updateFiles(std::vector<TargetFileInfo>& list) {
    log(LOG_MESSAGE, "Excempt file list start.---");
    // Stays false when all entries are -1; then no file list is fetched and the kept one is not
    // rewritten.
    bool any = false;
    for (const TargetFileInfo& entry : list) {
        if (entry.state == -1)
            log(LOG_MESSAGE, "[" + entry.name + "] no update. Ver.[" + entry.localVersion + "]");
        else
            any = true;
    }
    log(LOG_MESSAGE, "--- Excempt file list end.");
    log(LOG_MESSAGE, "File update start.---");
    // A journal left by an update that never ended is put right before a new one starts.
    repairInterruptedUpdate();
    // Nothing is downloaded into place before the signed file list is in hand.
    if (any && !takeManifest()) {
        log(LOG_MESSAGE, "---File update error.");
        return false;
    }
    // replaceFile appends to these lines and writeJournal writes them all, so lines of an earlier
    // run must not remain.
    m_journal.clear();
    for (TargetFileInfo& entry : list) {
        if (entry.state == -1)
            continue;
        if (!updateFile(entry)) {
            // Undoes the files already replaced along with the one that failed. The journal goes
            // only afterwards, so a stop during the restoration can still be repaired at the next
            // start.
            restoreBackups(list);
            endJournal();
            log(LOG_MESSAGE, "---File update error.");
            return false;
        }
    }
    // Reached only when no entry has stopped the update. After an aborted one the folder keeps its
    // earlier list, which belongs to the restored files.
    if (any)
        keepManifest();
    endJournal();
    log(LOG_MESSAGE, "---File update end.");
    return true;
}

// The file list, its signature and the program files are all fetched this way, so the level
// applies to each of them.
void VersionUp::download(const std::string& name, BListResultHandler& handler) {
    std::string params = "FILE1=" + util::urlEncode(name);
    if (!m_level.empty())
        params += "&level=" + util::urlEncode(m_level);
    m_requester->request("getClientFile", params, handler, -1);
}

// Fetches the list and its signature and checks both the signature and the serial. The members are
// set only after both checks have passed; a failure is shown to the user and ends the update
// before a program file is touched.
bool VersionUp::takeManifest() {
    try {
        BListResultHandler list;
        BListResultHandler signature;
        download(kManifestName, list);
        download(kSignatureName, signature);
        auto manifest = std::make_unique<UpdateManifest>();
        std::string error;
        const std::string text = bytesOf(list);
        const std::string signatureBytes = bytesOf(signature);
        if (!manifest->load(text, signatureBytes, m_key, error))
            throw std::runtime_error(error);
        const std::uint64_t last = readSerial(programFolder() + kSerialName);
        // The signature alone would also accept an old list. With 12 as the last serial, 11 is
        // refused; 12 itself passes, so the same list can be used again for another file.
        if (manifest->serial() < last)
            throw std::runtime_error("the file list is older than the one last taken (serial " +
                                     std::to_string(manifest->serial()) + " < " + std::to_string(last) + ")");
        m_manifest = std::move(manifest);
        m_manifestText = text;
        m_signature = signatureBytes;
        return true;
    } catch (const std::exception& e) {
        const std::string text = fillMessage(msg::kDownloadFailed, kManifestName, e.what());
        log(LOG_ERROR, text);
        platform::messageBox(text);
        return false;
    }
}

// Saves the texts exactly as they were received, because startUpdater verifies the signature over
// them again. Needs m_manifest, so takeManifest must have succeeded before. An error is only
// logged, as the program files are already in place.
void VersionUp::keepManifest() {
    try {
        const std::string folder = programFolder();
        platform::saveFile(folder + kManifestName, m_manifestText);
        platform::saveFile(folder + kSignatureName, m_signature);
        platform::saveFile(folder + kSerialName, std::to_string(m_manifest->serial()) + "\n");
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("cannot keep the file list: ") + e.what());
    }
}

// Throws the reason when the download may not be used and returns quietly otherwise. It must run
// before replaceFile, which writes the bytes without looking at them.
void VersionUp::verifyDownload(const TargetFileInfo& entry, const BListResultHandler& handler) const {
    if (!m_manifest)
        throw std::runtime_error("no verified file list");
    // The name becomes part of a path below the program folder, so one such as "../x" has to be
    // refused here.
    if (!UpdateManifest::isSafeName(entry.name))
        throw std::runtime_error("the name leaves the program folder");
    const UpdateManifest::Entry* listed = m_manifest->find(entry.name);
    if (!listed)
        throw std::runtime_error("the file is not in the signed file list");
    // The version was announced by the version list, which is a separate answer from the signed
    // one; the two must agree.
    if (!entry.serverVersion.empty() && listed->version != entry.serverVersion)
        throw std::runtime_error("the version differs from the signed file list");
    const auto* item = handler.getItem(0);
    if (!item)
        throw std::runtime_error("the answer holds no file");
    if (!UpdateManifest::matches(*listed, item->data(), item->getCount()))
        throw std::runtime_error("size or SHA-256 digest differs from the signed file list");
}

// Puts the new file in place in the order write, back up, journal, commit. entry.state moves on
// after each step that restoreBackup would have to undo. File errors are passed on as
// VersionUpException, which updateFile reports as a failed upgrade and not as a failed download.
void VersionUp::replaceFile(TargetFileInfo& entry, const BListResultHandler& handler) {
    FileUtil::createFolder(FileUtil::getFolder(entry.localPath));
    const auto* item = handler.getItem(0);
    std::unique_ptr<platform::SafeFileWriter> writer;
    try {
        writer = std::make_unique<platform::SafeFileWriter>(entry.localPath, kProgramFileMode);
        // The new bytes are written before the old file is touched, so an error such as a full
        // disk shows up while there is nothing to undo.
        writer->write(item->data(), item->getCount());
    } catch (const platform::FileError& e) {
        throw VersionUpException(e.what());
    }
    if (util::fileExists(entry.localPath)) {
        // The stamp is added to the whole name, so "sub/a.dll" gets its backup in "sub" too, and
        // the later rename stays within one folder.
        entry.backupName = entry.name + "." + timeStamp();
        entry.backupPath = programFolder() + UpdateManifest::normalName(entry.backupName);
        // The backup is a second name for the old file (a copy where links are not possible), so
        // the program's own name holds the old file until the new one is renamed over it.
        const std::error_code error = backUp(entry.localPath, entry.backupPath);
        if (error) {
            // With the names empty and the state still 0, neither restoreBackup nor clearBackups
            // acts on a backup that was not made.
            entry.backupName.clear();
            entry.backupPath.clear();
            throw VersionUpException(error.message());
        }
        entry.state = 1;
        log(LOG_MESSAGE, "[" + entry.name + "] backup : [" + entry.backupName + "]");
    }
    try {
        // The journal must be on disk before the commit. Written afterwards, a stop between the
        // two would leave a new file that no line mentions. An empty backup name records that
        // there was no old file.
        m_journal.push_back({entry.name, entry.backupName});
        writeJournal();
        writer->commit();
    } catch (const platform::FileError& e) {
        throw VersionUpException(e.what());
    }
    // A new file without a predecessor goes straight from 0 to 2 and has no backup path;
    // restoreBackup takes that as the sign to delete it.
    entry.state = 2;
}

// Handles one entry and turns exceptions into a message. The result is what fail() decides, so
// true can also mean that "login.bmp" failed and was skipped.
bool VersionUp::updateFile(TargetFileInfo& entry) {
    try {
        BListResultHandler handler;
        download(entry.name, handler);
        verifyDownload(entry, handler);
        replaceFile(entry, handler);
        log(LOG_MESSAGE, "[" + entry.name + "] version up : [" + entry.localVersion + "] -> [" +
                             entry.serverVersion + "]");
        return true;
    } catch (const VersionUpException& e) {
        return fail(entry, msg::kUpgradeFailed, e.what());
    } catch (const std::exception& e) {
        return fail(entry, msg::kDownloadFailed, e.what());
    }
}

bool VersionUp::fail(TargetFileInfo& entry, unsigned messageId, const std::string& error) {
    const std::string text = fillMessage(messageId, entry.name, error);
    log(LOG_ERROR, text);
    if (entry.name == "login.bmp") {
        // Its failure does not stop the update, but the old picture comes back.
        restoreBackup(entry);
        // With state -1 and no backup names, a later restoreBackups or clearBackups passes over
        // the entry. Returning true lets the loop in updateFiles go on.
        entry.state = -1;
        entry.backupName.clear();
        entry.backupPath.clear();
        return true;
    }
    platform::messageBox(text);
    return false;
}

// Undoes one entry according to its state; -1 and 0 mean that nothing was changed. Errors are
// logged and not returned, so that the remaining entries are still handled.
void VersionUp::restoreBackup(TargetFileInfo& entry) {
    if (entry.state != 1 && entry.state != 2)
        return;
    // Only state 2 can come without a backup: the file did not exist before the update, so undoing
    // it means removing it.
    if (entry.backupPath.empty()) {
        removeNewFile(entry.name, entry.localPath, entry.serverVersion);
        return;
    }
    // A rename would not do here: when both names are links to one file, POSIX rename succeeds and
    // leaves both, and the backup would stay behind.
    if (entry.state == 1) {
        // The new file never went in: the program's name still holds the old one.
        FileUtil::removeFile(entry.backupPath.c_str());
        return;
    }
    // The old file goes back over the new one in one rename: the name is never empty.
    if (std::rename(entry.backupPath.c_str(), entry.localPath.c_str()) == 0)
        log(LOG_ERROR, "restore : [" + entry.name + "][" + entry.localVersion + "]");
    else
        log(LOG_ERROR, "[" + entry.name + "] restore error. [" + entry.backupPath + "]->[" + entry.localPath +
                           "](" + util::getLastErrorText() + ")");
}

// Does nothing when the path is empty or the file is already gone, so repeating a repair does no
// harm.
void VersionUp::removeNewFile(const std::string& name, const std::string& path, const std::string& version) {
    if (path.empty() || !util::fileExists(path))
        return;
    if (FileUtil::removeFile(path.c_str()))
        log(LOG_ERROR, "remove : [" + name + "][" + version + "]");
    else if (m_logger)
        m_logger->writeFormat(LOG_ERROR, "[%s] remove error. errno:[%d] path:[%s]", name.c_str(), errno,
                              path.c_str());
}

void VersionUp::restoreBackups(std::vector<TargetFileInfo>& list) {
    log(LOG_MESSAGE, "Restoration from the backup files start. ---");
    for (TargetFileInfo& entry : list)
        restoreBackup(entry);
    log(LOG_MESSAGE, "--- Restoration from the backup files finished.");
}

// A backup that cannot be removed is logged and left in place; the update still counts as done.
void VersionUp::clearBackups(std::vector<TargetFileInfo>& list) {
    log(LOG_MESSAGE, "Clear backup files start. ---");
    for (const TargetFileInfo& entry : list) {
        if (entry.backupPath.empty() || !util::fileExists(entry.backupPath))
            continue;
        if (FileUtil::removeFile(entry.backupPath.c_str()))
            log(LOG_MESSAGE, "Backup file clear. : [" + entry.name + "][" + entry.localVersion + "]");
        else if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "[%s] remove error. errno:[%d] path:[%s]", entry.name.c_str(),
                                  errno, entry.backupPath.c_str());
    }
    log(LOG_MESSAGE, "--- Clear backup files finished.");
}

std::string VersionUp::journalPath() const {
    return programFolder() + kJournalName;
}

// Writes all lines again for each replaced file, in the form name, tab, backup name. A file that
// is new to the folder has nothing after the tab.
void VersionUp::writeJournal() const {
    std::string text;
    for (const JournalLine& line : m_journal)
        text += line.name + "\t" + line.backupName + "\n";
    platform::saveFile(journalPath(), text);
}

// Removing the file is what marks the update as ended, whether it succeeded or was undone. A
// journal still on disk is read as an interrupted update by the next repairInterruptedUpdate.
void VersionUp::endJournal() {
    m_journal.clear();
    if (util::fileExists(journalPath()) && !FileUtil::removeFile(journalPath().c_str()))
        log(LOG_ERROR, "cannot remove " + journalPath() + " (" + util::getLastErrorText() + ")");
}

// Rebuilds an entry from each journal line and lets restoreBackup undo it, just as after a failure
// within one run. True means that a journal was found, not that each file could be put back.
bool VersionUp::repairInterruptedUpdate() {
    std::string text;
    try {
        text = platform::loadFile(journalPath());
    } catch (const platform::FileError&) {
        return false; // no update was under way
    }
    log(LOG_ERROR, "An interrupted update is put back. ---");
    std::vector<std::string> lines;
    util::split(lines, text, "\n");
    for (const std::string& line : lines) {
        // Lines without a tab are skipped; this covers the empty piece after the last line break
        // and a line that was cut off.
        const std::size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        if (tab == std::string::npos || !UpdateManifest::isSafeName(name))
            continue;
        // Starts with state 2 and no backup path, which is right for a file that was new:
        // restoreBackup then deletes it.
        TargetFileInfo entry(name, programFolder() + UpdateManifest::normalName(name), "", "", 2);
        entry.backupName = line.substr(tab + 1);
        if (!entry.backupName.empty()) {
            // Both names come from a file on disk and are used for removing and renaming, so the
            // backup name has to stay below the program folder as well.
            if (!UpdateManifest::isSafeName(entry.backupName))
                continue;
            entry.backupPath = programFolder() + UpdateManifest::normalName(entry.backupName);
            // Without its backup there is nothing to put back. This happens when the entry was
            // already restored before the stop, as each restoration uses up the backup.
            if (!util::fileExists(entry.backupPath))
                continue;
            // Still the same file when the update stopped before the new one went in.
            entry.state = sameFile(entry.localPath, entry.backupPath) ? 1 : 2;
        }
        restoreBackup(entry);
    }
    endJournal();
    log(LOG_ERROR, "--- The interrupted update is put back.");
    return true;
}

// Checks the program against the list that keepManifest saved, since the list may have been taken
// in an earlier run. The signature is verified again because the files have been on disk since
// then. A refusal is logged and gives false.
bool VersionUp::startUpdater(const std::string& updater, const std::string& commandLine) {
    const std::string folder = programFolder();
    UpdateManifest manifest;
    std::string error;
    try {
        if (!manifest.load(platform::loadFile(folder + kManifestName),
                           platform::loadFile(folder + kSignatureName), m_key, error))
            throw std::runtime_error(error);
    } catch (const std::exception& e) {
        log(LOG_ERROR, "[" + updater + "] not started: " + e.what());
        return false;
    }
    const UpdateManifest::Entry* listed = manifest.find(updater);
    // Opened once: the digest, the size and the start all use this descriptor. It is closed on
    // each way out, and O_CLOEXEC keeps it from staying open in a started program.
    OpenFile file{::open((folder + UpdateManifest::normalName(updater)).c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    const auto digest = file.fd >= 0 ? platform::sha256OfOpenFile(file.fd) : std::nullopt;
    // The order matters: listed and the digest are tested before they are used. The digests are
    // compared as text, so toHexText has to give lower-case hex as the list does.
    if (!listed || !digest || ::fstat(file.fd, &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) != listed->size ||
        platform::toHexText(*digest) != listed->sha256) {
        log(LOG_ERROR, "[" + updater + "] not started: it does not match the signed file list");
        return false;
    }
    // The file that was hashed is the file that runs, whatever its name meanwhile points to.
    return platform::Process::startOpenFile(file.fd, commandLine, {}) != nullptr;
}
