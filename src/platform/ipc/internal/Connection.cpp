/*
 * Opens, checks, writes and reads the Unix sockets that carry frames between processes, and passes
 * on diagnostic text. A sending thread looks up the peer in a map of its own; when there is no
 * entry, a socket to the peer's endpoint is opened and kept only if the kernel confirms the
 * expected user and process. Writing splits a frame into packets under a lock, while reading hands
 * one packet at a time to an assembler until a frame is complete.
 */
#include "platform/ipc/internal/Connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/ipc/internal/Registry.h"

namespace platform::ipc::detail {
namespace {

// Held while the handler runs, so a handler must not call diagnose or setDiagnosticHandler itself:
// the mutex is not recursive.
std::mutex g_diagnoseLock;
std::function<void(const std::string&)> g_diagnose;

} // namespace

void diagnose(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_diagnoseLock);
    if (g_diagnose) {
        g_diagnose(text);
    } else {
        std::fprintf(stderr, "window messages: %s\n", text.c_str());
    }
}

} // namespace platform::ipc::detail

namespace platform::ipc {
void setDiagnosticHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(detail::g_diagnoseLock);
    detail::g_diagnose = std::move(handler);
}
} // namespace platform::ipc

namespace platform::ipc::detail {

Connection::Connection(int fd, pid_t peerPid) : m_fd(fd), m_peerPid(peerPid) {}

Connection::~Connection() {
    ::close(m_fd);
}

bool Connection::send(const Frame& frame) {
    const std::vector<std::string> packets = encodeFrame(frame);
    // Held for the whole frame: packets of two frames mixed on one connection would be refused by
    // the receiving assembler.
    std::lock_guard<std::mutex> lock(m_writeLock);
    for (const std::string& packet : packets) {
        ssize_t n;
        do {
            // With MSG_NOSIGNAL a vanished peer gives an error here instead of SIGPIPE, which by
            // default ends the process.
            n = ::send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(packet.size())) {
            return false;
        }
    }
    return true;
}

// The descriptor number stays taken until the last holder lets go, so a thread still holding the
// connection gets a failed write, not a stranger's socket under a reused number.
void Connection::shutdown() {
    ::shutdown(m_fd, SHUT_RDWR);
}

Connection::ReadResult Connection::readPacket(Frame& frame, std::string& error) {
    if (!m_readBuffer) {
        m_readBuffer.reset(new unsigned char[kMaxPacket]);
    }
    unsigned char* const buffer = m_readBuffer.get();
    ssize_t n;
    do {
        // MSG_TRUNC returns the packet's real length even when it did not fit, which the size
        // check below depends on. MSG_DONTWAIT makes only this read non-blocking; writes on the
        // same descriptor still wait for room.
        n = ::recv(m_fd, buffer, kMaxPacket, MSG_TRUNC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadResult::Nothing : ReadResult::Closed;
    }
    if (n == 0) {
        return ReadResult::Closed;
    }
    if (static_cast<size_t>(n) > kMaxPacket) {
        error = "oversized packet of " + std::to_string(n) + " bytes";
        return ReadResult::Malformed;
    }
    switch (m_assembler.feed(buffer, static_cast<size_t>(n))) {
    case FrameAssembler::Result::Complete:
        frame = m_assembler.take();
        return ReadResult::Frame;
    // An unfinished frame looks like no data to the caller; its fragments stay in the assembler
    // until later packets complete it.
    case FrameAssembler::Result::Incomplete:
        return ReadResult::Nothing;
    case FrameAssembler::Result::Error:
        break;
    }
    error = m_assembler.error();
    return ReadResult::Malformed;
}

bool peerCredentials(int fd, pid_t& pid, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return false;
    }
    pid = cred.pid;
    uid = cred.uid;
    return true;
}

namespace {

// Each thread has its own map, so no lock is needed and threads do not read each other's replies.
thread_local std::map<pid_t, std::shared_ptr<Connection>> t_connections;

/// Forgets the connections whose peer has hung up. A process that ended (a viewer restarted or
/// closed) is never sent to again, so without this its descriptor stayed open for as long as
/// the thread ran: one more for every viewer a client outlives in a day.
void closeConnectionsToEndedPeers() {
    for (auto it = t_connections.begin(); it != t_connections.end();) {
        // No events are asked for: poll reports hang-ups and errors regardless, and unread data
        // does not count as an end.
        pollfd fd{it->second->fd(), 0, 0};
        const bool ended = ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        it = ended ? t_connections.erase(it) : std::next(it);
    }
}

} // namespace

std::shared_ptr<Connection> connectionTo(pid_t pid, SendStatus& status) {
    auto it = t_connections.find(pid);
    if (it != t_connections.end()) {
        return it->second;
    }
    // Only a new connection sweeps: a peer ends far less often than a message is sent.
    closeConnectionsToEndedPeers();
    const std::string path = endpointPath(pid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since the terminating zero needs a place.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        status = SendStatus::Refused;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        status = SendStatus::Refused;
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        status = SendStatus::PeerGone;
        return nullptr;
    }
    pid_t peerPid = 0;
    uid_t peerUid = 0;
    // The path does not prove who listens there, so the kernel's record of the peer must match
    // both this user and the pid asked for.
    if (!peerCredentials(fd, peerPid, peerUid) || peerUid != ::geteuid() || peerPid != pid) {
        diagnose("refused the endpoint at " + path + ": it belongs to pid " + std::to_string(peerPid) +
                 ", user " + std::to_string(peerUid));
        ::close(fd);
        status = SendStatus::Refused;
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(fd, pid);
    t_connections[pid] = connection;
    return connection;
}

void dropConnection(pid_t pid) {
    t_connections.erase(pid);
}

} // namespace platform::ipc::detail
