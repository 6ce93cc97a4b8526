/*
 * Turns the diagnostics of different database drivers into one set of error numbers, choosing by
 * dialect which evidence to trust: SQLite's result code and message text, or PostgreSQL's
 * SQLSTATE. A separate helper cuts the bracketed prefix off a message.
 */
#include "platform/db/DriverErrors.h"

namespace platform::db {

namespace {

// SQLite result codes (the primary code is the low byte of an extended one).
constexpr long kSqliteBusy = 5;
constexpr long kSqliteLocked = 6;
constexpr long kSqliteConstraint = 19;

long fromSqlite(long native, const std::string& message) {
    // An extended code such as 2067 (0x813) gives 19, a constraint failure.
    const long primary = native & 0xff;
    if (primary == kSqliteBusy || primary == kSqliteLocked) {
        return native::LockTimeout;
    }
    // Code 19 also covers NOT NULL and foreign key failures, so only the message wording singles
    // out a duplicate; the others keep their number.
    if (primary == kSqliteConstraint && (message.find("UNIQUE constraint failed") != std::string::npos ||
                                         message.find("PRIMARY KEY must be unique") != std::string::npos ||
                                         message.find("not unique") != std::string::npos)) {
        return native::DuplicateKey;
    }
    return native;
}

long fromPostgres(const std::string& state, long native) {
    if (state == "23505") {
        return native::DuplicateKey;
    }
    if (state == "55P03") {
        return native::LockTimeout;
    }
    if (state == "40P01") {
        return native::Deadlock;
    }
    return native;
}

} // namespace

long sqlServerNative(Dialect dialect, const std::string& state, long native, const std::string& message) {
    switch (dialect) {
    case Dialect::SQLite:
        return fromSqlite(native, message);
    case Dialect::PostgreSQL:
        return fromPostgres(state, native);
    default:
        return native;
    }
}

void splitOrigin(const std::string& text, std::string& origin, std::string& message) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == '[') {
        const size_t close = text.find(']', pos);
        // An unclosed bracket stays in the message, so origin and message together still make up
        // the whole text.
        if (close == std::string::npos) {
            break;
        }
        pos = close + 1;
    }
    origin = text.substr(0, pos);
    message = text.substr(pos);
}

} // namespace platform::db
