#pragma once

#include <atomic>
#include <string>

#include "platform/net/FtpConnection.h"

class LogWriter;

/// What a move to an FTP host may do beyond the plain protocol.
struct FtpMoveOptions {
    /// TLS for the session (the password and data travel in clear without it).
    platform::FtpConnection::Tls tls = platform::FtpConnection::Tls::Off;
    /// Ends a transfer under way once set (Abort); null for none.
    const std::atomic<bool>* cancel = nullptr;
};

/// Moves one local file to an FTP host in active mode: connects, changes to the folder (none
/// when empty), uploads under the name with ".tmp" in place of its extension, renames it to its
/// own name (replacing a file of that name unless failIfExists) and deletes the local file.
/// host is a name with an optional ":port", or an "ftp://" URL. Every failure throws
/// DataReadException (host text, folder, connection) or FileUtil::FileException (the upload);
/// the password goes to the connection only and is never logged.
void ftpMoveFile(std::string localFile, std::string host, std::string user, std::string password,
                 std::string folder, LogWriter* logger, bool failIfExists,
                 const FtpMoveOptions& options = {});
