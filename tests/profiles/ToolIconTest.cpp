/*
 * Checks how the menu icon of a tool is found, decoded and fitted, using pictures made with
 * ImageMagick and icoutils and read back through ImageMagick for comparison. The fixture makes a
 * fresh set of files for each test, and its load turns one pair of ICON and EXE into a
 * ToolInfoList with icons for an edge of 20. An icon comes from the file that ICON names or, when
 * it names none, from the desktop entry that starts the program. Where neither gives a usable
 * picture, getIcon returns null.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ProfilesTestSupport.h"
#include "platform/gfx/PictureDecoder.h"
#include "profiles/ToolInfoList.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

/// Raw RGBA bytes of a picture as ImageMagick reads it.
std::string rgbaOf(const std::string& picture) {
    // Four bytes a pixel, row by row from the top, so pixel (x, y) of a picture w wide starts at
    // (y * w + x) * 4.
    return kytest::run({"convert", picture, "-depth", "8", "rgba:-"}).out;
}

class ToolIconTest : public ::testing::Test {
protected:
    // The icon file has a comma in its name to test where ICON is split, and holds two sizes so
    // that the loader has to choose one. The program is a plain script with no picture in it. A
    // fatal failure here keeps the test body from running with half the files.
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
            // The margin is (20 - 16) / 2 = 2, so the picture covers 2 to 17 both ways. A picture
            // stretched to 20 would fail here, as its border would be opaque.
            const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
            ASSERT_EQ(icon->isOpaque(x, y), inside) << x << "," << y;
            if (!inside)
                continue;
            const std::size_t at = static_cast<std::size_t>(((y - 2) * 16 + (x - 2)) * 4);
            const std::uint32_t pixel = icon->color.row(y)[x];
            // Red sits in bits 16 to 23, green and blue below it. The cast is needed because char
            // may be signed, and a byte of 0xE0 would then compare as a negative number.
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
    // A web address as the program does not stand in the way of a picture that ICON names
    // outright; the same address without ICON gave no icon above.
    ToolInfoList png = load(dir.file("i16.png"), "https://viewer.example/");
    ASSERT_NE(png.getIcon(0), nullptr);
    EXPECT_EQ(png.getIcon(0)->edge(), 20);
}

TEST_F(ToolIconTest, AProgramWithoutAnIconShowsTheIconOfTheDesktopEntryThatStartsIt) {
    // The desktop's folders are the test's own.
    const std::string home = dir.file("home/");
    const std::string shared = dir.file("shared/");
    for (const std::string& folder : {home + "applications", shared + "icons/hicolor/16x16/apps",
                                      shared + "icons/hicolor/48x48/apps", shared + "pixmaps"})
        std::filesystem::create_directories(folder);
    // Must be set before load, which searches these folders. The entry lies in the home folder and
    // the icons in the shared one, so both have to be looked through, and the absent /nowhere must
    // be passed over.
    kytest::ScopedEnv dataHome("XDG_DATA_HOME", home);
    kytest::ScopedEnv dataDirs("XDG_DATA_DIRS", "/nowhere:" + shared);
    std::filesystem::copy_file(dir.file("i16.png"), shared + "icons/hicolor/16x16/apps/viewer.png");
    std::filesystem::copy_file(dir.file("i32.png"), shared + "icons/hicolor/48x48/apps/viewer.png");
    std::filesystem::copy_file(dir.file("i32.png"), shared + "pixmaps/other.png");

    const std::string program = dir.file("program");
    struct Case {
        std::string entry;
        const char* picture; // the picture the icon shows; null: no icon
    };
    const auto entry = [](const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys; };
    const Case cases[] = {
        // The theme's size of at least the small edge comes first.
        {entry("Exec=" + program + " %f\nIcon=viewer\n"), "i16.png"},
        {entry("Exec=\"" + program + "\" --x\nIcon=viewer\n"), "i16.png"},
        {entry("Exec=program %U\nIcon=viewer\n"), "i16.png"}, // a bare name matches by name
        {entry("TryExec=" + program + "\nExec=sh -c x\nIcon=other\n"), "i32.png"}, // from pixmaps
        {entry("Exec=" + program + "\nIcon=" + dir.file("i32.png") + "\n"), "i32.png"},
        {entry("Exec=/elsewhere/program\nIcon=viewer\n"), nullptr}, // another program of that name
        {entry("Exec=" + program + "\nIcon=viewer\nNoDisplay=true\n"), "i16.png"}, // only not in menus
        {entry("Exec=" + program + "\nIcon=viewer\nHidden=true\n"), nullptr},      // removed
        {entry("Exec=" + program + "\nIcon=../../16x16/apps/viewer\n"), nullptr},  // a name, not a path
        {entry("Exec=" + program + "\nIcon=missing\n"), nullptr},
        {"[Desktop Entry]\nType=Link\nExec=" + program + "\nIcon=viewer\n", nullptr},
        {entry("Exec=other\n[Desktop Action New]\nExec=" + program + "\nIcon=viewer\n"), nullptr},
    };
    for (const Case& c : cases) {
        // The same file is rewritten on each pass, so a new list has to read the entries afresh;
        // one kept from an earlier pass would give the wrong icon.
        kytest::writeFile(home + "applications/viewer.desktop", c.entry);
        ToolInfoList tools = load("", program);
        const ToolIcon* icon = tools.getIcon(0);
        if (c.picture == nullptr) {
            EXPECT_EQ(icon, nullptr) << c.entry;
            continue;
        }
        ASSERT_NE(icon, nullptr) << c.entry;
        ASSERT_EQ(icon->edge(), 20);
        // The picture at 16 pixels, centred: its middle pixel sits at the icon's middle.
        const std::string expected =
            rgbaOf(std::string(c.picture) == "i16.png" ? dir.file("i16.png") : dir.file("i32.png"));
        const std::size_t side = std::string(c.picture) == "i16.png" ? 16 : 32;
        // For the 16 pixel picture this is (8 * 16 + 8) * 4 = 544, for the 32 pixel one (16 * 32 +
        // 16) * 4 = 2112. With a margin of 2, pixel 10 of the icon is pixel 8 of the fitted
        // picture.
        const std::size_t at = ((side / 2) * side + side / 2) * 4;
        const std::uint32_t pixel = icon->color.row(10)[10];
        // The tolerance allows for scaling 32 pixels down to 16. Red climbs from 0x20 to 0xE0 over
        // 16 rows, about 13 a row, so 24 stays below a shift of two rows.
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), static_cast<unsigned char>(expected[at]), 24)
            << c.entry;
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), static_cast<unsigned char>(expected[at + 2]), 24)
            << c.entry;
    }
}

TEST_F(ToolIconTest, AnIconFileIsReadOnlyUpToItsBound) {
    // A picture with more bytes after it than an icon file may hold shows nothing.
    std::string padded = kytest::readFile(dir.file("i16.png"));
    // One byte over the bound. The picture at the front is unchanged, so only the length sets this
    // file apart from the one that loads.
    padded.resize(ToolIcon::kMaxFileBytes + 1, '\0');
    kytest::writeFile(dir.file("padded.png"), padded);
    EXPECT_NE(load(dir.file("i16.png"), dir.file("program")).getIcon(0), nullptr);
    EXPECT_EQ(load(dir.file("padded.png"), dir.file("program")).getIcon(0), nullptr);
}

// An 8000 x 8000 picture with a broken checksum in the user's icon theme, named by every
// tool: scaling decodes a picture whole, so each tool once decoded it for seconds before the
// window could appear. It is refused by its declared size, and once.
TEST_F(ToolIconTest, AHugeBrokenPictureNamedByEveryToolHoldsNoStart) {
    const std::string huge = dir.file("huge.png");
    // Each row is a filter byte and 8000 grey bytes, 64008000 zeros in all, which pack small but
    // cost a full unpacking. The header chunk keeps its right checksum, so the declared size can
    // be read; only the pixel chunk gets a false one.
    const kytest::RunResult made =
        kytest::runPython("import struct, sys, zlib\n"
                          "def chunk(kind, data, crc=None):\n"
                          "    crc = zlib.crc32(kind + data) if crc is None else crc\n"
                          "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', crc)\n"
                          "side = 8000\n"
                          "pixels = zlib.compress(b'\\0' * ((side + 1) * side), 1)\n"
                          "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, "
                          "side, 8, 0, 0, 0, 0))\n"
                          "png += chunk(b'IDAT', pixels, 0) + chunk(b'IEND', b'')\n"
                          "open(sys.stdin.read(), 'wb').write(png)\n",
                          huge);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string settings = "[FINDPROGRAM]\nLIST=";
    std::string sections;
    for (int i = 0; i < 20; ++i) {
        // Builds T0,T1 and so on up to T19. The sections are gathered apart because the LIST line
        // must be complete before the first of them starts.
        settings += (i ? ",T" : "T") + std::to_string(i);
        sections +=
            "[FINDPROGRAM:T" + std::to_string(i) + "]\nEXE=" + dir.file("program") + "\nICON=" + huge + "\n";
    }
    // The toolkit's decoder, counted while the tools load.
    const platform::gfx::PictureDecoder installed = platform::gfx::setPictureDecoder({});
    // If this fails, no decoder was installed before, so the empty one left in place changes
    // nothing.
    ASSERT_TRUE(installed);
    int decodes = 0;
    platform::gfx::setPictureDecoder(
        [&installed, &decodes](std::span<const std::uint8_t> bytes, std::optional<platform::gfx::Size> size) {
            ++decodes;
            return installed(bytes, size);
        });
    const auto start = std::chrono::steady_clock::now();
    ToolInfoList tools;
    tools.load(*kytest::settingsFrom(settings + "\n" + sections), "FINDPROGRAM", true, 20);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Put back before the assertions: a failing ASSERT leaves the function at once, and the
    // wrapper would stay installed with references to locals that are gone.
    platform::gfx::setPictureDecoder(installed);
    ASSERT_EQ(tools.size(), 20u);
    for (std::size_t i = 0; i < tools.size(); ++i)
        EXPECT_EQ(tools.getIcon(i), nullptr);
    // Twenty decodings of 80 ms come to about 1600 ms, four times the bound, so one decoding has
    // ample room while one for each tool still fails.
    EXPECT_LT(elapsed, std::chrono::milliseconds(400)) << "some 80 ms a tool when each decodes it";
    EXPECT_EQ(decodes, 1) << "the file that failed is not read again";
}

} // namespace
