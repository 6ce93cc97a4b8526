/*
 * Turns an event into one syslog message and delivers it as a UDP datagram or as a TLS frame. The
 * send method takes a message number, builds the header, checks that the host resolves, builds the
 * body and then picks the transport. The number is the only state kept on disk, and a lock file
 * guards it between processes. Failures are written to the log, and a message that could not be
 * delivered gives false instead of an exception from the transport.
 */
#include "appbase/SysLogger.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/net/TlsClient.h"
#include "platform/os/FileLock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct NamedNumber {
    const char* name;
    int number;
};

// Some names are aliases with the same number: "err" and "error", "warn" and "warning", "emerg"
// and "panic".
constexpr NamedNumber kSeverities[] = {
    {"alert", 1}, {"crit", 2},  {"debug", 7},  {"emerg", 0}, {"err", 3},  {"error", 3},
    {"info", 6},  {"none", 16}, {"notice", 5}, {"panic", 0}, {"warn", 4}, {"warning", 4},
};

// The numbers are already multiplied by 8, which leaves the low three bits free for a severity
// from 0 to 7.
constexpr NamedNumber kFacilities[] = {
    {"auth", 32},    {"authpriv", 80}, {"cron", 72},    {"daemon", 24},  {"ftp", 88},     {"kern", 0},
    {"lpr", 48},     {"mail", 16},     {"mark", 192},   {"news", 56},    {"ntp", 96},     {"security", 104},
    {"syslog", 40},  {"user", 8},      {"uucp", 64},    {"local0", 128}, {"local1", 136}, {"local2", 144},
    {"local3", 152}, {"local4", 160},  {"local5", 168}, {"local6", 176}, {"local7", 184},
};

// The match is exact and case-sensitive, so "ERR" gets the fallback just as a null name does.
template <std::size_t N> int lookUp(const NamedNumber (&table)[N], const char* name, int fallback) {
    if (name == nullptr) {
        return fallback;
    }
    for (const NamedNumber& entry : table) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.number;
        }
    }
    return fallback;
}

constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kSection = "ATNA";
constexpr const char* kMessageIdKey = "MESSAGE_ID";

/// An RFC 5424 header field: "-" stands for a value that is not known.
std::string field(const std::string& value) {
    return value.empty() ? "-" : value;
}

// A std::string must not be built from a null pointer, so null becomes an empty text.
std::string sysLoggerTextOf(const char* text) {
    return text != nullptr ? text : "";
}

