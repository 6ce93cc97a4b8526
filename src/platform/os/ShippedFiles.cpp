/*
 * Finds the files and modules that belong to the program by trying a list of places in a fixed
 * order, where the first that serves wins. The two candidate functions only build paths;
 * findShippedFile then looks at the disk and loadShippedModule tries to load. The program folder
 * is a place for data files, not one added for modules.
 */
#include "platform/os/ShippedFiles.h"

#include <exception>
#include <string_view>

#include "platform/os/DynamicLibrary.h"
#include "platform/os/Files.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SafeFile.h"
#include "platform/os/System.h"

namespace platform {
namespace {

/// The folder of the program's binary, ending with '/'; "" when the system cannot tell.
std::string binaryFolder() {
    const std::string path = modulePath(nullptr);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// The folder above a folder ending with '/' (the prefix above "bin/"), ending with '/'.
std::string parentFolder(const std::string& folder) {
    // The search starts before the closing '/': "/opt/x/bin/" gives "/opt/x/". A folder shorter
    // than two characters, such as "/", has nothing above it, and its size minus 2 would wrap
    // around.
    const size_t slash = folder.size() < 2 ? std::string::npos : folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

} // namespace

std::vector<std::string> shippedFileCandidates(const std::string& relative) {
    std::vector<std::string> places;
    if (const std::string binary = binaryFolder(); !binary.empty()) {
        places.push_back(binary + relative);
        if (const std::string prefix = parentFolder(binary); !prefix.empty()) {
            places.push_back(prefix + kInstalledDataFolder + relative);
        }
    }
    try {
        places.push_back(programFolder() + relative);
    } catch (const std::exception&) {
        // No usable program folder: the places beside the binary are all there is.
    }
    return places;
}

std::string findShippedFile(const std::string& relative) {
    for (const std::string& place : shippedFileCandidates(relative)) {
        if (entryType(place) == EntryType::File) {
            return place;
        }
    }
    return {};
}

int copyMissingShippedFiles(const ShippedFileData* files, std::size_t count) {
    int written = 0;
    // Each file is judged by itself, so a partly present set is filled up. When a save throws, the
    // files written before it stay.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string relative = files[i].relative;
        if (!findShippedFile(relative).empty()) {
            continue;
        }
        // This is the last place shippedFileCandidates names, so the next search finds the copy.
        // Unlike there, an exception from programFolder() reaches the caller.
        const std::string path = programFolder() + relative;
        makeFolders(path.substr(0, path.rfind('/')), kPrivateFolderMode); // a failure shows in the save
        saveFile(path, std::string_view(reinterpret_cast<const char*>(files[i].bytes), files[i].size));
        ++written;
    }
    return written;
}

std::vector<std::string> moduleCandidates(const std::string& fileName, const std::string& buildPath) {
    std::vector<std::string> places;
    if (const std::string binary = binaryFolder(); !binary.empty()) {
        places.push_back(binary + fileName);
        if (const std::string prefix = parentFolder(binary); !prefix.empty()) {
            places.push_back(prefix + kInstalledModuleFolder + fileName);
        }
    }
    // Last in the list, so a module beside the program or in the installed prefix is tried before
    // the build's own.
    if (!buildPath.empty()) {
        places.push_back(buildPath);
    }
    return places;
}

void* loadShippedModule(const std::string& fileName, const std::string& buildPath, std::string* refusal) {
    std::string firstRefusal;
    for (const std::string& place : moduleCandidates(fileName, buildPath)) {
        std::string why;
        if (void* module = loadPrivateLibrary(place, &why)) {
            if (refusal != nullptr) {
                refusal->clear();
            }
            return module;
        }
        // Only the first place that gave a reason is kept: if the first place gives none, and the
        // second and third both do, the second is reported. If no place gives one, the module
        // counts as not installed.
        if (firstRefusal.empty() && !why.empty()) {
            firstRefusal = place + ": " + why;
        }
    }
    if (refusal != nullptr) {
        *refusal = firstRefusal.empty() ? fileName + " is not installed" : firstRefusal;
    }
    return nullptr;
}

} // namespace platform
