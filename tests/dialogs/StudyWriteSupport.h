#pragma once

// What the tests of the dialogs that write to the image server share: the stand-in's request
// bodies as sent, and the parameter texts those requests must carry, built by Python from the
// values (quotes doubled, then the CP932 bytes URL-encoded as the client encodes them).

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace dialogtest {

/// The parameter text of every request the stand-in logged ("file=..." of a "sqlminus"
/// request, or the whole parameter text of another function), in order.
inline std::vector<std::string> sentParameters(const kytest::ZubServerProcess& server,
                                               const std::string& function = "sqlminus") {
    std::vector<std::string> sent;
    const std::string lead = "MfcISAPICommand=" + function + "&";
    for (const std::string& line : server.requestLog()) {
        std::string body = line.substr(line.rfind('\t') + 1);
        if (body.size() >= 4 && body.compare(body.size() - 4, 4, "\\r\\n") == 0)
            body.erase(body.size() - 4);
        if (body.rfind(lead, 0) == 0)
            sent.push_back(body.substr(lead.size()));
    }
    return sent;
}

/// "file=<file>&name=value..." with each value as the server expects it, computed by Python's
/// urllib from the value's CP932 bytes with its single quotes doubled.
inline std::string expectedParameters(const std::string& file,
                                      const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> samples;
    for (const auto& pair : values)
        samples.push_back(pair.second);
    const std::vector<std::string> encoded = kytest::pythonForEach(
        "import urllib.parse\n"
        "out = urllib.parse.quote_plus(b.decode('utf-8').replace(\"'\", \"''\").encode('cp932'), safe='@*')",
        samples);
    std::string text = "file=" + file;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += "&" + values[i].first + "=" + encoded[i];
    return text;
}

/// The rows of a query on the stand-in's database, read with the sqlite3 shell: one line a row,
/// fields separated by "|".
inline std::vector<std::string> storedRows(const kytest::ZubServerProcess& server, const std::string& sql) {
    const kytest::RunResult result = kytest::run({"sqlite3", server.databasePath(), sql});
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < result.out.size()) {
        const std::size_t end = result.out.find('\n', start);
        rows.push_back(result.out.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return rows;
}

} // namespace dialogtest
