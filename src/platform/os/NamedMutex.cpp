/*
 * Represents a mutex by a named file that stays open as long as the object lives; existence is
 * asked by trying to open that file.
 */
#include "platform/os/NamedMutex.h"

#include "platform/os/internal/NamedFile.h"

namespace platform {

// Held, the mutex is published again where a removed runtime folder is made anew.
struct NamedMutex::Impl : detail::Republishable {
    // Leaves the registry before the file member is destroyed, so republish cannot reach a closed
    // file. This also runs for an Impl that create gave up before registering it.
    ~Impl() { detail::removeRepublishable(this); }
    void republish() override { file.republish(false); }
    detail::NamedFile file;
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    // The registry keeps the address of the heap object, which moving the unique_ptr does not
    // change.
    detail::addRepublishable(m_impl.get());
}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string& name, bool& existed) {
    auto impl = std::make_unique<Impl>();
    impl->file = detail::NamedFile::open("mutex", name, detail::NamedFile::Mode::CreateOrOpen, existed);
    if (!impl->file.isOpen()) {
        return nullptr;
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl)));
}

bool NamedMutex::exists(const std::string& name) {
    bool existed = false;
    detail::NamedFile probe =
        detail::NamedFile::open("mutex", name, detail::NamedFile::Mode::OpenExisting, existed);
    return probe.isOpen();
}

} // namespace platform
