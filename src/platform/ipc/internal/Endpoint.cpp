/*
 * Runs the receiving side of the process: a listening socket and one background thread that
 * accepts peers, reads their frames and queues each message to the thread owning the target
 * window. The first retain opens the socket and starts the thread, and the last release stops and
 * joins it. Window procedures do not run here; a message that expects an answer carries its
 * connection along, so the reply can be written from the thread that handles it. About once a
 * second the thread also checks whether the runtime folder was removed and, if so, publishes the
 * process's names again.
 */
#include "platform/ipc/internal/Endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/Connection.h"
#include "platform/ipc/internal/LocalWindows.h"
#include "platform/ipc/internal/Registry.h"
#include "platform/os/Process.h"
#include "platform/os/RuntimeFolder.h"

namespace platform::ipc::detail {
namespace {

/// How often the receiver looks whether the runtime folder was removed under the process.
constexpr auto kRuntimeFolderCheck = std::chrono::seconds(1);

// The listening socket at path, or -1.
int listenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The listener is non-blocking because acceptAll calls accept4 until nothing is left; a
    // blocking one would hang the receiver thread there.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    ::unlink(path.c_str()); // left by an earlier process that had our id
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    ::chmod(path.c_str(), 0600);
    return fd;
}

class Receiver {
public:
    static Receiver* open() {
        const std::string path = endpointPath(currentProcessId());
        const int fd = listenAt(path);
        return fd < 0 ? nullptr : new Receiver(fd, path);
    }

    ~Receiver() {
        // The order matters: the flag is set before the wake-up write, so the woken loop sees it,
        // and the join comes before the connections are touched, since they have no lock of their
        // own.
        m_stopping = true;
        const std::uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
        for (auto& [fd, connection] : m_connections) {
            connection->shutdown();
        }
        m_connections.clear();
        ::close(m_listenFd);
        ::close(m_wakeFd);
        ::unlink(m_path.c_str());
    }

private:
    Receiver(int listenFd, std::string path)
        : m_listenFd(listenFd), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_path(std::move(path)) {
        // Started in the body, when all members the thread uses have been initialised.
        m_thread = std::thread([this] { run(); });
    }

