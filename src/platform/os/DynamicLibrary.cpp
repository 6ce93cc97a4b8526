/*
 * Opens, searches and closes shared libraries through the system's dynamic loader. loadLibrary and
 * findLoadedLibrary share openFirst, which walks the names from candidates and stops at the first
 * that opens; they differ in the flags they pass. loadPrivateLibrary and loadSystemLibrary hand
 * the caller's name to dlopen unchanged, the former after checking owners and modes.
 */
#include "platform/os/DynamicLibrary.h"

#include "platform/os/System.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

std::string dynamicLibraryLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The names to try for a Windows-style library name, in order.
std::vector<std::string> candidates(const std::string& given) {
    std::string name = given;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::vector<std::string> names{name};
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "a.d/foo" has no extension, and the whole
    // name becomes the stem.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string ext = hasExt ? dynamicLibraryLower(name.substr(dot)) : "";
    // Any other extension leaves the stem empty, so "foo.so.2" is tried just as given.
    const std::string stem = (ext == ".dll" || ext == ".ocx") ? name.substr(0, dot) : (hasExt ? "" : name);
    if (!stem.empty()) {
        names.push_back(stem + ".so");
        // "sub\Foo.DLL" gives "sub/Foo.DLL", "sub/Foo.so" and "sub/libFoo.so": the prefix goes
        // after the folder, and the stem keeps its case.
        const size_t base = stem.rfind('/');
        const std::string folder = base == std::string::npos ? "" : stem.substr(0, base + 1);
        names.push_back(folder + "lib" + stem.substr(base == std::string::npos ? 0 : base + 1) + ".so");
    }
    return names;
}

std::string programFolderOfBinary() {
    const std::string path = modulePath(nullptr);
    const size_t slash = path.rfind('/');
    // The slash stays on, so a candidate can be appended directly; an empty result makes openFirst
    // skip this folder.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void* openFirst(const std::string& name, int flags) {
    const std::string besideProgram = programFolderOfBinary();
    for (const std::string& candidate : candidates(name)) {
        void* handle = nullptr;
        // A relative name is looked for beside the program first, as the Windows loader does.
        if (candidate.find('/') == std::string::npos || candidate[0] != '/') {
            if (!besideProgram.empty()) {
                handle = ::dlopen((besideProgram + candidate).c_str(), flags);
            }
        }
        if (handle == nullptr) {
            // Here a bare name goes through the loader's search path, while a relative name with a
            // slash is taken from the current directory.
            handle = ::dlopen(candidate.c_str(), flags);
        }
        if (handle != nullptr) {
            return handle;
        }
    }
    return nullptr;
}

} // namespace

void* loadLibrary(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    return openFirst(name, RTLD_NOW | RTLD_LOCAL);
}

void* libraryEntry(void* library, const std::string& entry) {
    if (library == nullptr) {
        return nullptr;
    }
    return ::dlsym(library, entry.c_str());
}

bool freeLibrary(void* library) {
    return library != nullptr && ::dlclose(library) == 0;
}

void* findLoadedLibrary(const std::string& name) {
    if (name.empty()) {
        return ::dlopen(nullptr, RTLD_NOW);
    }
    void* handle = openFirst(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        // RTLD_NOLOAD still counts a reference; the caller only observes the library.
        ::dlclose(handle);
    }
    // The handle no longer holds a reference of its own: it stays valid while another load keeps
    // the library open, and the caller must not pass it to freeLibrary.
    return handle;
}

namespace {

// True when only this user (or root) can change the entry.
bool isPrivate(const std::string& path) {
    struct stat st {};
    // lstat examines the entry itself, so a symbolic link is refused whoever owns it. Mode 0755
    // passes, 0775 does not.
    return ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
           (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

void* loadPrivateLibrary(const std::string& absolutePath, std::string* refusal) {
    const auto refuse = [refusal](const char* why) {
        if (refusal) {
            *refusal = why;
        }
        return nullptr;
    };
    if (refusal) {
        refusal->clear();
    }
    const size_t slash = absolutePath.rfind('/');
    if (absolutePath.empty() || absolutePath[0] != '/' || slash == std::string::npos) {
        return refuse("library path is not absolute");
    }
    struct stat st {};
    if (::stat(absolutePath.c_str(), &st) != 0) {
        // A file that cannot be examined counts as not loadable rather than refused, so the
        // refusal stays empty.
        return nullptr;
    }
    // For "/x.so" the slash is at 0 and the cut would give an empty path, which lstat rejects.
    const std::string folder = slash == 0 ? "/" : absolutePath.substr(0, slash);
    // The folder counts too, because whoever can write to it can replace the file.
    if (!isPrivate(absolutePath) || !isPrivate(folder)) {
        return refuse("library or its folder can be changed by other users; not loaded");
    }
    return ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* loadSystemLibrary(const std::string& fileName, std::string& reason) {
    reason.clear();
    void* library = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message when read, so the one result is kept for both the test and
        // the text.
        const char* why = ::dlerror();
        reason = why != nullptr ? why : fileName + " could not be loaded";
    }
    return library;
}

} // namespace platform
