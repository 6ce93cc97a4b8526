/*
 * Runs FTP requests over one libcurl handle that is kept between calls, so that they can share a
 * logged-in session. A request is built in a fixed order: prepare resets the handle and sets the
 * common options, the operation adds its own, and perform runs it and records the outcome in
 * lastError. The current folder is kept here as a path, and each request's URL is built from it.
 * Nothing here locks, so calls on one connection must not overlap; only the atomic cancel flag is
 * made to be changed meanwhile.
 */
#include "platform/net/FtpConnection.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "platform/net/internal/CurlLibrary.h"
#include "platform/net/internal/FtpReplies.h"
#include "platform/os/Files.h"

namespace platform {
namespace {

using net::collectFtpListing;
using net::collectFtpReply;
using net::FtpListing;
using net::libcurl;

constexpr long kConnectTimeoutMs = 30000;
constexpr long kAcceptTimeoutMs = 30000; // active mode: the server's data connection
constexpr long kStallSeconds = 60;       // a transfer slower than 1 byte/s this long fails

bool hasControlCharacter(const std::string& name) {
    // NUL needs its own search, because the list given to find_first_of ends at its first NUL.
    return name.find_first_of("\r\n", 0) != std::string::npos || name.find('\0') != std::string::npos;
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { libcurl().slist_free_all(list); }
    // libcurl copies the line but not the list, so the list must live until the request has ended.
    void add(const std::string& line) { list = libcurl().slist_append(list, line.c_str()); }
};

/// libcurl's progress report: a non-zero answer ends the transfer.
int checkCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

struct FtpConnection::Impl {
    CURL* curl = nullptr;
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    bool passive = false;
    Tls tls = Tls::Off;
    const std::atomic<bool>* cancel = nullptr;
    bool connected = false;
    std::string folder;
    std::string lastError;
    std::string lastReply;
    // libcurl writes here during a request; the buffer lies in Impl, so its address holds as long
    // as the handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Impl() {
        if (curl != nullptr)
            libcurl().easy_cleanup(curl);
    }

    std::string escape(const std::string& part) const {
        // A "/" would be escaped as well, so url passes one folder part at a time: "a b#1" becomes
        // "a%20b%231".
        char* escaped = libcurl().easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
        std::string out = escaped != nullptr ? escaped : "";
        libcurl().free(escaped);
        return out;
    }

    // URL of a folder (ending with "/"), with a name appended when given. Each folder part
    // becomes its own CWD; an absolute folder starts from the server's root.
    std::string url(const std::string& folderPath, const std::string& name = {}) const {
        std::string out = "ftp://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                          std::to_string(port) + "/";
        if (!folderPath.empty() && folderPath[0] == '/') {
            out += "%2F";
        }
        size_t start = 0;
        while (start <= folderPath.size()) {
            size_t end = folderPath.find('/', start);
            if (end == std::string::npos)
                end = folderPath.size();
            const std::string part = folderPath.substr(start, end - start);
            if (!part.empty() && part != ".") {
                out += (out.back() == '/' ? "" : "/") + escape(part);
            }
            start = end + 1;
        }
        if (out.back() != '/')
            out += '/';
        return out + escape(name);
    }

    // Fresh options for one request on the kept session (reset keeps the live connection).
    void prepare(const std::string& target) {
        // Options such as NOBODY, UPLOAD or POSTQUOTE would otherwise carry over into the next
        // request. For the same reason callers set their own options after prepare, never before.
        libcurl().easy_reset(curl);
        errorBuffer[0] = '\0';
        lastReply.clear();
        libcurl().easy_setopt(curl, CURLOPT_URL, target.c_str());
        libcurl().easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        libcurl().easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        libcurl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        libcurl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectFtpReply);
        libcurl().easy_setopt(curl, CURLOPT_HEADERDATA, &lastReply);
        libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        libcurl().easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
        libcurl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        libcurl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        if (!passive) {
            // "-" lets libcurl choose this machine's usual address for the server to connect back
            // to.
            libcurl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
        }
        if (tls != Tls::Off) {
            libcurl().easy_setopt(curl, CURLOPT_USE_SSL,
                                  tls == Tls::Require ? CURLUSESSL_ALL : CURLUSESSL_TRY);
        }
        if (cancel != nullptr) {
            libcurl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
            libcurl().easy_setopt(curl, CURLOPT_XFERINFODATA, cancel);
            // libcurl calls the progress function only while NOPROGRESS is 0.
            libcurl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
    }

