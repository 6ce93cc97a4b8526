#include "platform/db/internal/SqliteFile.h"

#include "platform/db/ConnectString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>

namespace platform::db::internal {

std::string sqliteFileOf(const std::string& connectString) {
    std::string driver;
    std::string database;
    for (const ConnectAttribute& attribute : connectAttributes(connectString)) {
        if (::strcasecmp(attribute.name.c_str(), "driver") == 0) {
            driver = attribute.value;
        } else if (::strcasecmp(attribute.name.c_str(), "database") == 0) {
            database = attribute.value;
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
