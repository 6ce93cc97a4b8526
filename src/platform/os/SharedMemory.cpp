#include "platform/os/SharedMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/internal/NamedFile.h"

namespace platform {

// Held, the block is published again, with its bytes, where a removed runtime folder is made
// anew; the holder's view moves onto the new file in place, so its address stays. A write of
// this process between the copy and the move is lost (the blocks are records written seldom).
struct SharedMemory::Impl : detail::Republishable {
    ~Impl() { detail::removeRepublishable(this); }
    void republish() override {
        if (file.republish(true) && view != nullptr) {
            struct stat st {};
            if (::fstat(file.fd(), &st) == 0 && static_cast<std::size_t>(st.st_size) < size) {
                (void)::ftruncate(file.fd(), static_cast<off_t>(size)); // a smaller joined block
            }
            (void)::mmap(view, size, protection, MAP_SHARED | MAP_FIXED, file.fd(), 0);
        }
    }
    detail::NamedFile file;
    void* view = nullptr;
    std::size_t size = 0;
    int protection = 0;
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
    m_impl.reset(); // no republish maps into the view once it is gone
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
    impl->view = data;
    impl->size = size;
    impl->protection = prot;
    detail::addRepublishable(impl.get());
    std::unique_ptr<SharedMemory> block(new SharedMemory());
    block->m_impl = std::move(impl);
    block->m_data = static_cast<unsigned char*>(data);
    block->m_size = size;
    return block;
}

} // namespace platform