    // Runs the prepared request. A failure leaves connected as it was, so that flag tells of a
    // login that succeeded, not of a link that is still alive.
    bool perform() {
        if (cancel != nullptr && cancel->load()) {
            lastError = "cancelled";
            return false;
        }
        const CURLcode rc = libcurl().easy_perform(curl);
        if (rc == CURLE_OK) {
            lastError.clear();
            return true;
        }
        // The buffer's text is more exact than the general one for the code, but may be empty. The
        // server's reply is added only if the text does not already hold it.
        lastError = errorBuffer[0] != '\0' ? errorBuffer : libcurl().easy_strerror(rc);
        if (!lastReply.empty() && lastError.find(lastReply) == std::string::npos) {
            lastError += " (" + lastReply + ")";
        }
        return false;
    }

    // Runs server commands in the current folder without a transfer.
    bool command(const std::vector<std::string>& lines) {
        if (!ready())
            return false;
        // All lines are checked before the first is sent, so a pair such as RNFR and RNTO is not
        // begun and then broken off.
        for (const auto& line : lines) {
            if (hasControlCharacter(line)) {
                lastError = "name with a line break refused";
                return false;
            }
        }
        SList commands;
        for (const auto& line : lines)
            commands.add(line);
        prepare(url(folder));
        libcurl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // POSTQUOTE runs after libcurl has changed into the URL's folder, which the bare names in
        // the commands rely on; QUOTE would run before that.
        libcurl().easy_setopt(curl, CURLOPT_POSTQUOTE, commands.list);
        return perform();
    }

    bool ready() {
        if (!connected)
            lastError = "not connected";
        return connected;
    }

