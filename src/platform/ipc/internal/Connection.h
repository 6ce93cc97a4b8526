#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/internal/Frame.h"

namespace platform::ipc::detail {

/// One SOCK_SEQPACKET connection between two endpoints. Whoever holds it may write whole
/// frames (one writer at a time); only one thread reads it.
class Connection {
public:
    Connection(int fd, pid_t peerPid);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return m_fd; }
    pid_t peerPid() const { return m_peerPid; }

    /// Writes all packets of the frame; false when the peer is gone.
    bool send(const Frame& frame);
    /// Ends the connection for both sides without closing the descriptor yet.
    void shutdown();

    enum class ReadResult { Frame, Nothing, Closed, Malformed };
    /// Reads one packet; Frame when it completed a frame (then in frame).
    ReadResult readPacket(Frame& frame, std::string& error);

    /// Replies read while waiting for another one (nested sends answer in reverse order).
    std::map<std::uint32_t, Frame> stashedReplies;

private:
    int m_fd;
    pid_t m_peerPid;
    std::mutex m_writeLock;
    FrameAssembler m_assembler;
    /// Room for the largest packet, made at the first read and kept, not cleared: a packet is
    /// mostly a header, and the kernel only gives pages that are written to.
    std::unique_ptr<unsigned char[]> m_readBuffer;
};

/// The calling thread's connection to the endpoint of process pid, connected on first use.
/// The peer must run as this user and own that endpoint; otherwise status says why not.
std::shared_ptr<Connection> connectionTo(pid_t pid, SendStatus& status);
/// Forgets the calling thread's connection to pid (after the peer went away).
void dropConnection(pid_t pid);

/// The user id of the process on the other end of a Unix socket, -1 when unknown.
bool peerCredentials(int fd, pid_t& pid, uid_t& uid);

/// Reports a refused peer or a malformed frame.
void diagnose(const std::string& text);

} // namespace platform::ipc::detail
