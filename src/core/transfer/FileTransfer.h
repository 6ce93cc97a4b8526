#pragma once

// Transfers of files: placing a file through a work file, and uploading to an FTP server. Every
// failure throws FileUtil::FileException with the complete user text, in the current language.

#include <string>

#include "core/system/TAppException.h"

namespace platform {
class FtpConnection;
}

namespace FileUtil {

/// A failed file transfer; the message is the complete text for the user.
class FileException : public TAppException {
public:
    explicit FileException(std::string text) : TAppException(std::move(text)) {}
};

/// Places source at destination through a work file (workName in the destination's folder);
/// moves or copies. A destination that exists is never overwritten, and a failure never loses
/// the source: a move whose last step fails puts the file back (or leaves it as the work file,
/// which the message names).
bool moveOrCopyFile(const std::string& source, const std::string& destination, const std::string& workName,
                    bool move);
/// moveOrCopyFile through a work file of the target's name with the temporary extension (".tmp").
void copyViaTemp(const std::string& source, const std::string& target, const std::string& tempExtension,
                 bool move);
/// Uploads the local file into the connection's current folder under its own name, through a
/// work name (its name without extension plus suffix), then deletes the local file.
void moveToFtp(const std::string& localFile, platform::FtpConnection& connection, bool failIfExists,
               const std::string& suffix);
/// Deletes a file of the connection's current folder when the listing shows it.
void ftpDeleteIfExists(const std::string& name, platform::FtpConnection& connection);

/// Reloads the texts of the transfer failures in the current language.
void loadMessages();

} // namespace FileUtil