    bool checkName(const std::string& name) {
        // A "/" would reach outside the current folder, and an empty name would turn an upload's
        // URL into that of a folder.
        if (name.empty() || hasControlCharacter(name) || name.find('/') != std::string::npos) {
            lastError = "unusable FTP file name";
            return false;
        }
        return true;
    }
};

FtpConnection::FtpConnection() : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can delete Impl only where the type is complete.
FtpConnection::~FtpConnection() = default;

bool FtpConnection::connect(const std::string& host, int port, const std::string& user,
                            const std::string& password, bool passive) {
    // Ends an earlier session and forgets its folder; the TLS mode and cancel flag stay set.
    close();
    Impl& d = *m_impl;
    // Must come before easy_init, which cannot be called if libcurl did not load.
    if (!net::curlLoadError().empty()) {
        d.lastError = net::curlLoadError();
        return false;
    }
    d.curl = libcurl().easy_init();
    if (d.curl == nullptr) {
        d.lastError = "cannot start an FTP session";
        return false;
    }
    d.host = host;
    d.port = port > 0 ? port : 21;
    d.user = user;
    d.password = password;
    d.passive = passive;
    d.folder.clear();
    // Logging in and reading the login folder is the whole request: no listing, no transfer.
    d.prepare(d.url(""));
    libcurl().easy_setopt(d.curl, CURLOPT_NOBODY, 1L);
    d.connected = d.perform();
    return d.connected;
}

void FtpConnection::setTls(Tls mode) {
    m_impl->tls = mode;
}

void FtpConnection::setCancelFlag(const std::atomic<bool>* flag) {
    // libcurl is given this pointer, so the flag must outlive the requests or be replaced by null
    // first.
    m_impl->cancel = flag;
}

bool FtpConnection::isConnected() const {
    return m_impl->connected;
}

void FtpConnection::close() {
    Impl& d = *m_impl;
    if (d.curl != nullptr) {
        libcurl().easy_cleanup(d.curl);
        d.curl = nullptr;
    }
    d.connected = false;
    d.folder.clear();
}

bool FtpConnection::setCurrentDirectory(const std::string& folder) {
    Impl& d = *m_impl;
    if (!d.ready())
        return false;
    if (hasControlCharacter(folder)) {
        d.lastError = "folder name with a line break refused";
        return false;
    }
    // From "pub", "new" leads to "pub/new", while "/new" replaces the path and "" returns to the
    // login folder.
    const std::string next =
        (folder.empty() || folder[0] == '/' || d.folder.empty()) ? folder : d.folder + "/" + folder;
    d.prepare(d.url(next));
    libcurl().easy_setopt(d.curl, CURLOPT_NOBODY, 1L);
    if (!d.perform()) {
        return false;
    }
    d.folder = next;
    return true;
}

const std::string& FtpConnection::currentDirectory() const {
    return m_impl->folder;
}

std::optional<std::vector<std::string>> FtpConnection::listNames(std::size_t maxBytes) {
    Impl& d = *m_impl;
    if (!d.ready())
        return std::nullopt;
    FtpListing listing;
    listing.maxBytes = maxBytes;
    d.prepare(d.url(d.folder));
    // Asks for bare names (NLST) instead of a detailed listing.
    libcurl().easy_setopt(d.curl, CURLOPT_DIRLISTONLY, 1L);
    libcurl().easy_setopt(d.curl, CURLOPT_WRITEFUNCTION, collectFtpListing);
    libcurl().easy_setopt(d.curl, CURLOPT_WRITEDATA, &listing);
    if (!d.perform()) {
        if (listing.tooLong) {
            // Replaces the reason perform took from libcurl, which does not name the limit.
            d.lastError = "the server's name listing is longer than " + std::to_string(maxBytes) + " bytes";
        }
        return std::nullopt;
    }
    return net::ftpListingNames(listing.body);
}

// Compares names byte for byte, so case counts. Callers must tell an empty result from one holding
// false: the first means the listing failed.
std::optional<bool> FtpConnection::fileExists(const std::string& name) {
    const auto names = listNames();
    if (!names)
        return std::nullopt;
    for (const auto& listed : *names) {
        if (listed == name)
            return true;
    }
    return false;
}

bool FtpConnection::putFile(const std::string& localFile, const std::string& remoteName) {
    Impl& d = *m_impl;
    if (!d.ready() || !d.checkName(remoteName))
        return false;
    std::FILE* in = std::fopen(nativePath(localFile).c_str(), "rb");
    if (in == nullptr) {
        d.lastError = "cannot open the local file " + localFile;
        return false;
    }
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    // libcurl's default reader takes the file from its current position, so it must be back at the
    // start.
    std::fseek(in, 0, SEEK_SET);
    d.prepare(d.url(d.folder, remoteName));
    libcurl().easy_setopt(d.curl, CURLOPT_UPLOAD, 1L);
    libcurl().easy_setopt(d.curl, CURLOPT_READDATA, in);
    libcurl().easy_setopt(d.curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    const bool ok = d.perform();
    // The file has to stay open until perform returns, and is closed whether or not the upload
    // succeeded.
    std::fclose(in);
    return ok;
}

bool FtpConnection::removeFile(const std::string& name) {
    return m_impl->checkName(name) && m_impl->command({"DELE " + name});
}

bool FtpConnection::renameFile(const std::string& from, const std::string& to) {
    return m_impl->checkName(from) && m_impl->checkName(to) &&
           m_impl->command({"RNFR " + from, "RNTO " + to});
}

// The text is emptied by the next request that succeeds and the reference follows each change, so
// copy it to keep it.
const std::string& FtpConnection::lastError() const {
    return m_impl->lastError;
}

} // namespace platform
