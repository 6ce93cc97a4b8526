/*
 * File-system calls wrapped so that failures come back as error codes. Paths are first brought to
 * "/" form, and the helpers at the top carry the shared work: copying bytes, opening a copy's
 * source and naming a link rather than its target. The two copy functions differ in how they
 * protect the target: copyToNewFile creates it exclusively and deletes it on failure, while
 * copyFile fills a temporary file and hands it to renameEntry. Whether a function uses stat or
 * lstat decides if it sees through symbolic links.
 */
#include "platform/os/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/Utf8.h"
#include "platform/os/internal/FileDescriptor.h"

namespace platform {
namespace {

using internal::lastError;

// The system call stands inside the argument, so nothing can change errno between its failure and
// lastError.
std::error_code resultOf(int rc) {
    return rc == 0 ? std::error_code() : lastError();
}

char filesLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Writes bytes from in to out until the end of in; short writes are continued.
std::error_code copyBytes(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            // A signal that interrupts the read before any byte came is no failure; the read is
            // simply repeated.
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (std::error_code ec = internal::writeAll(out, buffer, static_cast<size_t>(got))) {
            return ec;
        }
    }
}

// Opens the source of a copy and reads its permission bits.
std::error_code openSource(const std::string& from, internal::FileDescriptor& in, mode_t& mode) {
    in.reset(::open(nativePath(from).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        return lastError();
    }
    if (S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // Drops the file type bits: 0100644 becomes 0644, which open and fchmod can take.
    mode = st.st_mode & 07777;
    return {};
}

// The path of the entry itself: a trailing "/" would make the system look through a link.
std::string filesEntryPath(const std::string& path) {
    std::string native = nativePath(path);
    // The size check keeps the root: "dir//" becomes "dir", but "/" stays "/".
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

} // namespace

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string nativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

EntryType entryType(const std::string& path, std::error_code* error) {
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0) {
        if (error != nullptr)
            *error = lastError();
        return EntryType::Missing;
    }
    if (error != nullptr)
        error->clear();
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    if (S_ISREG(st.st_mode))
        return EntryType::File;
    return EntryType::Other;
}

bool entryExists(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, which is why a link with a missing target still counts here
    // but is Missing for entryType.
    return ::lstat(nativePath(path).c_str(), &st) == 0;
}

bool isSymbolicLink(const std::string& path) {
    const std::string native = filesEntryPath(path);
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::error_code makeFolder(const std::string& path, unsigned mode) {
    return resultOf(::mkdir(nativePath(path).c_str(), static_cast<mode_t>(mode)));
}

std::error_code makeFolders(const std::string& path, unsigned mode) {
    const std::string native = nativePath(path);
    if (entryType(native) == EntryType::Folder) {
        return {}; // the usual case: one look instead of one for each folder on the way
    }
    // Grows the prefix one component at a time: "/x/y" tries "/x", then "/x/y", and "a/b" tries
    // "a", then "a/b". Starting behind the leading slashes keeps an empty prefix from being
    // created for the root.
    for (size_t pos = native.find_first_not_of('/');; ++pos) {
        pos = native.find('/', pos);
        const std::string prefix = native.substr(0, pos);
        if (!prefix.empty() && entryType(prefix) != EntryType::Folder) {
            std::error_code ec = makeFolder(prefix, mode);
            // Another process may create the same folder between the look and mkdir; that counts
            // as success, while a file of that name remains an error.
            if (ec && !(ec == std::errc::file_exists && entryType(prefix) == EntryType::Folder)) {
                return ec;
            }
        }
        if (pos == std::string::npos) {
            return {};
        }
    }
}

std::error_code removeFolder(const std::string& path) {
    return resultOf(::rmdir(nativePath(path).c_str()));
}

std::error_code removeFile(const std::string& path) {
    const std::string native = filesEntryPath(path);
    struct stat st {};
    // When lstat fails the code goes on to unlink, which then reports the reason.
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return resultOf(::unlink(native.c_str()));
}

bool isReadOnly(const std::string& path) {
    struct stat st {};
    // Only the owner's write bit counts, not whether this process could write. A path that cannot
    // be examined gives false.
    return ::stat(nativePath(path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

std::error_code clearReadOnly(const std::string& path) {
    const std::string native = nativePath(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        return lastError();
    }
    // chmod follows links, so without this test the permission would change on the entry that the
    // link names.
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) { // a link has no attribute of its own
        return {};
    }
    // Adds the one bit and keeps the others: 0444 becomes 0644.
    return resultOf(::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR));
}

std::error_code renameEntry(const std::string& from, const std::string& to, bool replace) {
    const std::string src = nativePath(from), dst = nativePath(to);
    if (replace) {
        return resultOf(::rename(src.c_str(), dst.c_str()));
    }
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // Only these two errors mean that the flag is unsupported; others, such as an existing target,
    // are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    // A file system without the no-replace flag: a hard link fails atomically on an existing
    // target; only where links are impossible does a check before the rename remain.
    if (::link(src.c_str(), dst.c_str()) == 0) {
        return resultOf(::unlink(src.c_str()));
    }
    if (errno == EEXIST) {
        return lastError();
    }
    if (entryExists(dst)) {
        return std::make_error_code(std::errc::file_exists);
    }
    return resultOf(::rename(src.c_str(), dst.c_str()));
}

std::error_code copyToNewFile(const std::string& from, const std::string& to) {
    internal::FileDescriptor in;
    mode_t mode = 0;
    if (std::error_code ec = openSource(from, in, mode)) {
        return ec;
    }
    const std::string target = nativePath(to);
    // O_EXCL makes a target that already exists fail here, before the unlink below can be reached,
    // so the cleanup removes only a file this call created. The process umask can still take bits
    // away from mode.
    internal::FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid()) {
        return lastError();
    }
    std::error_code ec = copyBytes(in.get(), out.get());
    // Part of the copy's success, since a write error may show up only when the data is flushed.
    if (!ec)
        ec = internal::syncAndClose(out);
    if (ec) {
        out.reset();
        ::unlink(target.c_str());
    }
    return ec;
}

std::error_code copyFile(const std::string& from, const std::string& to, bool overwrite, int newMode,
                         bool toDisk) {
    const std::string target = nativePath(to);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!overwrite)
            return std::make_error_code(std::errc::file_exists);
        if (S_ISDIR(st.st_mode))
            return std::make_error_code(std::errc::is_a_directory);
        // A rename needs write permission on the folder, not on the file it replaces, so a
        // read-only target has to be refused here.
        if ((st.st_mode & S_IWUSR) == 0)
            return std::make_error_code(std::errc::permission_denied);
    }
    internal::FileDescriptor in;
    mode_t mode = 0;
    if (std::error_code ec = openSource(from, in, mode)) {
        return ec;
    }
    // Built from the target's path so that both lie on one file system, without which the rename
    // at the end could not work.
    internal::TempFile temp(target);
    if (!temp.fd.valid()) {
        return temp.error;
    }
    std::error_code ec = copyBytes(in.get(), temp.fd.get());
    // Set on the open temporary file before it gets its final name, so the target never appears
    // with other permission bits. Unlike the mode given to open, this one is not cut by the umask.
    if (!ec)
        ec = resultOf(::fchmod(temp.fd.get(), newMode >= 0 ? static_cast<mode_t>(newMode) : mode));
    // release gives up ownership first, so the descriptor is not closed a second time by its
    // wrapper.
    if (!ec)
        ec = toDisk ? internal::syncAndClose(temp.fd) : resultOf(::close(temp.fd.release()));
    // Passing overwrite on matters when a target has appeared since the check at the top: without
    // overwrite the rename still refuses it.
    if (!ec)
        ec = renameEntry(temp.path, target, overwrite);
    if (!ec) {
        temp.path.clear(); // in place now: nothing to clean up
        // The rename is a change to the folder, so the folder is flushed too; otherwise a power
        // loss could undo the new name although the bytes are on disk.
        if (toDisk)
            internal::syncFolderOf(target);
    }
    return ec;
}

std::error_code setFileMode(const std::string& path, unsigned mode) {
    const std::string native = nativePath(path);
    // chmod would follow the link and change the file behind it.
    if (isSymbolicLink(native))
        return std::make_error_code(std::errc::operation_not_permitted);
    return resultOf(::chmod(native.c_str(), static_cast<mode_t>(mode)));
}

// For b the containing folder is examined, as b itself may not exist yet. If either stat fails the
// answer is false.
bool sameFileSystem(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(nativePath(a).c_str(), &sa) == 0 &&
           ::stat(internal::folderOf(nativePath(b)).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Entries are appended to out, which is not cleared first; after a read error it keeps those found
// so far.
std::error_code listFolder(const std::string& folder, const std::string& mask,
                           std::vector<FolderEntry>& out) {
    const std::string native = nativePath(folder);
    DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
    if (dir == nullptr) {
        return lastError();
    }
    const int dirFd = ::dirfd(dir);
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be zero before the call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !matchesWildcard(name, mask.empty() ? "*" : mask)) {
            continue;
        }
        FolderEntry item;
        item.name = name;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            item.isLink = true;
        }
        // This second look follows links. For a dangling link it fails and the type keeps its
        // default.
        if (::fstatat(dirFd, name.c_str(), &st, 0) == 0) {
            item.type = S_ISDIR(st.st_mode)   ? EntryType::Folder
                        : S_ISREG(st.st_mode) ? EntryType::File
                                              : EntryType::Other;
        }
        out.push_back(std::move(item));
        // The fstatat calls above may have left an error, which would otherwise pass for a readdir
        // failure at the end of the folder.
        errno = 0;
    }
    const std::error_code ec = errno != 0 ? lastError() : std::error_code();
    ::closedir(dir);
    return ec;
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool matchesWildcard(std::string_view name, std::string_view mask) {
    if (mask == "*.*") {
        mask = "*";
    }
    // Matches without recursion by remembering only the last star. For "abcb" against "a*b", the
    // star first takes nothing and "b" matches, but "c" is left over; the star then takes "b" and
    // next "bc", after which the final "b" ends both strings.
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            // Steps over a whole UTF-8 character, so "?" does not stop in the middle of a
            // multi-byte letter.
            n += utf8CharLength(name, n);
        } else if (m < mask.size() && filesLowerAscii(mask[m]) == filesLowerAscii(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1; // let the last star swallow one more character
            n = starName += utf8CharLength(name, starName);
        } else {
            return false;
        }
    }
    // Stars left over may match nothing, so "ab" fits "ab**"; any other rest of the mask means no
    // match.
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

} // namespace platform
