// Where the program finds the files it ships: beside its binary, in the installed prefix, then
// in the program folder.

#include "platform/os/ShippedFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/os/System.h"
#include "support/TestSupport.h"

namespace shipped_files_test {

namespace fs = std::filesystem;

/// A file of the relative name in one of the places, removed again with its folders.
class PlacedFile {
public:
    // m_top is the first component under base: for "a/sql/x.sql" it is base/a, so the destructor
    // removes the folders made here but not base itself. The relative path must not be empty,
    // since its first component is dereferenced.
    PlacedFile(const fs::path& base, const std::string& relative, const std::string& text)
        : m_top(base / *fs::path(relative).begin()) {
        const fs::path path = base / relative;
        fs::create_directories(path.parent_path());
        kytest::writeFile(path.string(), text);
    }
    ~PlacedFile() { fs::remove_all(m_top); }

private:
    fs::path m_top;
};

TEST(ShippedFilesTest, BesideTheBinaryThenThePrefixThenTheProgramFolder) {
    kytest::TempDir home;
    kytest::ScopedEnv env("KY_HOME", home.path());
    const fs::path binary = fs::path(platform::modulePath(nullptr)).parent_path();
    // The binary's folder and its prefix are real places shared between runs; the process id keeps
    // runs at the same time apart.
    const std::string relative = "ky-shipped-" + std::to_string(::getpid()) + "/sql/probe.sql";

    // With the binary in /b/bin the list is /b/bin/..., /b/share/kyclient/..., then the program
    // folder. Candidates are listed whether or not they exist.
    EXPECT_EQ(platform::shippedFileCandidates(relative),
              (std::vector<std::string>{(binary / relative).string(),
                                        (binary.parent_path() / "share/kyclient" / relative).string(),
                                        home.path() + relative}));
    EXPECT_EQ(platform::findShippedFile(relative), "") << "in none of them";

    // The files are placed from the last place to the first, so each new one must take over from
    // the one found before.
    PlacedFile inHome(home.path(), relative, "home");
    EXPECT_EQ(platform::findShippedFile(relative), home.path() + relative);
    {
        PlacedFile inPrefix(binary.parent_path() / "share/kyclient", relative, "prefix");
        EXPECT_EQ(platform::findShippedFile(relative),
                  (binary.parent_path() / "share/kyclient" / relative).string());
        PlacedFile beside(binary, relative, "beside");
        EXPECT_EQ(platform::findShippedFile(relative), (binary / relative).string());
    }
    // fs::remove deletes a folder only when it is empty, so an installed share folder with
    // contents stays; the error code keeps that case from throwing. The inner folder has to go
    // first.
    std::error_code kept; // the build's own prefix folders, when empty
    fs::remove(binary.parent_path() / "share/kyclient", kept);
    fs::remove(binary.parent_path() / "share", kept);
    // A folder of the name is no file.
    fs::create_directories(binary / relative);
    // The first place now holds a directory of that name, and the search must go on to the copy in
    // the program folder.
    EXPECT_EQ(platform::findShippedFile(relative), home.path() + relative);
    // No PlacedFile owns this folder, so it is removed by hand.
    fs::remove_all(binary / *fs::path(relative).begin());
}

TEST(ShippedFilesTest, AFirstStartWritesWhatIsFoundNowhereIntoTheProgramFolder) {
    kytest::TempDir home;
    kytest::ScopedEnv env("KY_HOME", home.path());
    const std::string tag = "ky-copies-" + std::to_string(::getpid());
    static const unsigned char kNew[] = {'n', 'e', 'w'};
    static const unsigned char kKept[] = {'s', 'h', 'i', 'p', 'p', 'e', 'd'};
    const std::string fresh = tag + "/lang/en/Texts.res";
    const std::string kept = tag + "/sql/Probe.sql";
    // The entries hold pointers into fresh and kept, so both strings must outlive the table. The
    // arrays have no closing zero, which is why their sizes are passed.
    const platform::ShippedFileData files[] = {{fresh.c_str(), kNew, sizeof kNew},
                                               {kept.c_str(), kKept, sizeof kKept}};
    PlacedFile own(home.path(), kept, "the site's own");

    // The result counts the files written: kept is already in the program folder, so only fresh
    // is, giving 1. The second call finds both and returns 0.
    EXPECT_EQ(platform::copyMissingShippedFiles(files, 2), 1);
    EXPECT_EQ(kytest::readFile(home.file(fresh)), "new");
    EXPECT_EQ(kytest::fileMode(home.file(fresh)), 0600u);
    EXPECT_EQ(kytest::fileMode(home.file(tag + "/lang/en")), 0700u);
    EXPECT_EQ(kytest::readFile(home.file(kept)), "the site's own") << "a file that is found stays";
    EXPECT_EQ(platform::copyMissingShippedFiles(files, 2), 0);
}

TEST(ShippedFilesTest, ModulesBesideTheBinaryThenInThePrefixThenInTheBuild) {
    const fs::path binary = fs::path(platform::modulePath(nullptr)).parent_path();
    EXPECT_EQ(
        platform::moduleCandidates("kyx.so", "/build/kyx.so"),
        (std::vector<std::string>{(binary / "kyx.so").string(),
                                  (binary.parent_path() / "lib/kyclient/kyx.so").string(), "/build/kyx.so"}));
    std::string refusal;
    EXPECT_EQ(platform::loadShippedModule("ky-no-such-module.so", "", &refusal), nullptr);
    EXPECT_EQ(refusal, "ky-no-such-module.so is not installed");
}

} // namespace shipped_files_test
