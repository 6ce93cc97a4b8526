// IniFileManager's files: load, save, the safe save save2 and the destructor's save.
//
// Every write goes to a temporary file beside the settings file, is flushed and only then
// renamed over it, so a failed write, close or rename leaves the old file whole. save2 keeps
// its backup copy until the new file is in place.

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileLoad.h"
#include "core/settings/IniFileManager.h"
#include "platform/base/MessageBox.h"
#include "platform/os/FileShareLock.h"
#include "platform/os/Files.h"
#include "platform/os/SafeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Message ids of the save steps.
enum : unsigned {
    kDestructorSaved = 3120,
    kDestructorSkipped = 3121,
    kNoFileName = 3122,
    kOldBackupNotRemoved = 3123,
    kShowOldBackupNotRemoved = 3124,
    kShowNoBackup = 3125,
    kCloseFailed = 3126,
    kShowNotUpdated = 3127,
    kShowRestored = 3130,
    kBackupNotRemoved = 3132,
    kShowBackupNotRemoved = 3133,
    kFirstFileError = 3134, // 3134 + cause - 1 for the causes 1 to 14
    kUnknownFileError = 3148,
};

constexpr int kSaveDiskFullCause = 13;

// The cause numbers of the Windows file exception, from the system's error.
int fileErrorCause(std::error_code error) {
    if (error == std::errc::resource_unavailable_try_again) {
        return 11; // sharing violation
    }
    switch (error.value()) {
    case ENOENT:
        return 2; // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return 3; // bad path
    case EMFILE:
    case ENFILE:
        return 4; // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return 5; // access denied
    case EBADF:
        return 6; // invalid file
    case EBUSY:
        return 7; // remove current folder
    case ESPIPE:
        return 9; // bad seek
    case EIO:
        return 10; // hardware I/O
    case EDEADLK:
        return 12; // lock violation
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kSaveDiskFullCause;
    default:
        return 1; // generic
    }
}

// The message with its "%s" filled in order and "%d" with number; the texts come from the
// message tables, so they are never used as a printf format.
std::string filled(std::string text, const std::vector<std::string>& texts, int number) {
    size_t next = 0;
    for (const auto& t : texts) {
        const size_t at = text.find("%s", next);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, t);
        next = at + t.size();
    }
    const size_t at = text.find("%d", next);
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(number));
    }
    return text;
}

void warn(LogWriter* logger, unsigned message) {
    if (logger != nullptr) {
        logger->write(LOG_WARNING, util::getMessage(message), "");
    }
}

void show(unsigned message) {
    platform::messageBox(util::getMessage(message), "", platform::kMbOk);
}

// The store's text as written in text mode: every LF becomes CR LF.
std::string withCrLf(const std::string& text) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::string out;
    out.reserve(text.size() + lines);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out.append(text, at, end - at);
        if (end < text.size()) {
            out += "\r\n";
        }
        at = end + 1;
    }
    return out;
}

bool isFile(const std::string& path) {
    return platform::entryType(path) == platform::EntryType::File;
}

