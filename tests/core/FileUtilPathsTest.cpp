/*
 * Pins down the text rules for paths: separators, folder and extension, resolving against a base
 * file, replacing unusable characters and quoting. Most checks are tables of input and expected
 * output that need no files. One test uses a real temporary folder to show that cleaned text, once
 * joined to a target folder, cannot lead out of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files/FileUtil.h"
#include "support/TestSupport.h"

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(FileUtilPathsTest, AddBackslashWritesOneSlash) {
    const TextCase cases[] = {
        {"", ""},
        {"/data", "/data/"},
        {"/data/", "/data/"},
        {"C:\\WYN\\Kylite", "C:/WYN/Kylite/"},
        {"D:\\prof\\", "D:/prof/"},
        {"/data/表", "/data/表/"}, // in Shift_JIS its second byte is a backslash
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::addBackslash(c.input), c.expected) << c.input;
}

TEST(FileUtilPathsTest, FolderAndExtension) {
    // The last separator ends the folder and a bare drive counts as one, so C:b.txt gives C:
    // without a slash. An overlong folder gives an empty text instead of a cut one.
    const TextCase folders[] = {
        {"/a/b/c.txt", "/a/b/"}, {"C:\\a\\b.txt", "C:/a/"}, {"C:b.txt", "C:"},
        {"b.txt", ""},           {"/a/b/", "/a/b/"},        {"/" + std::string(5000, 'x') + "/f", ""},
    };
    for (const auto& c : folders)
        EXPECT_EQ(FileUtil::getFolder(c.input), c.expected) << c.input;
    // Only a dot in the last part counts, so the one in /a.b/c is ignored. A leading dot counts
    // too, making .hidden all extension.
    const TextCase extensions[] = {
        {"/a/1.2.840.10008.lzh", ".lzh"}, {"/a.b/c", ""}, {"file", ""}, {"C:\\dir.x\\name", ""},
        {"/a/.hidden", ".hidden"},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(FileUtil::getExtension(c.input), c.expected) << c.input;
}

TEST(FileUtilPathsTest, ResolvesAgainstTheBaseFilesFolder) {
    struct Case {
        std::string base;
        std::string path;
        std::string expected;
    };
    // Surplus .. parts stop at the root, which for a UNC path is server plus share: from
    // //srv/share/dir/, ../../x gives //srv/share/x. A path with its own drive only gets its
    // slashes changed, so D:/x/../y keeps its dots.
    const Case cases[] = {
        {"/opt/ky/KyLocal.ini", "tools/x.exe", "/opt/ky/tools/x.exe"},
        {"/opt/ky/KyLocal.ini", "../bin/./x", "/opt/bin/x"},
        {"/opt/ky/KyLocal.ini", "../../../x", "/x"},
        {"/opt/ky/KyLocal.ini", "/usr/bin/x", "/usr/bin/x"},
        {"C:\\ky\\a.ini", "\\tools\\x.exe", "C:/tools/x.exe"},
        {"C:\\ky\\a.ini", "\\\\srv\\share\\x", "//srv/share/x"},
        {"C:\\ky\\a.ini", "D:\\x\\..\\y", "D:/x/../y"},
        {"C:\\ky\\a.ini", "sub\\..\\..\\..\\x", "C:/x"},
        {"//srv/share/dir/a.ini", "../../x", "//srv/share/x"},
        {"a.ini", "../x/", "../x/"},
        {"/" + std::string(5000, 'd') + "/a.ini", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::resolvePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
    }
}

TEST(FileUtilPathsTest, ValidPathAndFileName) {
    // A colon survives only as the drive mark, so C:\a:b becomes C:/a_b. Each byte that is not
    // valid UTF-8 becomes one underscore. The split literal keeps abc from being read as more hex
    // digits.
    const TextCase paths[] = {
        {"C:\\a:b", "C:/a_b"},
        {"/export/山田 太郎/1.2.3  ", "/export/山田 太郎/1.2.3"},
        {"a*b?c\"d<e>f|g,h;i", "a_b_c_d_e_f_g_h_i"},
        {std::string("pid\x01\x7f", 5), "pid__"},
        {"\xff\xfe"
         "abc",
         "__abc"},
        {"ｶﾅ/ok", "ｶﾅ/ok"},
        {"../../etc/passwd", "__/__/etc/passwd"},
        {"a\\..\\..\\b", "a/__/__/b"},
        {"ok/./x", "ok/_/x"},
        {"a/.../b", "a/.../b"},
    };
    for (const auto& c : paths)
        EXPECT_EQ(FileUtil::toValidPath(c.input, '_'), c.expected) << c.input;
    const TextCase names[] = {
        {"a:b", "a_b"},     {"1.2.3/../x", "1.2.3_.._x"},
        {"..", "__"},       {".", "_"},
        {"...", "..."},     {"a\\b", "a_b"},
        {"name  ", "name"}, {"検査 ﾃｽﾄ", "検査 ﾃｽﾄ"},
    };
    for (const auto& c : names)
        EXPECT_EQ(FileUtil::toValidFileName(c.input, '_'), c.expected) << c.input;
}

TEST(FileUtilPathsTest, OutsideTextStaysInsideTheTargetFolder) {
    kytest::TempDir dir;
    // Resolved first because weakly_canonical below also follows links; a linked temporary folder
    // would otherwise look like a different place.
    const std::filesystem::path target = std::filesystem::canonical(dir.path());
    const std::string hostile[] = {"..",        "../..",  "..\\..\\x",  "/etc",
                                   "a/../../b", "./../x", "C:\\..\\..", ".. /.."};
    for (const auto& id : hostile) {
        for (const std::string& cleaned :
             {FileUtil::toValidPath(id, '_'), FileUtil::toValidFileName(id, '_')}) {
            // Joining an absolute path would discard target, so the ./ prefix keeps a leading
            // slash below it.
            const auto resolved = std::filesystem::weakly_canonical(target / ("./" + cleaned));
            const auto rel = resolved.lexically_relative(target);
            EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << id << " -> " << cleaned;
        }
    }
}

TEST(FileUtilPathsTest, QuotesPathsWithBlanks) {
    // Only a blank inside the text calls for quotes; a trailing one does not. A lone opening quote
    // does not count as quoted, so the text is wrapped again.
    const TextCase cases[] = {
        {"/opt/My Tools/x", "\"/opt/My Tools/x\""},
        {"\"/opt/My Tools/x\"", "\"/opt/My Tools/x\""},
        {"a b", "\"a b\""},
        {"a ", "a "},
        {"/no/blank", "/no/blank"},
        {"\"a b", "\"\"a b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUtil::quotePath(c.input), c.expected) << c.input;
}

} // namespace
