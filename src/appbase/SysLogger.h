#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <netinet/in.h>

class IniFile;
class LogWriter;

/// Sends audit messages to an audit record repository: one RFC 5424 syslog message per event,
/// over UDP (one datagram, one socket each) or, for "TCP", over TLS with octet-counted frames
/// (RFC 5425). The body is a line of text or an XML AuditMessage. Every message carries a
/// running number kept in "atna.ini" in the program folder, taken under a lock so that two
/// senders never share one.
///
/// UDP carries the body, patient ID and name included, in clear: "TCP" or a relay on the
/// loopback protects it.
class SysLogger {
public:
    SysLogger(LogWriter* logger, const std::string& appName, const std::string& procId,
              const std::string& serverHost, int port, bool xmlFormat, bool tcpTransport);
    virtual ~SysLogger();
    SysLogger(const SysLogger&) = delete;
    SysLogger& operator=(const SysLogger&) = delete;

    /// The sender the settings ask for in [ATNA]: null unless "USE" is true. PROTOCOL "XML"
    /// selects the XML body, "TCP" the TLS transport whose trusted certificates are "CA_FILE"
    /// (empty: the system's store).
    static std::unique_ptr<SysLogger> create(const IniFile& settings, LogWriter* logger,
                                             const std::string& appName, const std::string& procId);

    /// Sends one message; true when it went out. The message number is used up either way.
    bool send(const char* facility, const char* severity, const char* tag, const char* text);
    /// One UDP datagram: header, the empty structured data, and the body (bodyForm 1: XML with
    /// the UTF-8 byte-order mark).
    bool sendDatagram(const sockaddr_in& address, const std::string& header, const std::string& body,
                      int bodyForm);

    /// RFC 5424 severity of a name; 7 for an unknown or missing one.
    static int severityNumber(const char* name);
    /// RFC 5424 facility times 8; 128 (local0) for an unknown or missing one.
    static int facilityValue(const char* name);

    /// The PEM file of the authority that signs the repository's certificate (TCP); empty: the
    /// system's store.
    void setCaFile(const std::string& caFile) { m_caFile = caFile; }
    const std::string& caFile() const { return m_caFile; }
    /// Seams for tests: the clock of the timestamp and the host name of the header.
    void setClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    void setHostName(const std::string& hostName) { m_hostName = hostName; }

private:
    /// Reads, raises and saves the number in "atna.ini" under its lock file.
    int nextMessageId();
    std::string makeHeader(const char* facility, const char* severity, int messageId) const;
    std::string makeBody(const char* tag, const char* text) const;
    bool resolve(sockaddr_in& address) const;
    /// One octet-counted frame over TLS.
    bool sendFrame(const std::string& message);
    void log(int level, const std::string& text) const;

    LogWriter* m_logger;
    std::string m_hostName;
    std::string m_siteId;
    std::string m_appName;
    std::string m_procId;
    std::string m_serverHost;
    int m_port;
    bool m_xmlFormat;
    bool m_tcpTransport;
    std::string m_caFile;
    std::function<std::time_t()> m_clock;
};
