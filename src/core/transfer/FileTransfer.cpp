#include "core/transfer/FileTransfer.h"

#include <array>
#include <boost/format.hpp>
#include <initializer_list>
#include <mutex>

#include "core/files/FileUtil.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"
#include "platform/net/FtpConnection.h"
#include "platform/os/Files.h"

namespace {

constexpr unsigned kFirstText = msg::kFailedDeleteFileFTP;
constexpr unsigned kFtpDeleteFailed = msg::kFailedDeleteFileFTP;
constexpr unsigned kFtpTargetExists = msg::kCannotMovedSinceFile;
constexpr unsigned kFtpUploadFailed = msg::kFailedUploadFileFTP;
constexpr unsigned kFtpRenameFailed = msg::kFailedRenameFTPServer;
constexpr unsigned kLocalDeleteFailed = msg::kFailedDeleteLocalFile;
constexpr unsigned kDestinationExists = msg::kCannotMovedSinceFile531;
constexpr unsigned kWorkMoveFailed = msg::kFailedMoveWorkFile;
constexpr unsigned kWorkRenameFailed = msg::kFailedRenameFromWork;
constexpr unsigned kWorkDeleteFailed = msg::kFailedDeleteWorkFile;

std::mutex g_textLock;
std::array<std::string, 9> g_texts;

void loadTextsLocked() {
    for (unsigned i = 0; i < g_texts.size(); ++i) {
        g_texts[i] = util::getMessage(kFirstText + i);
    }
}

// The texts load on first use, and again while they are empty (no message table had been
// chosen when they were last read).
std::string textOf(unsigned id) {
    std::lock_guard guard(g_textLock);
    if (g_texts[id - kFirstText].empty()) {
        loadTextsLocked();
    }
    return g_texts[id - kFirstText];
}

// Fills the "%s" directives in order. A text whose directives do not fit the values (a
// translation gone wrong) still reaches the user, with the values after it.
std::string formatText(unsigned id, std::initializer_list<std::string> values) {
    const std::string text = textOf(id);
    try {
        boost::format format(text);
        format.exceptions(boost::io::all_error_bits ^
                          (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        for (const auto& value : values) {
            format % value;
        }
        return format.str();
    } catch (const boost::io::format_error&) {
        std::string out = text;
        for (const auto& value : values) {
            out += "\n" + value;
        }
        return out;
    }
}

[[noreturn]] void fail(unsigned id, std::initializer_list<std::string> values = {}) {
    throw FileUtil::FileException(formatText(id, values));
}

std::string fileNameOf(const std::string& path) {
    return path.substr(platform::nativePath(path).find_last_of('/') + 1);
}

std::string withoutExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The last step of a move failed with the file sitting as the work file: it goes back to the
// source name when it can; otherwise it stays where it is, because it is the only copy.
void restoreSource(const std::string& work, const std::string& source, bool renamedAway) {
    if (renamedAway) {
        platform::renameEntry(work, source, false);
    } else {
        platform::removeFile(work);
    }
}

} // namespace

namespace FileUtil {

void loadMessages() {
    std::lock_guard guard(g_textLock);
    loadTextsLocked();
}

namespace {
// The language switch has the transfer texts read again in the new language.
const bool g_joinedLanguageSwitch =
    util::registerTextRefresher(util::TextRefresher::FileOperationTexts, &loadMessages);
} // namespace

bool moveOrCopyFile(const std::string& source, const std::string& destination, const std::string& workName,
                    bool move) {
    if (platform::entryExists(destination)) {
        fail(kDestinationExists);
    }
    const std::string work = getFolder(destination) + workName;
    if (platform::entryExists(work)) {
        platform::clearReadOnly(work);
        if (std::error_code ec = platform::removeFile(work)) {
            fail(kWorkDeleteFailed, {work, ec.message()});
        }
    }
    // A move within one file system renames; across file systems it copies and deletes the
    // source only once the destination is in place.
    const bool rename = move && platform::sameFileSystem(source, work);
    std::error_code ec =
        rename ? platform::renameEntry(source, work, false) : platform::copyToNewFile(source, work);
    if (ec) {
        fail(kWorkMoveFailed, {source, work, ec.message()});
    }
    if ((ec = platform::renameEntry(work, destination, false))) {
        const std::string text = formatText(kWorkRenameFailed, {work, destination, ec.message()});
        restoreSource(work, source, rename);
        throw FileException(text);
    }
    if (move && !rename && (ec = platform::removeFile(source))) {
        platform::removeFile(destination); // the source stays: the move did not happen
        fail(kWorkMoveFailed, {source, work, ec.message()});
    }
    return true;
}

void copyViaTemp(const std::string& source, const std::string& target, const std::string& tempExtension,
                 bool move) {
    const std::string name = target.substr(getFolder(target).size());
    const std::string::size_type dot = name.rfind('.');
    moveOrCopyFile(source, target, (dot == std::string::npos ? name : name.substr(0, dot)) + tempExtension,
                   move);
}

void ftpDeleteIfExists(const std::string& name, platform::FtpConnection& connection) {
    const std::optional<bool> exists = connection.fileExists(name);
    if (!exists || (*exists && !connection.removeFile(name))) {
        fail(kFtpDeleteFailed, {name, connection.lastError()});
    }
}

void moveToFtp(const std::string& localFile, platform::FtpConnection& connection, bool failIfExists,
               const std::string& suffix) {
    const std::string name = fileNameOf(localFile);
    const std::string work = withoutExtension(name) + suffix;
    if (failIfExists) {
        const std::optional<bool> exists = connection.fileExists(name);
        if (!exists) {
            fail(kFtpUploadFailed, {localFile, work, connection.lastError()});
        }
        if (*exists) {
            fail(kFtpTargetExists, {name});
        }
    }
    ftpDeleteIfExists(work, connection);
    if (!connection.putFile(localFile, work)) {
        fail(kFtpUploadFailed, {localFile, work, connection.lastError()});
    }
    if (!failIfExists) {
        ftpDeleteIfExists(name, connection);
    }
    if (!connection.renameFile(work, name)) {
        fail(kFtpRenameFailed, {work, name, connection.lastError()});
    }
    if (std::error_code ec = platform::removeFile(localFile)) {
        fail(kLocalDeleteFailed, {localFile, ec.message()});
    }
}

} // namespace FileUtil
