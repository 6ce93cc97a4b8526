/*
 * Moves one local file to a folder on an FTP server: it parses the host, connects, changes
 * directory and transfers. Failures leave as exceptions; a failed connection and unexpected errors
 * go through failMoving, which also logs them.
 */
#include "transfer/FtpMoveFile.h"

#include <exception>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/transfer/FileTransfer.h"
#include "platform/net/Url.h"
#include "transfer/DataReadException.h"
#include "transfer/MessageText.h"

namespace {

constexpr const char* kTempExtension = ".tmp";

void logMessage(LogWriter* logger, const std::string& text) {
    if (logger)
        logger->write(LOG_MESSAGE, text);
}

/// The host text as a URL: itself when it is one, else as "ftp://" followed by it.
platform::net::ParsedUrl parseHost(const std::string& host) {
    platform::net::ParsedUrl url;
    // The text is tried as given first, so a URL with another scheme parses here and is turned
    // away by the scheme check instead of being prefixed.
    if (!platform::net::parseUrl(host, url) && !platform::net::parseUrl("ftp://" + host, url))
        throw DataReadException(util::getMessage(msg::kBadHostName));
    if (url.scheme != platform::net::kSchemeFtp)
        throw DataReadException(util::getMessage(msg::kNotFtp));
    return url;
}

[[noreturn]] void failMoving(LogWriter* logger, const std::string& reason) {
    const std::string text = transfer::messageWith(msg::kMoveFailed, {reason});
    logMessage(logger, text);
    throw DataReadException(text);
}

} // namespace

void ftpMoveFile(std::string localFile, std::string host, std::string user, std::string password,
                 std::string folder, LogWriter* logger, bool failIfExists, const FtpMoveOptions& options) {
    logMessage(logger, transfer::messageWith(msg::kStartMoving, {localFile}));
    try {
        const platform::net::ParsedUrl url = parseHost(host);
        platform::FtpConnection connection;
        // The TLS choice and the cancel flag are set before connect, so that they are in place
        // while connecting.
        connection.setTls(options.tls);
        connection.setCancelFlag(options.cancel);
        if (!connection.connect(url.host, url.port, user, password, false))
            failMoving(logger, connection.lastError());
        // An empty folder leaves the connection in the directory the server chose at login.
        if (!folder.empty() && !connection.setCurrentDirectory(folder))
            throw DataReadException(transfer::messageWith(msg::kFolderFailed, {folder}) +
                                    connection.lastError());
        FileUtil::moveToFtp(localFile, connection, failIfExists, kTempExtension);
        logMessage(logger, transfer::messageWith(msg::kFinishMoving, {localFile}));
        connection.close();
    } catch (const DataReadException&) {
        // Passed on as it is, so that a text from failMoving is not wrapped or logged a second
        // time.
        throw;
    } catch (const FileUtil::FileException&) {
        throw;
    } catch (const std::exception& e) {
        failMoving(logger, e.what());
    }
}
