// Finding the image files of a media directory on the media.

#include "shell/MediaFileFinder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "core/text/TextUtil.h"

namespace {

constexpr char kMediaFileFinderFileIdSeparator = '\\';

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

/// The components of a Referenced File ID; empty when one could leave the media's folder.
std::vector<std::string> fileIdComponents(const std::string& fileId) {
    std::vector<std::string> components;
    util::split(components, fileId, std::string(1, kMediaFileFinderFileIdSeparator));
    for (const std::string& component : components) {
        if (component.empty() || component == "." || component == ".." ||
            component.find('/') != std::string::npos || component.find('\0') != std::string::npos) {
            return {};
        }
    }
    return components;
}

/// The path with every link resolved; empty when it cannot be.
std::string resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.empty() ? "." : path.c_str(), resolved) != nullptr ? std::string(resolved)
                                                                              : std::string();
}

} // namespace

MediaFileFinder::MediaFileFinder(std::string folder)
    : m_folder(std::move(folder)), m_resolvedRoot(resolvedPath(m_folder)) {}

bool MediaFileFinder::resolvesInside(const std::string& path) const {
    const std::string resolved = resolvedPath(path);
    if (resolved.empty() || m_resolvedRoot.empty()) {
        return false;
    }
    const std::string root = m_resolvedRoot.back() == '/' ? m_resolvedRoot : m_resolvedRoot + '/';
    return resolved.compare(0, root.size(), root) == 0 || resolved == m_resolvedRoot;
}

bool MediaFileFinder::isInside(const std::string& folder, const std::string& name) {
    const Listing& entries = listing(folder);
    const long at = entries.indexOf(name);
    if (at < 0 || entries.types[at] != DT_REG) {
        return resolvesInside(folder + name); // a link, or a type the listing does not tell
    }
    // A plain file lies where its folder lies: one resolution per folder, not per image.
    const auto known = m_foldersInside.find(folder);
    if (known != m_foldersInside.end()) {
        return known->second;
    }
    return m_foldersInside[folder] = resolvesInside(folder);
}

std::string MediaFileFinder::accepted(const std::string& folder, const std::string& name) {
    return isInside(folder, name) ? folder + name : std::string();
}

long MediaFileFinder::Listing::indexOf(const std::string& name) const {
    const auto found = std::lower_bound(names.begin(), names.end(), name);
    return found != names.end() && *found == name ? found - names.begin() : -1;
}

const MediaFileFinder::Listing& MediaFileFinder::listing(const std::string& folder) {
    const auto known = m_listings.find(folder);
    if (known != m_listings.end()) {
        return known->second;
    }
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
            types.push_back(entry->d_type);
        }
        ::closedir(dir);
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    Listing& sorted = m_listings[folder];
    sorted.names.reserve(order.size());
    sorted.types.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.names.push_back(std::move(names[i]));
        sorted.types.push_back(types[i]);
    }
    return sorted;
}

std::string MediaFileFinder::entryName(const std::string& folder, const std::string& component) {
    const Listing& entries = listing(folder);
    // A name missing from the listing may still be known to a file system that ignores case.
    if (entries.indexOf(component) >= 0 || exists(folder + component)) {
        return component;
    }
    // The smallest name of several, so that the answer does not depend on the listing's order.
    for (const std::string& name : entries.names) {
        if (equalsIgnoringAsciiCase(component, name)) {
            return name;
        }
    }
    return {};
}

bool MediaFileFinder::isRegularEntry(const std::string& folder, const std::string& name) {
    const Listing& entries = listing(folder);
    const long at = entries.indexOf(name);
    if (at >= 0 && entries.types[at] != DT_LNK && entries.types[at] != DT_UNKNOWN) {
        return entries.types[at] == DT_REG;
    }
    return isRegularFile(folder + name); // a link, a file system without types, or a name not listed
}

std::string MediaFileFinder::find(const std::string& fileId) {
    const std::vector<std::string> components = fileIdComponents(fileId);
    if (components.empty()) {
        return {};
    }
    // The usual case: every component named exactly.
    std::string path = m_folder;
    std::size_t exact = 0;
    for (; exact + 1 < components.size() && listing(path).indexOf(components[exact]) >= 0; ++exact) {
        path += components[exact] + '/';
    }
    if (exact + 1 == components.size() && listing(path).indexOf(components.back()) >= 0) {
        return isRegularEntry(path, components.back()) ? accepted(path, components.back()) : std::string();
    }
    for (std::size_t i = exact; i + 1 < components.size(); ++i) {
        path += components[i] + '/';
    }
    if (isRegularFile(path + components.back())) {
        return accepted(path, components.back());
    }

    // Media are often mounted with lower-case names: match each component on its own.
    path = m_folder;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string name = entryName(path, components[i]);
        if (name.empty()) {
            return {};
        }
        if (i + 1 == components.size()) {
            return isRegularEntry(path, name) ? accepted(path, name) : std::string();
        }
        path += name + '/';
    }
    return {};
}
