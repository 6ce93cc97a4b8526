/*
 * Checks how version texts are found in files, loaded modules and raw memory, and how libraries
 * are loaded by name. The tests build small files around a generated version block, or use the
 * project's own built binaries, then compare what the lookup functions return. Absent data is
 * expected as empty text or a null result, not as an exception.
 */
#include <gtest/gtest.h>

#include "core/system/DynamicLibrary.h"
#include "core/system/VersionInfo.h"
#include "platform/os/VersionBlock.h"
#include "support/TestSupport.h"

namespace {

class VersionInfoTest : public ::testing::Test {
protected:
    // The block is put between other bytes, so a reader that expects it at offset 0 or at the end
    // of the file fails.
    std::string fixture(const std::string& name, const std::map<std::string, std::string>& values) {
        const std::string path = dir.file(name);
        kytest::writeFile(path, "leading bytes\x01\x02" + platform::makeVersionBlock(values) + "trailing");
        return path;
    }
    kytest::TempDir dir;
};

TEST_F(VersionInfoTest, FileVersionFollowsTheProductVersion) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {fixture("KyClient.exe", {{"ProductVersion", "1, 2, 3, 4"}}), "1.2.3.4"},
        {fixture("Plain.exe", {{"ProductVersion", "2.1.10.0"}}), "2.1.10.0"},
        {fixture("NoVersion.exe", {{"FileDescription", "x"}}), ""},
        {fixture("KyLocal.ini", {{"ProductVersion", "5.5.5.5"}}), "0.0.0.0"},
        {fixture("KyLocal.INI", {{"ProductVersion", "5, 5, 5, 5"}}), "5.5.5.5"},
        {dir.file("Missing.exe"), ""},
        {dir.file("Missing.ini"), "0.0.0.0"},
    };
    kytest::writeFile(dir.file("Empty.INI"), "[section]\n");
    EXPECT_EQ(getFileVersion(dir.file("Empty.INI")), "");
    for (const Case& c : cases) {
        EXPECT_EQ(getFileVersion(c.path), c.expected) << c.path;
    }
}

TEST_F(VersionInfoTest, ReadsAllThreeTexts) {
    const auto info = getFileVersionInfo(fixture(
        "Tool.exe",
        {{"FileDescription", "DICOM save tool"}, {"ProductVersion", "3.0"}, {"LegalCopyright", "(C) us"}}));
    EXPECT_EQ(info.fileDescription, "DICOM save tool");
    EXPECT_EQ(info.productVersion, "3.0");
    EXPECT_EQ(info.legalCopyright, "(C) us");
    // The length is given because the text holds zero bytes. 9 + 1 + 9 + 1 + 1 makes 21, and the
    // literal's own terminator is the 22nd.
    kytest::writeFile(dir.file("Broken.exe"), std::string("KYVERINFO\0Unknown=1\0\0", 22));
    EXPECT_EQ(getFileVersionInfo(dir.file("Broken.exe")).productVersion, "");
}

TEST_F(VersionInfoTest, OurBinariesCarryTheirVersion) {
    // An empty module name asks for the running test program itself.
    EXPECT_EQ(getModuleVersionInfo("").fileDescription, "core tests");
    EXPECT_EQ(getModuleVersionInfo("").productVersion, "9.8.7.6");
    EXPECT_EQ(getFileVersionInfo(kytest::toolPath("ky-standin")).fileDescription,
              "kyclient stand-in program");
    EXPECT_EQ(getModuleVersionInfo("NotLoaded.dll").productVersion, "");
    const std::string plugin = std::string(KY_TEST_PLUGIN_DIR) + "/kytestplugin.dll";
    // Held in a local so that the plugin is still loaded when it is asked for by module name
    // below.
    DynamicLibrary library(plugin);
    ASSERT_NE(library.handle(), nullptr);
    EXPECT_EQ(getModuleVersionInfo(plugin).fileDescription, "loading test library");
    EXPECT_EQ(getFileVersion(std::string(KY_TEST_PLUGIN_DIR) + "/libkytestplugin.so"), "2.5.0.1");
}

