/*
 * Ties a platform library handle to an object's life, freeing it through free or the destructor,
 * whichever comes first.
 */
#include "core/system/DynamicLibrary.h"

#include "platform/os/DynamicLibrary.h"

DynamicLibrary::DynamicLibrary(const std::string& name) : m_module(platform::loadLibrary(name)) {}

DynamicLibrary::~DynamicLibrary() {
    free();
}

int DynamicLibrary::free() {
    if (m_module == nullptr) {
        return 0;
    }
    const bool freed = platform::freeLibrary(m_module);
    // Cleared even when freeing failed, so the destructor does not try the same handle again.
    m_module = nullptr;
    return freed ? 1 : 0;
}

void* DynamicLibrary::getProcAddress(const std::string& entry) const {
    return platform::libraryEntry(m_module, entry);
}
