#pragma once

#include <memory>
#include <string>

namespace platform {

/// A folder (or the gate file) of the runtime folder, checked once and then held open: named
/// objects and window entries are made relative to a held folder's descriptor, so a folder
/// renamed or replaced after the check cannot redirect them, and no operation needs to look at
/// the folder again.
class HeldDescriptor {
public:
    HeldDescriptor(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~HeldDescriptor();
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    int fd() const { return m_fd; }
    /// The path as it was opened (a folder's ends with '/'): for sockets, which only bind and
    /// connect by path.
    const std::string& path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

/// The runtime folder ("" relative) or a folder below it ("mutex", "wm/win", ...), made 0700
/// when missing. The runtime folder is opened without following a link and must belong to
/// this user with no rights for others (it is made private when it is ours). Each folder is
/// opened once per process and runtime path; with recheck, a held folder on the way that was
/// removed meanwhile is made and opened anew. Null when the runtime folder cannot be used
/// (errno is then set).
std::shared_ptr<const HeldDescriptor> heldRuntimeFolder(const std::string& relative, bool recheck = false);

/// Looks at the folders this process holds (one fstat each) and drops those removed meanwhile,
/// so that the next use makes them anew. The count of removed folders found so far, here or by
/// a recheck: a holder of named objects that sees it change publishes them again.
unsigned renewRemovedRuntimeFolders();
/// Publishes again, in the folders made anew, every named mutex and shared block this process
/// holds whose name went with a removed folder (a shared block keeps its bytes and its address).
void republishNamedObjects();

/// Exclusive lock on the gate file of the runtime folder, held open by the process; a mutex
/// keeps the threads of the process apart, the file lock other processes. Opening, creating and
/// releasing a named object happen under it, so "am I the first holder" and "am I the last
/// holder" are decided without races; the kernel drops it if the holder dies.
class RuntimeGate {
public:
    RuntimeGate();
    ~RuntimeGate();
    RuntimeGate(const RuntimeGate&) = delete;
    RuntimeGate& operator=(const RuntimeGate&) = delete;

private:
    std::shared_ptr<const HeldDescriptor> m_gate;
    bool m_locked = false;
};

} // namespace platform
