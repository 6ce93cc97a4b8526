/*
 * Checks values that are to become names or paths in the store. UIDs are tested character by
 * character, other texts are turned into a usable file name part, and a finished path is compared
 * with its root after symbolic links are resolved. The path need not exist yet, but the root must.
 */
#include "localdb/StorePaths.h"

#include "core/files/FileUtil.h"
#include "core/text/TextUtil.h"
#include "platform/os/Files.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr std::size_t kMaxUidLength = 64;

// The path with links resolved as far as it exists; the missing rest appended as written.
// Empty when nothing of it can be resolved.
std::string resolveExisting(const std::string& path) {
    std::string head = platform::nativePath(path);
    while (!head.empty() && head.back() == '/') {
        head.pop_back();
    }
    std::string tail;
    while (!head.empty()) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved) != nullptr) {
            return std::string(resolved) + tail;
        }
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) {
            return {};
        }
        // With only "/store/x" existing, "/store/x/new/f.dcm" moves "/f.dcm" and then "/new" into
        // the tail, until "/store/x" resolves and the tail is put back behind it.
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
    return {};
}

bool hasClimbingPart(const std::string& path) {
    // Whole parts are compared, so a name such as "a..b" passes.
    for (const auto& part : util::tokenize(platform::nativePath(path), "/")) {
        if (part == "." || part == "..") {
            return true;
        }
    }
    return false;
}

} // namespace

namespace storepaths {

bool isValidUid(const std::string& uid) {
    if (uid.empty() || uid.size() > kMaxUidLength) {
        return false;
    }
    size_t componentStart = 0;
    for (size_t i = 0; i <= uid.size(); ++i) {
        // The end of the text closes a component just as a dot does, so "1.2." fails on its empty
        // last one. "1.0" passes, "1.02" does not.
        if (i == uid.size() || uid[i] == '.') {
            const size_t length = i - componentStart;
            if (length == 0 || (length > 1 && uid[componentStart] == '0')) {
                return false;
            }
            componentStart = i + 1;
        } else if (uid[i] < '0' || uid[i] > '9') {
            return false;
        }
    }
    return true;
}

bool toSafeNamePart(const std::string& text, std::string& out) {
    const std::string safe = util::toSafeFileName(text, '_');
    if (safe.empty() || safe == "." || safe == "..") {
        // On refusal out keeps its former value, so callers must look at the result.
        return false;
    }
    out = safe;
    return true;
}

bool liesUnder(const std::string& path, const std::string& root) {
    // The missing rest is taken as written, so it may not climb.
    if (path.empty() || root.empty() || hasClimbingPart(path)) {
        return false;
    }
    char resolvedRoot[PATH_MAX];
    if (::realpath(platform::nativePath(root).c_str(), resolvedRoot) == nullptr) {
        return false;
    }
    // The closing separator keeps a sibling out: "/store2/a" does not begin with "/store/". The
    // root itself is shorter than base and fails as well.
    const std::string base = FileUtil::addBackslash(resolvedRoot);
    const std::string resolved = resolveExisting(path);
    return resolved.size() > base.size() && resolved.compare(0, base.size(), base) == 0;
}

} // namespace storepaths
