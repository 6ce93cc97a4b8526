#include "core/system/VersionInfo.h"

#include <map>
#include <optional>

#include "core/system/SystemHelpers.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/VersionBlock.h"

// The block ky_embed_version puts into a program; a program without one leaves them null.
extern "C" {
extern const char ky_version_block[] __attribute__((weak, visibility("hidden")));
extern const unsigned long ky_version_block_size __attribute__((weak, visibility("hidden")));
}

namespace version_info {

ModuleVersionInfo infoOfBlock(const std::optional<std::map<std::string, std::string>>& block) {
    ModuleVersionInfo info;
    if (!block) {
        return info;
    }
    auto value = [&](const char* key) {
        auto it = block->find(key);
        return it == block->end() ? std::string() : it->second;
    };
    info.fileDescription = value("FileDescription");
    info.productVersion = value("ProductVersion");
    info.legalCopyright = value("LegalCopyright");
    info.buildDate = value("BuildDate");
    return info;
}

} // namespace version_info

ModuleVersionInfo getFileVersionInfo(const std::string& path) {
    return version_info::infoOfBlock(platform::readVersionBlock(path));
}

namespace version_info {

ModuleVersionInfo versionInfoOfLoaded(const std::string& moduleName) {
    void* module = platform::findLoadedLibrary(moduleName);
    if (module == nullptr) {
        return {};
    }
    const std::string path = util::getModuleFilePath(moduleName.empty() ? nullptr : module);
    return path.empty() ? ModuleVersionInfo{} : getFileVersionInfo(path);
}

} // namespace version_info

ModuleVersionInfo getModuleVersionInfo(const std::string& moduleName) {
    if (moduleName.empty()) {
        // The running program's own texts, asked for several times at start: its block as the
        // loader mapped it (the same bytes as in its file), else read from its file once.
        static const ModuleVersionInfo program = &ky_version_block_size != nullptr
                                                     ? version_info::infoOfBlock(platform::parseVersionBlock(
                                                           ky_version_block, ky_version_block_size))
                                                     : version_info::versionInfoOfLoaded("");
        return program;
    }
    return version_info::versionInfoOfLoaded(moduleName);
}

std::string getFileVersion(const std::string& path) {
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ini") == 0) {
        return "0.0.0.0";
    }
    std::string version;
    for (char c : getFileVersionInfo(path).productVersion) {
        if (c == ' ') {
            continue;
        }
        version += c == ',' ? '.' : c;
    }
    return version;
}
