// The handler of data-changing statements against answers written by Python's struct (its own
// 7-bit length encoder) and sent by the stand-in server: the request returns when the statement
// ran and throws, with the server's words, when it did not.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace exec_sql_handler_test {

/// Writes one answer file per name into the folder given on standard input. The error texts are
/// Shift_JIS, the server's code page; the long one needs a two-byte length.
constexpr const char* kAnswerWriter = R"(
import struct, sys, os
folder = sys.stdin.read()
def length(n):
    groups = [n & 0x7F]
    n >>= 7
    while n:
        groups.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return struct.pack('%dB' % len(groups), *groups)
def record(tag, payload=b''):
    return struct.pack('B', tag) + length(len(payload)) + payload
END = struct.pack('B', 2)
answers = {
    'error': record(0xFF, 'テーブルがロックされています'.encode('cp932')),
    'long-error': record(0xFF, ('長い' * 100).encode('cp932')),
    'rows': record(1) + record(3) + record(5, b'1') + record(5, b'ok') + record(4) + END,
    'missing': record(0xF2, b'SaveComment.sql') + END,
    'empty-error': record(0xFF) + END,
    'nothing': b'',
}
for name, data in answers.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
)";

constexpr const char* kNoErrorText = "the server reported an error without a text";

/// The text the request threw, or "" when it returned.
std::string outcome(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZubReadException& e) {
        return std::string("threw: ") + e.what();
    }
    return "";
}

TEST(ExecSQLHandler, AnswersOfTheStandInTurnIntoReturnOrThrow) {
    util::loadMessageTable("en");
    kytest::TempDir answers;
    const kytest::RunResult written = kytest::runPython(kAnswerWriter, answers.path());
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const std::string served = answers.file("served");
    kytest::writeFile(served, "");
    kytest::ZubServerProcess server({"--sqlminus-answer", served});
    kytest::TempDir logs;
    LogWriter log{0, logs.path().c_str(), "server", 30};
    ZubRequester requester{&log};
    requester.setServerUrl(server.url(), "");

    struct Case {
        const char* answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"error", "threw: テーブルがロックされています"},
        {"long-error", "threw: " +
                           [] {
                               std::string text;
                               for (int i = 0; i < 100; ++i)
                                   text += "長い";
                               return text;
                           }()},
        {"rows", ""},
        {"missing", "threw: not found file"},
        {"empty-error", std::string("threw: ") + kNoErrorText},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        kytest::writeFile(served, kytest::readFile(answers.file(c.answer)));
        ExecSQLHandler handler;
        EXPECT_EQ(outcome([&] {
                      requester.request("sqlminus", "file=SaveComment.sql&id=1&no=1&comment=x&useex=0",
                                        handler, -1);
                  }),
                  c.expected)
            << c.answer;
    }
}

} // namespace exec_sql_handler_test
