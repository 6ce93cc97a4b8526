#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// A named shared memory block between the programs of one user, in place of a file mapping
/// backed by the paging file. A new block is zero-filled. It lives while any process holds a
/// SharedMemory of its name; a block whose holders all died counts as absent.
class SharedMemory {
public:
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /// Creates the block with size bytes or joins an existing one (existed tells which). An
    /// existing smaller block grows to size, its contents kept. Null with errno set on failure.
    static std::unique_ptr<SharedMemory> create(const std::string& name, std::size_t size, bool& existed);
    /// Joins an existing block; null (errno ENOENT) when nobody holds one of that name.
    static std::unique_ptr<SharedMemory> open(const std::string& name, bool writable = true);

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    struct Impl;
    SharedMemory();
    static std::unique_ptr<SharedMemory> map(std::unique_ptr<Impl> impl, std::size_t size, bool writable);
    std::unique_ptr<Impl> m_impl;
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace platform
