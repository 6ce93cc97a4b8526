#include "net/DISocket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using platform::net::TcpSocket;

DISocket::~DISocket() {
    m_socket.close();
}

bool DISocket::connect(const std::string& host, int port, int timeoutMs, bool /*nonBlocking*/) {
    if (m_connected)
        return false;
    m_connected = m_socket.connect(host, port, timeoutMs);
    return m_connected;
}

bool DISocket::attach(int fd) {
    if (m_connected)
        return false;
    m_connected = m_socket.adopt(fd);
    return m_connected;
}

bool DISocket::receive(void* buffer, std::size_t count, int timeoutMs) {
    if (!m_connected)
        return false;
    std::memset(buffer, 0, count);
    const int wait = timeoutMs > 0 ? timeoutMs : 0;
    const auto start = std::chrono::steady_clock::now();
    auto* next = static_cast<std::uint8_t*>(buffer);
    std::size_t missing = count;
    while (missing > 0) {
        if (std::chrono::steady_clock::now() >= m_deadline)
            return false;
        if (m_socket.waitReadable(waitBefore(wait)) != TcpSocket::Wait::Ready)
            return false;
        const long got = m_socket.readSome(next, missing);
        if (got == 0 || got == TcpSocket::kFailed)
            return false;
        if (got == TcpSocket::kWouldBlock) {
            // A wake-up without bytes: the whole call is bounded by the time-out then.
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (timeoutMs > 0 && elapsed >= std::chrono::milliseconds(timeoutMs))
                return false;
            continue;
        }
        // A peer that writes a PDU in pieces under Nagle's rule sends the next piece only once
        // this one is acknowledged: acknowledge at once, not after the delayed-ACK wait.
        m_socket.acknowledgeNow();
        next += got;
        missing -= static_cast<std::size_t>(got);
    }
    return true;
}

int DISocket::waitBefore(int waitMs) const {
    if (m_deadline == std::chrono::steady_clock::time_point::max())
        return waitMs;
    // Rounded up, so that a wait the deadline cut short ends at or past it, never just before.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    // Past the deadline the wait is the shortest there is; a socket with bytes waiting still
    // reports them, so the deadline is checked by its own.
    const int leftMs = static_cast<int>(std::clamp<long long>(left.count(), 1, INT32_MAX));
    return waitMs > 0 ? std::min(waitMs, leftMs) : waitMs;
}

bool DISocket::send(const void* bytes, std::size_t count) {
    return m_connected && m_socket.writeAll(bytes, count, kSendStallMs);
}

bool getHostIPv4Addresses(std::vector<std::string>& addresses, const std::string& host) {
    return platform::net::resolveIPv4(host, addresses);
}

std::string getIpAddressText(const IpAddressFields& fields) {
    for (int value : fields.field)
        if (value < 0)
            return std::string();
    return std::to_string(fields.field[0]) + "." + std::to_string(fields.field[1]) + "." +
           std::to_string(fields.field[2]) + "." + std::to_string(fields.field[3]);
}

namespace {

void setFields(IpAddressFields& fields, std::uint32_t address) {
    for (int i = 0; i < 4; ++i)
        fields.field[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
}

} // namespace

bool setIpAddressFields(IpAddressFields& fields, const std::string& text) {
    std::vector<std::string> resolved;
    std::uint32_t address = 0;
    if (platform::net::resolveIPv4(text, resolved) && !resolved.empty() &&
        platform::net::parseDottedIPv4(resolved.front(), address)) {
        setFields(fields, address);
        return true;
    }
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = text.find('.', from);
        parts.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    if (parts.size() != 4) {
        setFields(fields, 0);
        return false;
    }
    address = 0;
    for (const std::string& part : parts)
        address = (address << 8) | (static_cast<std::uint32_t>(std::atoi(part.c_str())) & 0xFF);
    setFields(fields, address);
    return true;
}
