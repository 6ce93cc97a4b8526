#pragma once

#include <string>

/// A shared library held while the object lives.
class DynamicLibrary {
public:
    /// Loads the library; a failure leaves no handle and raises nothing.
    explicit DynamicLibrary(const std::string& name);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Frees a held library: non-zero when that succeeded, 0 when none was held or it failed.
    int free();
    /// The entry point, null without a library or when the entry is absent.
    void* getProcAddress(const std::string& entry) const;
    void* handle() const { return m_module; }

private:
    void* m_module = nullptr;
};
