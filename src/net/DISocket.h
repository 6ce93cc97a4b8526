#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/StopSignal.h"
#include "platform/net/TcpSocket.h"

/// The TCP client of one DICOM association, with time-outs on connect, receive and send.
/// (Windows needed a process-wide Winsock start-up object beside it; Linux sockets need none.)
class DISocket {
public:
    DISocket() = default;
    virtual ~DISocket();
    DISocket(const DISocket&) = delete;
    DISocket& operator=(const DISocket&) = delete;

    /// Connects to a dotted IPv4 host (names are not resolved). timeoutMs above 0 bounds the
    /// connect; 0 or less waits as the system does. The socket stays non-blocking whatever
    /// nonBlocking says: every wait below polls with its own time-out, which is what the flag
    /// chose between on Windows.
    bool connect(const std::string& host, int port, int timeoutMs, bool nonBlocking);
    /// Reads exactly count bytes; false on a time-out (the silence between two arrivals of
    /// bytes reaching timeoutMs), the peer's close or an error. The buffer is zeroed first.
    bool receive(void* buffer, std::size_t count, int timeoutMs);
    /// A moment past which every receive fails as a time-out does, however the bytes trickle in
    /// (each arrival starts the silence time-out again, never this).
    void setDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }
    /// Writes all bytes; a stall of more than 60 seconds, a closed peer or an error fails.
    bool send(const void* bytes, std::size_t count);

    bool isConnected() const { return m_connected; }
    /// Every wait (connect, receive, send) ends as failed once the signal is raised; set it
    /// before connecting. Not owned.
    void setStopSignal(const platform::net::StopSignal* stop) { m_socket.setStopFd(stop ? stop->fd() : -1); }
    /// Uses an already connected descriptor (one end of a socketpair in tests and fuzzing).
    bool attach(int fd);

    /// The bound on one stall of a send.
    static constexpr int kSendStallMs = 60000;

private:
    /// The wait of one poll: the silence time-out (0: none), cut short by the deadline.
    int waitBefore(int waitMs) const;

    platform::net::TcpSocket m_socket;
    bool m_connected = false;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

/// Appends the dotted IPv4 addresses of a host name to addresses; false when it cannot be
/// resolved (true also when it has no IPv4 address).
bool getHostIPv4Addresses(std::vector<std::string>& addresses, const std::string& host);

/// The four fields of an IP-address entry; a field left empty is -1.
struct IpAddressFields {
    int field[4] = {-1, -1, -1, -1};
};

/// "a.b.c.d" of four filled fields; empty when any field is empty.
std::string getIpAddressText(const IpAddressFields& fields);

/// The fields an IP-address entry shows for a text: the first address of a host name or
/// dotted text, else the low bytes of four "."-separated numbers; 0.0.0.0 and false when
/// neither gives an address.
bool setIpAddressFields(IpAddressFields& fields, const std::string& text);
