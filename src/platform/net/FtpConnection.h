#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// One logged-in FTP session with a current folder, in place of WinINet's FTP connection.
/// Every operation answers false (or nothing) on failure and leaves the reason in lastError().
/// Names are sent as UTF-8; a name holding a line break or NUL is refused before anything is
/// sent, because it could smuggle a further command to the server.
class FtpConnection {
public:
    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    /// Whether the session asks the server for TLS (AUTH TLS, then protected data): never, when
    /// the server offers it, or always (the login fails without it). The server's certificate
    /// is verified against the system's store. Set before connect.
    enum class Tls { Off, Try, Require };
    void setTls(Tls mode);
    /// Once the flag turns true, a transfer under way ends at its next progress report and
    /// every later request fails at once; null for none. Not owned.
    void setCancelFlag(const std::atomic<bool>* flag);

    /// Logs in to host:port. Active mode (the server connects back) unless passive is set.
    bool connect(const std::string& host, int port, const std::string& user, const std::string& password,
                 bool passive = false);
    bool isConnected() const;
    /// Ends the session.
    void close();

    /// Changes the current folder: relative to the current one, or absolute with a leading
    /// "/". The server must accept the change; otherwise the current folder stays.
    bool setCurrentDirectory(const std::string& folder);
    /// The current folder as set so far ("" for the login folder).
    const std::string& currentDirectory() const;

    /// Bytes of a name listing at most: some 500,000 names of usual length.
    static constexpr std::size_t kMaxListingBytes = 16u << 20;

    /// Names listed in the current folder, fetched anew each time; nothing when the listing
    /// fails or is longer than maxBytes.
    std::optional<std::vector<std::string>> listNames(std::size_t maxBytes = kMaxListingBytes);
    /// Whether the current folder lists an entry of that name; nothing when the listing fails.
    std::optional<bool> fileExists(const std::string& name);
    /// Uploads a local file in binary mode under remoteName in the current folder (an existing
    /// file of that name is replaced).
    bool putFile(const std::string& localFile, const std::string& remoteName);
    /// Deletes a file of the current folder.
    bool removeFile(const std::string& name);
    /// Renames an entry of the current folder.
    bool renameFile(const std::string& from, const std::string& to);

    /// Why the last operation failed: the library's reason and the server's last reply.
    const std::string& lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
