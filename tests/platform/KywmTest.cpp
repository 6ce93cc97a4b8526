#include <gtest/gtest.h>

#include "platform/os/Process.h"
#include "support/TestSupport.h"

namespace {

class KywmTest : public ::testing::Test {
protected:
    kytest::RunResult kywm(std::vector<std::string> args) {
        args.insert(args.begin(), kytest::toolPath("kywm"));
        return kytest::run(args);
    }
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(KywmTest, PlaysAnyProgramFromAShell) {
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame", "title": "KyImage",
        "replies": [{"message": 1066, "reply": 206}, {"message": 74, "dwData": 1038, "reply": 100},
                    {"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 200}]})");
    const auto find = kywm({"find", "kyimagel_mainframe"});
    EXPECT_EQ(find.exitCode, 0);
    // The tool prints the handle on a line of its own; the line end is cut so the number can be
    // used in arguments and searches.
    const std::string handle = find.out.substr(0, find.out.find('\n'));
    EXPECT_NE(kywm({"list"}).out.find(handle + "\t" + std::to_string(viewer.pid()) +
                                      "\tKyImageL_MainFrame\tKyImage"),
              std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // 0x42A is 1066, so the first two cases send the same message, once by class and once by "#"
    // and handle. A missing window prints -1 for a send and 0 for a find; refused arguments print
    // nothing.
    const Case cases[] = {
        {{"send", "KyImageL_MainFrame", "1066"}, 0, "206\n"},
        {{"send", "#" + handle, "0x42A", "0", "0"}, 0, "206\n"},
        {{"copydata", "KyImageL_MainFrame", "1038", "/Study \"1.2\""}, 0, "100\n"},
        {{"post", "KyImageL_MainFrame", "0x411", "1", "-1"}, 0, ""},
        {{"send", "NoSuchClass", "1066"}, 1, "-1\n"},
        {{"copydata", "NoSuchClass", "1038", "x"}, 1, "-1\n"},
        {{"find", "NoSuchClass"}, 1, "0\n"},
        {{"send", "KyImageL_MainFrame", "not-a-number"}, 2, ""},
        {{"frobnicate"}, 2, ""},
    };
    for (const Case& c : cases) {
        const auto result = kywm(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(result.out, c.out) << c.args[0] << " " << c.args[1];
    }
    EXPECT_TRUE(viewer.waitForLog({"\"dwData\":1038", "\"text\":\"/Study \\\"1.2\\\"\""}));
    // A post brings back no answer, so only the viewer's log shows that it arrived: 0x411 is
    // logged as 1041, and -1 keeps its sign.
    EXPECT_TRUE(viewer.waitForLog({"\"kind\":\"posted\"", "\"message\":1041", "\"lParam\":-1"}));

    // With --wait-exit the answer comes back only once the viewer has ended.
    const auto close = kywm({"send", "KyImageL_MainFrame", "1032", "--wait-exit", "100"});
    EXPECT_EQ(close.out, "100\n");
    EXPECT_TRUE(viewer.waitForExit(std::chrono::seconds(1)).has_value());

    // The same by handle.
    kytest::StandIn again(dir, R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 200}]})");
    // The first viewer has ended by now, so the class name leads to the new one.
    const std::string second = kywm({"find", "KyImageL_MainFrame"}).out;
    const auto byHandle =
        kywm({"send", "#" + second.substr(0, second.find('\n')), "1032", "--wait-exit", "100"});
    EXPECT_EQ(byHandle.out, "100\n");
    // Checked at once, without waiting: the wait for the viewer's end has to have happened inside
    // kywm.
    EXPECT_FALSE(platform::isProcessAlive(again.pid(), 0));
}

TEST_F(KywmTest, CopyDataTakesALargePayloadFromAFileOrStandardInput) {
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 74, "dwData": 1038, "reply": 100}]})");
    // A megabyte of command text, more than one argument can carry.
    std::string payload;
    // Each piece carries the length reached so far (0, then 17), so the text does not simply
    // repeat and its end can be recognised.
    while (payload.size() < 1024 * 1024)
        payload += "/Study 1.2.392." + std::to_string(payload.size()) + " ";
    // The last piece runs past the mark; the cut leaves exactly 1048576 bytes.
    payload.resize(1024 * 1024);
    const std::string path = dir.file("payload.txt");
    kytest::writeFile(path, payload);
    // The terminator is counted in cbData, so 1048577 is expected.
    const std::string sent = "\"cbData\":" + std::to_string(payload.size() + 1);

    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"copydata", "KyImageL_MainFrame", "1038", "--file", path}, ""},
        {{"copydata", "KyImageL_MainFrame", "1038", "--file", "-"}, payload},
    };
    for (const Case& c : cases) {
        // Both cases log the same size, so the wait below could be satisfied by the first case's
        // line; the count shows that this run added one.
        const std::size_t before = viewer.logLines().size();
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), kytest::toolPath("kywm"));
        const auto result = kytest::run(argv, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.args[4];
        EXPECT_EQ(result.out, "100\n") << c.args[4];
        ASSERT_TRUE(viewer.waitForLog({"\"dwData\":1038", sent})) << c.args[4];
        const std::vector<std::string> lines = viewer.logLines();
        ASSERT_GT(lines.size(), before);
        // The whole text arrived, ended by the terminator.
        EXPECT_NE(lines.back().find(payload.substr(payload.size() - 64)), std::string::npos);
    }

    // A payload that cannot be read, or given twice, sends nothing.
    EXPECT_EQ(kywm({"copydata", "KyImageL_MainFrame", "1038", "--file", dir.file("missing")}).exitCode, 2);
    EXPECT_EQ(kywm({"copydata", "KyImageL_MainFrame", "1038", "text", "--file", path}).exitCode, 2);
}

} // namespace
