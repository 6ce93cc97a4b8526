/*
 * A stream connection is driven by non-blocking system calls, with the waiting done in one poll
 * loop. connect and writeAll run that loop themselves, while readSome hands kWouldBlock back so
 * that its caller decides when to wait. The loop also watches the stop descriptor, which makes a
 * raised signal look like a failed wait to the code above it. m_fd is the shared state: connect
 * and adopt need it negative, and close makes it negative again. connect takes dotted text alone,
 * so a host name has to pass through resolveIPv4 first.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::net {

namespace {

bool setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

TcpSocket::~TcpSocket() {
    close();
}

bool TcpSocket::connect(const std::string& dottedIPv4, int port, int timeoutMs) {
    std::uint32_t address = 0;
    // The port range is checked before the cast to 16 bits below, where 65536 would turn into 0.
    if (m_fd >= 0 || port < 1 || port > 65535 || !parseDottedIPv4(dottedIPv4, address))
        return false;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (m_fd < 0)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = htonl(address);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // EINPROGRESS is the normal start of a non-blocking connect. A time-out of 0 becomes -1,
        // because poll would take 0 as "do not wait at all".
        if (errno != EINPROGRESS || waitWritable(timeoutMs > 0 ? timeoutMs : -1) != Wait::Ready) {
            close();
            return false;
        }
        // A refused connect also polls writable: only SO_ERROR tells the outcome.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close();
            return false;
        }
    }
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// On false the descriptor still belongs to the caller; on true this object closes it.
bool TcpSocket::adopt(int fd) {
    if (m_fd >= 0 || fd < 0 || !setNonBlocking(fd))
        return false;
    m_fd = fd;
    return true;
}

void TcpSocket::close() {
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    // Forgetting the number keeps a second close, such as the destructor's, from closing a
    // descriptor that has since been given the same number.
    m_fd = -1;
}

TcpSocket::Wait TcpSocket::waitFor(short events, int timeoutMs) const {
    if (m_fd < 0)
        return Wait::Failed;
    pollfd entries[2] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
    const nfds_t count = m_stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(entries, count, timeoutMs);
        // The stop descriptor is looked at first, so a raised signal wins even when the connection
        // has bytes ready.
        if (ready > 0 && count == 2 && entries[1].revents != 0)
            return Wait::Failed;
        // A hang-up or socket error counts as ready, so that the recv, send or SO_ERROR query that
        // follows reports what happened.
        if (ready > 0)
            return (entries[0].revents & (events | POLLHUP | POLLERR)) ? Wait::Ready : Wait::Failed;
        if (ready == 0)
            return Wait::TimedOut;
        if (errno != EINTR)
            return Wait::Failed;
    }
}

TcpSocket::Wait TcpSocket::waitReadable(int timeoutMs) const {
    return waitFor(POLLIN, timeoutMs);
}

TcpSocket::Wait TcpSocket::waitWritable(int timeoutMs) const {
    return waitFor(POLLOUT, timeoutMs);
}

long TcpSocket::readSome(void* buffer, std::size_t count) {
    if (m_fd < 0)
        return kFailed;
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, count, 0);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : kFailed;
    }
}

bool TcpSocket::writeAll(const void* bytes, std::size_t count, int stallMs) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        if (m_fd < 0)
            return false;
        // The kernel may take only part: if 4000 of 10000 bytes go out, next moves on by 4000 and
        // 6000 remain for the following round. On false, some bytes may already have been sent.
        const ssize_t sent = ::send(m_fd, next, count, MSG_NOSIGNAL);
        if (sent > 0) {
            next += sent;
            count -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The stall time starts afresh with each wait, so a slow transfer that keeps moving
            // may last much longer than stallMs in total.
            if (waitWritable(stallMs) != Wait::Ready)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void TcpSocket::acknowledgeNow() {
    const int on = 1;
    if (m_fd >= 0)
        setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool parseDottedIPv4(const std::string& text, std::uint32_t& address) {
    // inet_pton takes exactly four decimal parts, unlike inet_addr's "1" or "0x7f.1" forms.
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

bool resolveIPv4(const std::string& host, std::vector<std::string>& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0)
        return false;
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen != sizeof(sockaddr_in))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            out.emplace_back(text);
    }
    freeaddrinfo(results);
    return true;
}

} // namespace platform::net
