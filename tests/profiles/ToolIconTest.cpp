#include <gtest/gtest.h>

#include <filesystem>

#include "ProfilesTestSupport.h"
#include "profiles/ToolInfoList.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

/// Raw RGBA bytes of a picture as ImageMagick reads it.
std::string rgbaOf(const std::string& picture) {
    return kytest::run({"convert", picture, "-depth", "8", "rgba:-"}).out;
}

class ToolIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kytest::haveProgram("icotool") || !kytest::haveProgram("convert"))
            KY_SKIP_WITHOUT_PEER("icotool (icoutils) and convert (imagemagick) are needed");
        for (const char* size : {"16", "32"})
            ASSERT_EQ(
                kytest::run({"convert", "-size", std::string(size) + "x" + size, "gradient:#2040c0-#e0a010",
                             "-depth", "8", "PNG32:" + dir.file(std::string("i") + size + ".png")})
                    .exitCode,
                0);
        ASSERT_EQ(kytest::run({"icotool", "-c", "-o", dir.file("tool,x.ico"), dir.file("i16.png"),
                               dir.file("i32.png")})
                      .exitCode,
                  0);
        kytest::writeFile(dir.file("program"), "#!/bin/sh\n");
    }
    ToolInfoList load(const std::string& icon, const std::string& exe) {
        ToolInfoList tools;
        tools.load(*kytest::settingsFrom("[FINDPROGRAM]\nLIST=T\n[FINDPROGRAM:T]\nEXE=" + exe +
                                         "\nICON=" + icon + "\n"),
                   "FINDPROGRAM", true, 20);
        return tools;
    }
    kytest::TempDir dir;
};

TEST_F(ToolIconTest, SmallIconSitsCentredInTheMenuIcon) {
    ToolInfoList tools = load(dir.file("tool,x.ico") + ", 0", dir.file("program"));
    const ToolIcon* icon = tools.getIcon(0);
    ASSERT_NE(icon, nullptr) << "the file name is cut at the last comma";
    ASSERT_EQ(icon->edge(), 20);
    const std::string expected = rgbaOf(dir.file("i16.png"));
    ASSERT_EQ(expected.size(), 16u * 16u * 4u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
            ASSERT_EQ(icon->isOpaque(x, y), inside) << x << "," << y;
            if (!inside)
                continue;
            const std::size_t at = static_cast<std::size_t>(((y - 2) * 16 + (x - 2)) * 4);
            const std::uint32_t pixel = icon->color.row(y)[x];
            EXPECT_EQ((pixel >> 16) & 0xFF, static_cast<unsigned char>(expected[at])) << x << "," << y;
            EXPECT_EQ((pixel >> 8) & 0xFF, static_cast<unsigned char>(expected[at + 1])) << x << "," << y;
            EXPECT_EQ(pixel & 0xFF, static_cast<unsigned char>(expected[at + 2])) << x << "," << y;
        }

    // The exact small edge takes the icon as it is.
    ASSERT_TRUE(tools[0]->loadIcon(16));
    EXPECT_EQ(tools.getIcon(0)->edge(), 16);
}

TEST_F(ToolIconTest, ToolsWithoutAnIconTheyCanShow) {
    struct Case {
        std::string icon;
        std::string exe;
    };
    const Case cases[] = {
        {dir.file("tool,x.ico") + ",3", dir.file("program")}, // one icon per picture file
        {"", dir.file("program")},                            // a program file holds no icons
        {"", "https://viewer.example/"},
        {dir.file("missing.ico"), dir.file("program")},
        {dir.file("program"), dir.file("program")}, // not a picture
    };
    for (const Case& c : cases) {
        ToolInfoList tools = load(c.icon, c.exe);
        EXPECT_EQ(tools.getIcon(0), nullptr) << c.icon << " " << c.exe;
    }
    ToolInfoList png = load(dir.file("i16.png"), "https://viewer.example/");
    ASSERT_NE(png.getIcon(0), nullptr);
    EXPECT_EQ(png.getIcon(0)->edge(), 20);
}

} // namespace
