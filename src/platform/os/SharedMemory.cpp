#include "platform/os/SharedMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/internal/NamedFile.h"

namespace platform {

struct SharedMemory::Impl {
    detail::NamedFile file;
};

namespace {

// A new block (or one left by dead holders) starts zero-filled at the asked size.
void initialise(int fd, void* context) {
    const auto size = *static_cast<std::size_t*>(context);
    if (::ftruncate(fd, 0) == 0) {
        (void)::ftruncate(fd, static_cast<off_t>(size));
    }
}

} // namespace

SharedMemory::SharedMemory() = default;

SharedMemory::~SharedMemory() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
    }
}

std::unique_ptr<SharedMemory> SharedMemory::create(const std::string& name, std::size_t size, bool& existed) {
    if (size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = detail::NamedFile::open("map", name, detail::NamedFile::Mode::CreateOrOpen, existed,
                                         initialise, &size);
    if (!impl->file.isOpen()) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(impl->file.fd(), &st) != 0) {
        return nullptr;
    }
    if (static_cast<std::size_t>(st.st_size) < size &&
        ::ftruncate(impl->file.fd(), static_cast<off_t>(size)) != 0) {
        return nullptr;
    }
    return map(std::move(impl), std::max(size, static_cast<std::size_t>(st.st_size)), true);
}

std::unique_ptr<SharedMemory> SharedMemory::open(const std::string& name, bool writable) {
    bool existed = false;
    auto impl = std::make_unique<Impl>();
    impl->file = detail::NamedFile::open("map", name, detail::NamedFile::Mode::OpenExisting, existed);
    if (!impl->file.isOpen()) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(impl->file.fd(), &st) != 0 || st.st_size <= 0) {
        errno = ENOENT;
        return nullptr;
    }
    return map(std::move(impl), static_cast<std::size_t>(st.st_size), writable);
}

std::unique_ptr<SharedMemory> SharedMemory::map(std::unique_ptr<Impl> impl, std::size_t size, bool writable) {
    const int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    void* data = ::mmap(nullptr, size, prot, MAP_SHARED, impl->file.fd(), 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    std::unique_ptr<SharedMemory> block(new SharedMemory());
    block->m_impl = std::move(impl);
    block->m_data = static_cast<unsigned char*>(data);
    block->m_size = size;
    return block;
}

} // namespace platform
