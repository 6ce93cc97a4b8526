#include "platform/db/internal/SqliteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::db::internal {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The "name=value" pairs of a connection string; a value in braces may hold ";".
std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eq = text.find('=', pos);
        if (eq == std::string::npos) {
            break;
        }
        std::string name = trimmed(text.substr(pos, eq - pos));
        std::size_t start = eq + 1;
        while (start < text.size() && text[start] == ' ') {
            ++start;
        }
        std::size_t end = 0;
        std::string value;
        if (start < text.size() && text[start] == '{') {
            const std::size_t close = text.find('}', start);
            end = close == std::string::npos ? text.size() : close + 1;
            value = text.substr(start + 1, (close == std::string::npos ? text.size() : close) - start - 1);
            end = std::min(text.find(';', end), text.size());
        } else {
            end = std::min(text.find(';', start), text.size());
            value = trimmed(text.substr(start, end - start));
        }
        pairs.emplace_back(std::move(name), std::move(value));
        pos = end + 1;
    }
    return pairs;
}

} // namespace

std::string sqliteFileOf(const std::string& connectString) {
    std::string driver;
    std::string database;
    for (const auto& [name, value] : attributesOf(connectString)) {
        if (::strcasecmp(name.c_str(), "driver") == 0) {
            driver = value;
        } else if (::strcasecmp(name.c_str(), "database") == 0) {
            database = value;
        }
    }
    if (::strcasestr(driver.c_str(), "sqlite") == nullptr || database.empty() || database == ":memory:" ||
        database.rfind("file:", 0) == 0) {
        return {};
    }
    return database;
}

void createPrivateSqliteFile(const std::string& connectString) {
    const std::string path = sqliteFileOf(connectString);
    if (path.empty()) {
        return;
    }
    // O_EXCL: a file made meanwhile by another program is left as it is. A failure is left to
    // the driver, which reports it with its own words.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600); // a umask without owner bits would leave the driver unable to open it
        ::close(fd);
    }
}

} // namespace platform::db::internal