// The program's own block is read where the loader put it: only whole blocks within the bytes
// given count.
TEST_F(VersionInfoTest, ABlockInMemoryIsReadWithinItsBytes) {
    const std::string block = platform::makeVersionBlock({{"ProductVersion", "4.3.2.1"}});
    const std::string padded = "lead\x01" + block;
    struct Case {
        const char* bytes;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {block.data(), block.size(), "4.3.2.1"},
        {padded.data(), padded.size(), "4.3.2.1"},
        {block.data(), block.size() - 1, ""}, // the closing empty text cut off
        {nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = platform::parseVersionBlock(c.bytes, c.size);
        // A failed parse is turned into empty text here. A block that parses but lacks the key
        // would make at() throw and fail the test.
        EXPECT_EQ(parsed ? parsed->at("ProductVersion") : std::string(), c.expected) << c.size;
    }
}

// A program's version comes from its own section, never from bytes that only look like a block:
// the section is found through the ELF section table, without reading the whole binary.
TEST_F(VersionInfoTest, ABinaryIsReadThroughItsVersionSectionOnly) {
    const std::string fake = platform::makeVersionBlock({{"ProductVersion", "6.6.6.6"}});
    const std::string withSection = dir.file("with-section");
    const std::string withoutSection = dir.file("without-section");
    ASSERT_EQ(kytest::run({"cp", kytest::toolPath("ky-standin"), withSection}).exitCode, 0);
    ASSERT_EQ(kytest::run({"objcopy", "--remove-section=.kyver", withSection, withoutSection}).exitCode, 0);
    for (const std::string& path : {withSection, withoutSection}) {
        // Bytes added at the end shift nothing that the ELF header and section table point to, so
        // both copies stay readable as binaries.
        kytest::writeFile(path, kytest::readFile(path) + fake);
    }
    // The fake block has no description, so this text can come only from the real section.
    EXPECT_EQ(getFileVersionInfo(withSection).fileDescription, "kyclient stand-in program");
    EXPECT_EQ(getFileVersionInfo(withSection).productVersion,
              getFileVersionInfo(kytest::toolPath("ky-standin")).productVersion);
    EXPECT_EQ(getFileVersionInfo(withoutSection).productVersion, "");
    // A file that is no binary is still searched, as fixtures are.
    kytest::writeFile(dir.file("data.bin"), std::string(100000, 'x') + fake);
    EXPECT_EQ(getFileVersionInfo(dir.file("data.bin")).productVersion, "6.6.6.6");
}

TEST_F(VersionInfoTest, LoadsLibrariesByWindowsStyleNames) {
    const std::string folder = KY_TEST_PLUGIN_DIR;
    // The ".dll" name, the backslash with ".DLL" and the real ".so" name must each reach the same
    // exported function.
    for (const std::string& name :
         {folder + "/kytestplugin.dll", folder + "\\kytestplugin.DLL", folder + "/libkytestplugin.so"}) {
        DynamicLibrary library(name);
        ASSERT_NE(library.handle(), nullptr) << name;
        auto entry = reinterpret_cast<int (*)(int)>(library.getProcAddress("kyTestEntry"));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(21), 42);
        EXPECT_EQ(library.getProcAddress("noSuchEntry"), nullptr);
        // The first free reports 1. After that the object is empty: another free gives 0 and
        // lookups give null, even for a name that was found before.
        EXPECT_EQ(library.free(), 1);
        EXPECT_EQ(library.free(), 0);
        EXPECT_EQ(library.getProcAddress("kyTestEntry"), nullptr);
    }
    // A failed load does not throw. The object stays usable and answers with null and 0.
    DynamicLibrary missing(folder + "/UNLHA32.dll");
    EXPECT_EQ(missing.handle(), nullptr);
    EXPECT_EQ(missing.getProcAddress("Unlha"), nullptr);
    EXPECT_EQ(missing.free(), 0);
}

} // namespace
