#include "platform/os/NamedMutex.h"

#include "platform/os/internal/NamedFile.h"

namespace platform {

struct NamedMutex::Impl {
    detail::NamedFile file;
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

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