    void run() {
        auto nextCheck = std::chrono::steady_clock::now() + kRuntimeFolderCheck;
        while (!m_stopping) {
            // Slots 0 and 1 are fixed, the wake-up descriptor and the listener; connections start
            // at 2. The list is built anew each round because accepting, dropping and republishing
            // change the descriptors.
            std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
            for (const auto& [fd, connection] : m_connections) {
                fds.push_back({fd, POLLIN, 0});
            }
            const int wait = static_cast<int>(std::chrono::milliseconds(kRuntimeFolderCheck).count());
            // The time-out lets the folder check run even when no peer sends anything. After an
            // interrupted poll all revents are still 0, so the rest of the round does nothing with
            // the sockets.
            if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) {
                return;
            }
            // Limits the check to once per interval, however often traffic wakes the loop.
            if (const auto now = std::chrono::steady_clock::now(); now >= nextCheck) {
                nextCheck = now + kRuntimeFolderCheck;
                publishAgainIfRemoved();
            }
            if (fds[1].revents != 0) {
                acceptAll();
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0) {
                    // Reads at most one packet per connection and round, so a peer sending a long
                    // payload does not hold up the others; poll reports what is left again at
                    // once.
                    serve(fds[i].fd);
                }
            }
        }
    }

    // A runtime folder removed under the running process takes its names with it: a second
    // start would not find it, and others could not reach its windows. They are made again in
    // the folder made anew: the named objects, the socket, then the window entries.
    void publishAgainIfRemoved() {
        const unsigned renewals = renewRemovedRuntimeFolders();
        // The count changes only when a removed folder was found since the last publishing, so the
        // usual round ends here.
        if (renewals == m_renewals) {
            return;
        }
        m_renewals = renewals;
        platform::republishNamedObjects();
        const std::string path = endpointPath(currentProcessId());
        if (!path.empty() && ::access(path.c_str(), F_OK) != 0) {
            acceptAll(); // what the old socket still holds
            // The old listener is closed only once the new one is open; if that fails, the old one
            // stays in use.
            if (const int fd = listenAt(path); fd >= 0) {
                ::close(m_listenFd);
                m_listenFd = fd;
                m_path = path;
            }
        }
        LocalWindows::republish();
    }

    void acceptAll() {
        for (;;) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            pid_t pid = 0;
            uid_t uid = 0;
            // The ids come from the kernel, not from the peer's data. Accepted peers may have any
            // pid, as long as they run as this user.
            if (!peerCredentials(fd, pid, uid) || uid != ::geteuid()) {
                diagnose("refused a peer of user " + std::to_string(uid) + " (pid " + std::to_string(pid) +
                         ")");
                ::close(fd);
                continue;
            }
            m_connections[fd] = std::make_shared<Connection>(fd, pid);
        }
    }

    void drop(int fd) {
        auto it = m_connections.find(fd);
        if (it != m_connections.end()) {
            // Erasing alone might not end the connection, because a queued message can still hold
            // it for its reply; the shutdown lets the peer notice at once.
            it->second->shutdown();
            m_connections.erase(it);
        }
    }

    void serve(int fd) {
        auto it = m_connections.find(fd);
        if (it == m_connections.end()) {
            return;
        }
        // A reference of its own keeps the connection alive when drop removes it from the map.
        std::shared_ptr<Connection> connection = it->second;
        Frame frame;
        std::string error;
        switch (connection->readPacket(frame, error)) {
        case Connection::ReadResult::Nothing:
            return;
        case Connection::ReadResult::Closed:
            drop(fd);
            return;
        case Connection::ReadResult::Malformed:
            diagnose("refused a frame from pid " + std::to_string(connection->peerPid()) + ": " + error);
            drop(fd);
            return;
        case Connection::ReadResult::Frame:
            break;
        }
        // Connections accepted here carry requests only; answers to this process's own sends
        // arrive on the connections it opened itself.
        if (frame.type == FrameType::Reply) {
            diagnose("refused a frame from pid " + std::to_string(connection->peerPid()) +
                     ": unexpected reply");
            drop(fd);
            return;
        }
        route(std::move(frame), connection);
    }

    void route(Frame frame, const std::shared_ptr<Connection>& connection) {
        auto state = LocalWindows::find(frame.window);
        if (!state) {
            // Only a sender waits for an answer and must be told at once that the window is gone;
            // posts and show requests for it are dropped silently.
            if (frame.type == FrameType::Send) {
                Frame reply;
                reply.type = FrameType::Reply;
                reply.status = ReplyStatus::NoWindow;
                reply.seq = frame.seq;
                reply.window = frame.window;
                connection->send(reply);
            }
            return;
        }
        Pending pending;
        pending.window = frame.window;
        pending.message = frame.message;
        pending.wParam = frame.wParam;
        pending.lParam = frame.lParam;
        pending.sender = connection->peerPid();
        if (frame.type == FrameType::Show) {
            pending.kind = Pending::Kind::Show;
            pending.show = decodeShow(frame);
        } else {
            pending.kind = frame.type == FrameType::Send ? Pending::Kind::Sent : Pending::Kind::Posted;
            // Set by the message number, not by the payload size, so WM_COPYDATA with zero bytes
            // still counts as having copy data.
            pending.hasCopyData = frame.message == WM_COPYDATA;
            pending.dwData = frame.dwData;
            pending.payload = std::move(frame.payload);
            if (frame.type == FrameType::Send) {
                pending.replyTo = connection;
                pending.seq = frame.seq;
            }
        }
        std::shared_ptr<ThreadQueue> queue;
        {
            std::lock_guard<std::mutex> lock(state->lock);
            // Copied under the lock but used after it is released: the shared pointer keeps the
            // queue alive, and the window's lock is not held during the push.
            queue = state->queue;
        }
        queue->push(std::move(pending));
    }

    int m_listenFd;
    int m_wakeFd;
    std::string m_path;
    std::atomic<bool> m_stopping{false};
    /// The removed runtime folders found when the names were last published.
    unsigned m_renewals = 0;
    // Used by the receiver thread alone until it is joined, hence without a lock. Each key is the
    // descriptor its connection keeps open, so no number can occur twice.
    std::map<int, std::shared_ptr<Connection>> m_connections;
    std::thread m_thread;
};

std::mutex g_endpointLock;
int g_users = 0;
Receiver* g_receiver = nullptr;

} // namespace

bool Endpoint::retain() {
    std::lock_guard<std::mutex> lock(g_endpointLock);
    if (g_users == 0) {
        g_receiver = Receiver::open();
        // The count stays 0 on failure, so the next window tries again, and a caller that got
        // false must not call release.
        if (g_receiver == nullptr) {
            return false;
        }
    }
    ++g_users;
    return true;
}

void Endpoint::release() {
    std::lock_guard<std::mutex> lock(g_endpointLock);
    if (g_users > 0 && --g_users == 0) {
        // Joins the receiver thread while g_endpointLock is held, so nothing that thread runs may
        // call retain or release. With two windows, the first release only lowers the count from 2
        // to 1.
        delete g_receiver;
        g_receiver = nullptr;
    }
}

} // namespace platform::ipc::detail
