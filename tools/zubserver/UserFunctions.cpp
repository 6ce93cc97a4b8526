// Users: the user list, the password encryption, the user-row templates and the usage record.
// Every value is bound; no request text is ever run as SQL.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "RecordStreamWriter.h"
#include "ZubServer.h"

namespace zub {

namespace {

// Written into every hash string, so a hash made earlier still tells its own count after this
// value changes.
constexpr int kHashRounds = 100000;

// Two lowercase digits per byte, high half first: 0x3A becomes "3a".
std::string hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

/// "pbkdf2-sha256$<rounds>$<salt>$<hash>" with a fresh random salt.
std::string saltedHash(const std::string& password) {
    // 16 salt bytes become 32 hex digits and the 32 hash bytes become 64. As the salt is new on
    // each call, the same password gives a different string each time, so two results can't be
    // compared as text.
    unsigned char salt[16];
    unsigned char hash[32];
    // Both calls return 1 on success. The || stops after a failed RAND_bytes, so no hash is ever
    // derived from an unfilled salt.
    if (RAND_bytes(salt, sizeof salt) != 1 ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, kHashRounds,
                          EVP_sha256(), sizeof hash, hash) != 1)
        throw std::runtime_error("cannot hash the password");
    return "pbkdf2-sha256$" + std::to_string(kHashRounds) + "$" + hex(salt, sizeof salt) + "$" +
           hex(hash, sizeof hash);
}

/// The server's user list: the name comes before the password in common-database mode unless
/// the server reports logins.
void writeUsers(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string folder = server.options().dataFolder;
    // Both options are compared with the exact text "true"; any other spelling counts as not set.
    const bool nameFirst =
        optionValue(folder, "USE_COMMONDB") == "true" && optionValue(folder, "REPORTLOGIN") != "true";
    const std::string columns = nameFirst ? "User_ID, User_Name, Password" : "User_ID, Password, User_Name";
    const std::string user = request.get("USER");
    // The placeholder is there only when a user is named, so the bind below must repeat the same
    // test. An empty USER lists everyone, in order of insertion into the table.
    auto statement =
        server.database().prepare("SELECT " + columns + " FROM UserInfo" +
                                  (user.empty() ? "" : " WHERE User_ID = ?") + " ORDER BY rowid");
    if (!user.empty())
        statement->bind(1, user);
    writeTextRows(*statement, writer);
}

/// A template value as the SQL string literal it is spliced into means it: the client doubles
/// every single quote.
std::string literal(const FormRequest& request, const std::string& name) {
    std::string value = request.get(name);
    // The search resumes after the quote that was kept. Four quotes therefore become two; resuming
    // at the same place would shrink them to one.
    for (std::size_t at = value.find("''"); at != std::string::npos; at = value.find("''", at + 1))
        value.erase(at, 1);
    return value;
}

/// A value the client made the body of an SQL Server string literal (escapeSQLString): doubled
/// quotes and the '+CHAR(n)+' pieces it writes for | _ [ ] ^ undone.
std::string literalBody(const FormRequest& request, const std::string& name) {
    const std::string text = request.get(name);
    static const std::string open = "'+CHAR(";
    static const std::string close = ")+'";
    std::string value;
    // Has no step of its own: each branch moves i past exactly what it consumed. For example
    // a'+CHAR(124)+'b copies a, turns the piece into | and copies b, giving a|b.
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, open.size(), open) == 0) {
            const std::size_t end = text.find(close, i + open.size());
            // A piece that opens but never closes is refused, so that no half-decoded ID reaches
            // the table.
            if (end == std::string::npos)
                throw std::runtime_error("bad CHAR piece");
            // The text between the markers is the decimal character code, 91 for [ as an example;
            // std::stoi throws when no number stands there.
            value += static_cast<char>(std::stoi(text.substr(i + open.size(), end - i - open.size())));
            i = end + close.size();
        } else if (text.compare(i, 2, "''") == 0) {
            value += '\'';
            // Both quotes are consumed together. A user's own '+CHAR( arrives with its quote
            // doubled, so after this step the rest starts at + and is copied as plain text instead
            // of being taken for a piece.
            i += 2;
        } else {
            value += text[i++];
        }
    }
    return value;
}

// The answer of a template that only writes: a result without rows. Handlers call it after the
// statement has run, so a statement that throws leaves no result behind.
void emptyResult(RecordStreamWriter& writer) {
    writer.resultBegin();
    writer.resultEnd();
}

} // namespace

