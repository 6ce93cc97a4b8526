#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

/// One IPv4 TCP client connection in place of a Winsock socket. The descriptor stays
/// non-blocking for its whole life and every wait is a poll, so descriptors past 1024 work and
/// no call blocks beyond the time-out its caller gives.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// Connects to a dotted IPv4 address (names are refused); timeoutMs above 0 bounds the wait,
    /// 0 or less waits as long as the system does. A refused or failed connect gives false.
    bool connect(const std::string& dottedIPv4, int port, int timeoutMs);
    /// Takes over an already connected descriptor (made non-blocking here).
    bool adopt(int fd);
    /// Shuts down both directions and closes; safe to call twice.
    void close();
    /// A descriptor whose readability ends every wait at once as failed (a StopSignal's);
    /// -1 for none.
    void setStopFd(int fd) { m_stopFd = fd; }
    bool isOpen() const { return m_fd >= 0; }

    /// Result of waiting for one direction.
    enum class Wait { Ready, TimedOut, Failed };
    /// Waits until bytes (or the peer's close) can be read; timeoutMs below 0 waits forever.
    Wait waitReadable(int timeoutMs) const;
    Wait waitWritable(int timeoutMs) const;

    /// Reads what is there, at most count bytes: the count read, 0 when the peer closed,
    /// kWouldBlock when nothing was there, kFailed on an error.
    long readSome(void* buffer, std::size_t count);
    /// Writes all bytes; a stall (no progress) longer than stallMs fails. A peer that closed
    /// gives false, never SIGPIPE.
    bool writeAll(const void* bytes, std::size_t count, int stallMs);
    /// Acknowledges what has arrived now instead of after the delayed-acknowledgement wait, and
    /// leaves the interactive mode that delays the next ones (TCP_QUICKACK, which the kernel
    /// clears again by itself). A peer that holds small writes under Nagle's rule until its
    /// last segment is acknowledged then sends them without that wait.
    void acknowledgeNow();

    static constexpr long kWouldBlock = -2;
    static constexpr long kFailed = -1;

private:
    Wait waitFor(short events, int timeoutMs) const;
    int m_fd = -1;
    int m_stopFd = -1;
};

/// True when text is a dotted IPv4 address of four decimal numbers up to 255; the address
/// (first byte highest) goes to address.
bool parseDottedIPv4(const std::string& text, std::uint32_t& address);

/// The IPv4 addresses of a host name or address text as dotted texts, appended to out; false
/// when the name cannot be resolved.
bool resolveIPv4(const std::string& host, std::vector<std::string>& out);

} // namespace platform::net