// Owns one descriptor and closes it when it goes out of scope. It cannot be copied, since two
// owners would close the same descriptor twice.
class UdpSocket {
public:
    // A failed socket call leaves -1, which bindAny reports as false; the constructor itself does
    // not throw.
    UdpSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            ::close(m_fd);
        }
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // The port stays zero, so the system picks a free local one.
    bool bindAny() const {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    // Starts each further call at the first byte not yet taken. The check stands at the end, so
    // even an empty text makes one sendto call.
    bool sendAll(const sockaddr_in& to, const std::string& bytes) const {
        std::size_t sent = 0;
        do {
            const ssize_t n = ::sendto(m_fd, bytes.data() + sent, bytes.size() - sent, 0,
                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (n < 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        } while (sent < bytes.size());
        return true;
    }

private:
    int m_fd;
};

} // namespace

// The host name is cut to 255 characters, the most that RFC 5424 allows in that field.
SysLogger::SysLogger(LogWriter* logger, const std::string& appName, const std::string& procId,
                     const std::string& serverHost, int port, bool xmlFormat, bool tcpTransport)
    : m_logger(logger), m_hostName(util::getHostName().substr(0, 255)), m_appName(appName), m_procId(procId),
      m_serverHost(serverHost), m_port(port), m_xmlFormat(xmlFormat), m_tcpTransport(tcpTransport),
      m_clock([] { return std::time(nullptr); }) {}

SysLogger::~SysLogger() = default;

std::unique_ptr<SysLogger> SysLogger::create(const IniFile& settings, LogWriter* logger,
                                             const std::string& appName, const std::string& procId) {
    if (!settings.getBool(kSection, "USE", false)) {
        return nullptr;
    }
    // One key chooses both form and transport, so the values exclude each other: "XML" is XML over
    // UDP, "TCP" is a text line over TLS, and anything else, also in lower case, is a text line
    // over UDP.
    const std::string protocol = settings.getString(kSection, "PROTOCOL", "");
    auto sender = std::make_unique<SysLogger>(
        logger, appName, procId, settings.getString(kSection, "HOST", "127.0.0.1"),
        settings.getInt(kSection, "PORT", 514), protocol == "XML", protocol == "TCP");
    sender->setCaFile(settings.getString(kSection, "CA_FILE", ""));
    return sender;
}

int SysLogger::severityNumber(const char* name) {
    return lookUp(kSeverities, name, 7);
}

int SysLogger::facilityValue(const char* name) {
    return lookUp(kFacilities, name, 128);
}

void SysLogger::log(int level, const std::string& text) const {
    if (m_logger != nullptr) {
        m_logger->write(level, text);
    }
}

// The first number is 1, as a missing key reads as 0. A failed save is logged and the number is
// used anyway; an exception, such as one from the lock, gives 0 and the message still goes out.
int SysLogger::nextMessageId() {
    const std::string path = util::getModuleFolder(nullptr, "atna.ini");
    try {
        // The lock must cover load, raise and save together, or two processes could read the same
        // number. It is declared before the store, so it is released after the store is destroyed.
        const platform::FileLock lock(path + ".lock");
        IniFileManager numbers;
        numbers.load(path.c_str(), 3);
        const int id = numbers.getInt(kSection, kMessageIdKey, 0) + 1;
        numbers.setInt(kSection, kMessageIdKey, id);
        if (!numbers.save(path.c_str(), 0, 1000)) {
            log(LOG_ERROR, "ATNA: could not save the message number to " + path);
        }
        // The save above was explicit, so the store must not write the file again when it is
        // destroyed.
        numbers.setNoSaveOnDestroy();
        return id;
    } catch (const std::exception& e) {
        log(LOG_ERROR, "ATNA: could not lock the message number file " + path + ": " + e.what());
        return 0;
    }
}

std::string SysLogger::makeHeader(const char* facility, const char* severity, int messageId) const {
    const std::time_t now = m_clock();
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // The low three bits of the facility are free, so the OR works as an addition: "local0" with
    // "info" is 128 | 6 = 134, and the message starts with "<134>1 ".
    const int priority = facilityValue(facility) | severityNumber(severity);
    return "<" + std::to_string(priority) + ">1 " + stamp + " " + field(m_hostName) + " " + field(m_appName) +
           " " + field(m_procId) + " " + std::to_string(messageId);
}

// The line form joins tag and text with a colon: "login" and "ok" give "login: ok". In the XML
// form the site ID and host name stand inside attributes and are therefore escaped.
std::string SysLogger::makeBody(const char* tag, const char* text) const {
    if (!m_xmlFormat) {
        return sysLoggerTextOf(tag) + ": " + sysLoggerTextOf(text);
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<AuditMessage xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
           "  <AuditSourceIdentification AuditEnterpriseSiteID=\"" +
           util::xmlEscape(m_siteId) + "\" AuditSourceID=\"" + util::xmlEscape(m_hostName) +
           "\">\n"
           "    <AuditSourceType code=\"2\" />\n"
           "  </AuditSourceIdentification>\n"
           "</AuditMessage>";
}

bool SysLogger::resolve(sockaddr_in& address) const {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    // A numeric address is taken as it is; only other texts go on to the slower name lookup.
    if (::inet_pton(AF_INET, m_serverHost.c_str(), &address.sin_addr) == 1) {
        return true;
    }
    addrinfo hints{};
    // Limits the answers to IPv4, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (m_serverHost.empty() || ::getaddrinfo(m_serverHost.c_str(), nullptr, &hints, &found) != 0) {
        return false;
    }
    // Takes the first address found, and copies it before the list is freed.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// The number is taken before the host is resolved, so an unknown host leaves a gap in the
// numbering. The resolved address is used by UDP only; for TLS the step is an early check, and
// sendFrame passes the host name itself.
bool SysLogger::send(const char* facility, const char* severity, const char* tag, const char* text) {
    const std::string header = makeHeader(facility, severity, nextMessageId());
    sockaddr_in address{};
    if (!resolve(address)) {
        log(LOG_ERROR, "ATNA: hostname is invalid: " + m_serverHost);
        return false;
    }
    const std::string body = makeBody(tag, text);
    if (m_tcpTransport) {
        return sendFrame(header + " - " + (m_xmlFormat ? kUtf8Bom : "") + body);
    }
    return sendDatagram(address, header, body, m_xmlFormat ? 1 : 0);
}

bool SysLogger::sendDatagram(const sockaddr_in& address, const std::string& header, const std::string& body,
                             int bodyForm) {
    UdpSocket socket;
    if (!socket.bindAny()) {
        log(LOG_ERROR, "ATNA: could not bind socket");
        return false;
    }
    // The lone "-" is the empty structured data between header and body. sendFrame gets its
    // message with the same separator already in place.
    const std::string datagram = header + " - " + (bodyForm == 1 ? kUtf8Bom : "") + body;
    if (!socket.sendAll(address, datagram)) {
        log(LOG_ERROR, "ATNA: could not send message");
        return false;
    }
    // The body carries patient ID and name: only the header goes to the log.
    log(LOG_DEBUG, "ATNA: " + header);
    return true;
}

// The number in front counts the bytes of the message, byte-order mark included, but not itself or
// the blank after it: a message of 120 bytes goes out as "120 " and then the message.
bool SysLogger::sendFrame(const std::string& message) {
    try {
        platform::net::TlsOptions options;
        options.caFile = m_caFile;
        platform::net::sendOverTls(m_serverHost, m_port, std::to_string(message.size()) + " " + message,
                                   options);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("ATNA: could not send message over TLS: ") + e.what());
        return false;
    }
    // Cuts at the first " - " so that the body stays out of the log. An unknown host name is also
    // written as "-", and then the logged header ends there already.
    log(LOG_DEBUG, "ATNA: " + message.substr(0, message.find(" - ")));
    return true;
}