// The handlers keep references to the server and its database, so both must outlive the
// registration.
void registerUserFunctions(ZubServer& server) {
    server.addFunction("getUserInfo", [&server](const FormRequest& request) {
        RecordStreamWriter writer(server.codec());
        writeUsers(server, request, writer);
        return Answer{200, "application/octet-stream", writer.bytes()};
    });
    // An empty password is answered without a field, as a server that cannot encrypt it.
    server.addFunction("getEncryption", [&server](const FormRequest& request) {
        RecordStreamWriter writer(server.codec());
        // Both values must match exactly. The refusal is an error record inside a normal 200
        // answer, so a client has to look at the record and not at the HTTP status.
        if (request.get("CONTEXT") != "PLAIN" || request.get("TYPE") != "TOLVARN") {
            writer.error("unknown encryption");
            return Answer{200, "application/octet-stream", writer.bytes()};
        }
        writer.resultBegin();
        if (!request.get("PASSWD").empty()) {
            writer.rowBegin();
            writer.field(saltedHash(request.get("PASSWD")));
            writer.rowEnd();
        }
        writer.resultEnd();
        return Answer{200, "application/octet-stream", writer.bytes()};
    });

    Database& db = server.database();
    server.addTemplate("userInfoEdit.sql", [&db](const FormRequest& request, RecordStreamWriter& writer) {
        // Adds the user or, when the ID exists, replaces name and password. The values are bound
        // by position and must follow the column list, which has the name before the password here
        // and after it in the common variant.
        db.run("INSERT INTO UserInfo (User_ID, User_Name, Password) VALUES (?, ?, ?)"
               " ON CONFLICT(User_ID) DO UPDATE SET User_Name = excluded.User_Name, Password = "
               "excluded.Password",
               {literal(request, "id"), literal(request, "name"), literal(request, "pass")});
        emptyResult(writer);
    });
    server.addTemplate("userInfoEditCommon.sql", [&db](const FormRequest& request,
                                                       RecordStreamWriter& writer) {
        // Create_ID is missing from the update part on purpose of the conflict rule: a later edit
        // changes Update_ID but keeps the creator stored first.
        db.run(
            "INSERT INTO UserInfo (User_ID, Password, User_Name, Create_ID, Update_ID) VALUES (?, ?, ?, ?, ?)"
            " ON CONFLICT(User_ID) DO UPDATE SET User_Name = excluded.User_Name, Password = "
            "excluded.Password,"
            " Update_ID = excluded.Update_ID",
            {literal(request, "id"), literal(request, "pass"), literal(request, "name"),
             literal(request, "createid"), literal(request, "updateid")});
        emptyResult(writer);
    });
    server.addTemplate("userInfoDelete.sql", [&db](const FormRequest& request, RecordStreamWriter& writer) {
        // An unknown ID deletes nothing and is still answered with the empty result.
        db.run("DELETE FROM UserInfo WHERE User_ID = ?", {literal(request, "id")});
        emptyResult(writer);
    });
    server.addTemplate("userInfoDeleteCommon.sql",
                       [&db](const FormRequest& request, RecordStreamWriter& writer) {
                           db.run("DELETE FROM UserInfo WHERE User_ID = ?", {literal(request, "id")});
                           emptyResult(writer);
                       });
    // Round membership: one row per user who may do rounds.
    server.addTemplate("addRoundUser.sql", [&db](const FormRequest& request, RecordStreamWriter& writer) {
        // Adding a member twice keeps the one row and reports no error.
        db.run("INSERT OR IGNORE INTO RoundUser (User_ID) VALUES (?)", {literalBody(request, "id")});
        emptyResult(writer);
    });
    server.addTemplate("delRoundUser.sql", [&db](const FormRequest& request, RecordStreamWriter& writer) {
        // Decodes the ID the same way as addRoundUser, otherwise an ID containing _ or | would not
        // match its stored row.
        db.run("DELETE FROM RoundUser WHERE User_ID = ?", {literalBody(request, "id")});
        emptyResult(writer);
    });
    server.addTemplate("SetUsageInfo.sql", [&db](const FormRequest& request, RecordStreamWriter& writer) {
        // Entry is not listed, so the table's default fills in the current time, which SQLite
        // gives in UTC.
        db.run("INSERT INTO UsageInfo (IP, Host_Name, Version, Type) VALUES (?, ?, ?, ?)",
               {literal(request, "ip"), literal(request, "hostName"), literal(request, "version"),
                literal(request, "type")});
        emptyResult(writer);
    });
}

} // namespace zub