/// True when our own settings file already holds exactly the text: writing it again would
/// change nothing but cost a backup, a flush to the disk and a rename. A client saves its
/// unchanged user settings at every exit.
bool holdsAlready(const std::string& path, const std::string& text) {
    struct stat st {};
    if (::lstat(platform::nativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid() || static_cast<std::size_t>(st.st_size) != text.size()) {
        return false;
    }
    std::string bytes;
    return !platform::readFileShared(path, bytes) && bytes == text;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

} // namespace

IniFileManager::~IniFileManager() {
    try {
        const bool skipped = m_safeSaveTarget || m_noSaveOnDestroy;
        if (!skipped) {
            save(nullptr, 0, 1000);
        }
        if (LogWriter* logger = IniFile::logger()) {
            logger->write(
                LOG_DEBUG,
                filled(util::getMessage(skipped ? kDestructorSkipped : kDestructorSaved), {m_path}, 0), "");
        }
    } catch (...) {
        // A destructor must not throw; the store's owner saw every failure it asked for.
    }
}

void IniFileManager::logFileError(LogWriter* logger, const char* operation, const char* step,
                                  std::error_code error) {
    if (logger == nullptr) {
        return;
    }
    const int cause = fileErrorCause(error);
    const unsigned message =
        (cause >= 1 && cause <= 14) ? kFirstFileError + static_cast<unsigned>(cause) - 1 : kUnknownFileError;
    logger->write(LOG_WARNING, filled(util::getMessage(message), {operation, step}, cause), "");
}

bool IniFileManager::load(const char* path, int tries) {
    m_path = path != nullptr ? path : "";
    return inifile::loadWithRetries(path, tries, [this](std::istream& in) { parse(in); });
}

void IniFileManager::markSaved() {
    for (const auto& section : m_sections) {
        section->changed = false;
    }
    m_modified = false;
}

bool IniFileManager::writeFile(int retries, int waitMs) {
    const std::string text = withCrLf(toString());
    if (holdsAlready(m_path, text)) {
        markSaved();
        return true;
    }
    for (int failures = 0;;) {
        try {
            platform::SafeFileWriter writer(m_path, platform::kPrivateFileMode,
                                            m_saveWithoutDiskFlush ? platform::SaveFlush::ToFileSystem
                                                                   : platform::SaveFlush::ToDisk);
            writer.write(text);
            writer.commit();
            markSaved();
            return true;
        } catch (const platform::FileError&) {
            if (++failures > retries) {
                return false;
            }
            sleepMs(waitMs);
        }
    }
}

std::optional<bool> IniFileManager::prepareSave(const char* path, LogWriter* logger) {
    if (path != nullptr) {
        m_path = path;
        m_modified = true;
    }
    if (m_path.empty()) {
        warn(logger, kNoFileName);
        return false;
    }
    if (!m_modified) {
        return true;
    }
    if (m_sections.empty()) {
        FileUtil::removeFile(m_path.c_str());
        return true;
    }
    FileUtil::createFolder(FileUtil::getFolder(m_path));
    return std::nullopt;
}

bool IniFileManager::save(const char* path, int retries, int waitMs) {
    if (const auto done = prepareSave(path, nullptr)) {
        return *done;
    }
    return writeFile(retries, waitMs);
}

bool IniFileManager::save2(LogWriter* logger, const char* path, int retries, int waitMs) {
    m_safeSaveTarget = true;
    if (const auto done = prepareSave(path, logger)) {
        return *done;
    }

    const std::string text = withCrLf(toString());
    if (holdsAlready(m_path, text)) {
        markSaved();
        return true;
    }
    // The backup is a copy: the settings file stays in place, whole, while the new one is written.
    const std::string backup = m_path + ".tmp";
    const bool hadFile = isFile(m_path);
    bool backedUp = false;
    if (hadFile) {
        if (platform::entryExists(backup) && !FileUtil::removeFile(backup.c_str())) {
            warn(logger, kOldBackupNotRemoved);
            show(kShowOldBackupNotRemoved);
            return false;
        }
        if (const std::error_code ec = platform::copyToNewFile(m_path, backup)) {
            logFileError(logger, "save2", "Rename:1", ec);
            // A full disk has no room for the copy, but perhaps for the new file; the settings
            // file stays whole without it, as only the last rename replaces it.
            if (fileErrorCause(ec) != kSaveDiskFullCause) {
                show(kShowNoBackup);
                return false;
            }
        } else {
            backedUp = true;
        }
    }

    bool written = false;
    for (int failures = 0; !written;) {
        written = writeAttempt(logger, text, hadFile);
        if (!written && ++failures > retries) {
            break;
        }
        if (!written) {
            sleepMs(waitMs);
        }
    }

    if (written) {
        if (backedUp && !FileUtil::removeFile(backup.c_str())) {
            warn(logger, kBackupNotRemoved);
            show(kShowBackupNotRemoved);
        }
        markSaved();
        return true;
    }
    if (hadFile) {
        // A failed attempt never replaced the settings file (the new one goes in by one rename,
        // its last step), so the copy is only dropped. Renaming it back would turn a linked
        // settings file into a plain copy and move it from under our readers.
        if (backedUp && !FileUtil::removeFile(backup.c_str())) {
            warn(logger, kBackupNotRemoved);
        }
        show(kShowRestored);
    } else {
        show(kShowNotUpdated);
    }
    return false;
}

// One write of the whole file; the file is held exclusively meanwhile, as an exclusive open
// would, so that a reader of ours waits for the new file instead of reading the old one.
bool IniFileManager::writeAttempt(LogWriter* logger, const std::string& text, bool hadFile) {
    platform::ExclusiveFileLock lock;
    if (hadFile) {
        if (const std::error_code ec = lock.acquire(m_path)) {
            logFileError(logger, "save2", "Open", ec);
            return false;
        }
    }
    std::unique_ptr<platform::SafeFileWriter> writer;
    try {
        writer = std::make_unique<platform::SafeFileWriter>(m_path);
    } catch (const platform::FileError& e) {
        logFileError(logger, "save2", "Open", e.error());
        return false;
    }
    try {
        writer->write(text);
    } catch (const platform::FileError& e) {
        logFileError(logger, "save2", "WriteString", e.error());
        return false;
    }
    try {
        writer->commit();
    } catch (const platform::FileError&) {
        warn(logger, kCloseFailed);
        return false;
    }
    return true;
}
