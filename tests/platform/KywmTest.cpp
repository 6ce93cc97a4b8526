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
    const std::string handle = find.out.substr(0, find.out.find('\n'));
    EXPECT_NE(kywm({"list"}).out.find(handle + "\t" + std::to_string(viewer.pid()) +
                                      "\tKyImageL_MainFrame\tKyImage"),
              std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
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
    EXPECT_TRUE(viewer.waitForLog({"\"kind\":\"posted\"", "\"message\":1041", "\"lParam\":-1"}));

    // With --wait-exit the answer comes back only once the viewer has ended.
    const auto close = kywm({"send", "KyImageL_MainFrame", "1032", "--wait-exit", "100"});
    EXPECT_EQ(close.out, "100\n");
    EXPECT_TRUE(viewer.waitForExit(std::chrono::seconds(1)).has_value());

    // The same by handle.
    kytest::StandIn again(dir, R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 200}]})");
    const std::string second = kywm({"find", "KyImageL_MainFrame"}).out;
    const auto byHandle =
        kywm({"send", "#" + second.substr(0, second.find('\n')), "1032", "--wait-exit", "100"});
    EXPECT_EQ(byHandle.out, "100\n");
    EXPECT_FALSE(platform::isProcessAlive(again.pid(), 0));
}

} // namespace
