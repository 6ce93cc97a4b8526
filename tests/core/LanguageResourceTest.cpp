/*
 * Checks how language text files are found, parsed, refused and reported by util::getResource and
 * LanguageResource::load. The fixture points KY_HOME at a temporary folder, a test writes files
 * such as lang/en/KyClientConfig.res below it, and get() returns the handle together with the log
 * text. The log matters because a refused code, a missing companion and a bad file give the same
 * null handle. The last test leaves the fixture out and loads files from the source tree.
 */
#include "core/messages/LanguageResource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "support/TestSupport.h"

namespace {

// The log writer breaks a text at its line feeds into indented continuation lines; this joins
// them again with plain line feeds.
std::string flatten(const std::string& log) {
    std::string out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // A carriage return with its line feed becomes one line feed, and the spaces after it are
        // dropped, so "a\r\n  b" gives "a\nb". A carriage return or line feed on its own is copied
        // as it stands.
        if (log.compare(i, 2, "\r\n") == 0) {
            out += '\n';
            i += 1;
            while (i + 1 < log.size() && log[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        out += log[i];
    }
    return out;
}

// Points the program folder at a temporary folder for the length of a test.
class LanguageResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KY_HOME");
        // The value is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable. The flag beside it tells an unset variable from an empty one.
        m_oldHome = old != nullptr ? old : "";
        m_hadHome = old != nullptr;
        setenv("KY_HOME", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadHome) {
            setenv("KY_HOME", m_oldHome.c_str(), 1);
        } else {
            unsetenv("KY_HOME");
        }
    }

    void writeResource(const std::string& code, const std::string& name, const std::string& text) {
        std::filesystem::create_directories(home.path() + "lang/" + code);
        kytest::writeFile(home.path() + "lang/" + code + "/" + name + ".res", text);
    }

    // Runs getResource with a fresh log and gives the handle and the log text.
    std::unique_ptr<LanguageResource> get(const std::string& name, const std::string& code, std::string& log,
                                          int firstFlag = 1, int secondFlag = 1) {
        // The log folder is declared outside the writer's block so that it outlives the writer.
        // The text is read while the writer still exists, because the writer names its current
        // file.
        kytest::TempDir logDir;
        std::unique_ptr<LanguageResource> resource;
        {
            LogWriter writer(0, logDir.path().c_str(), "Test", 30);
            resource = util::getResource(name, code, &writer, firstFlag, secondFlag);
            log = flatten(kytest::readFile(writer.currentFile()));
        }
        return resource;
    }

    kytest::TempDir home;

private:
    std::string m_oldHome;
    bool m_hadHome = false;
};

TEST_F(LanguageResourceTest, PathIsBelowTheProgramFolder) {
    EXPECT_EQ(util::getResourcePath("KyClientConfig", "en"), home.path() + "lang/en/KyClientConfig.res");
}

TEST_F(LanguageResourceTest, LoadsTextsWithEscapes) {
    writeResource("en", "KyClientConfig",
                  "# window texts\n\nIDD_ABOUT.caption\tAbout\nIDS_HELLO\tone\\ttwo\\nthree\\\\\r\n");
    // With both flags at 1, KyClientConfig is refused unless its companion KyImageConfig loads
    // too; an empty file is enough for that.
    writeResource("en", "KyImageConfig", "");
    std::string log;
    auto resource = get("KyClientConfig", "en", log);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->size(), 2u);
    ASSERT_NE(resource->find("IDS_HELLO"), nullptr);
    EXPECT_EQ(*resource->find("IDS_HELLO"), "one\ttwo\nthree\\");
    EXPECT_EQ(*resource->find("IDD_ABOUT.caption"), "About");
    EXPECT_EQ(resource->find("IDS_MISSING"), nullptr);
    const std::string path = home.path() + "lang/en/KyClientConfig.res";
    EXPECT_NE(log.find("util::getResource START\nlang : en"), std::string::npos) << log;
    EXPECT_NE(log.find("getAvailableLang OK"), std::string::npos);
    EXPECT_NE(log.find("Resource path : " + path), std::string::npos);
    EXPECT_NE(log.find("libName : " + path), std::string::npos);
}

TEST_F(LanguageResourceTest, RefusesFilesNotInTheFormat) {
    // The texts break one rule apiece: a line needs a tab, a key must not be empty or occur twice,
    // a backslash must start a known escape, and the bytes must be UTF-8, where 0xff and 0xfe do
    // not occur.
    const char* bad[] = {"no tab here\n", "\tempty key\n", "KEY\tone\nKEY\ttwo\n", "KEY\tbad \\q escape\n",
                         "KEY\t\xff\xfe\n"};
    for (const char* text : bad) {
        writeResource("th", "KyViewerTexts", text);
        std::string log;
        EXPECT_EQ(get("KyViewerTexts", "th", log), nullptr) << text;
        EXPECT_NE(log.find("LoadLibrary ERROR\nError Message : "), std::string::npos) << log;
    }
}

TEST_F(LanguageResourceTest, AFolderOrFifoInPlaceOfTheFileIsRefusedUnread) {
    // Only a regular file is read: a FIFO would hold the start until something wrote to it.
    const std::string folder = home.path() + "lang/en/";
    std::filesystem::create_directories(folder + "KyViewerTexts.res");
    const std::string fifo = folder + "KyStampTexts.res";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder + "KyViewerTexts.res", fifo}) {
        SCOPED_TRACE(path);
        LanguageResource::LoadError error;
        auto loaded = std::async(std::launch::async, [&] { return LanguageResource::load(path, &error); });
        // The future from std::async waits for its task when it is destroyed, so a load stuck on
        // the FIFO has to be released before FAIL returns. Opening the write end does that, and
        // O_NONBLOCK keeps this open from blocking when there is no reader.
        if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked open go before failing.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            FAIL() << "reading a FIFO blocked";
        }
        EXPECT_EQ(loaded.get(), nullptr);
        EXPECT_EQ(error.code, EINVAL);
        EXPECT_FALSE(error.text.empty());
    }
}

TEST_F(LanguageResourceTest, CodeOutsideTheListTouchesNoFile) {
    std::string log;
    EXPECT_EQ(get("KyClientConfig", "fr", log), nullptr);
    EXPECT_NE(log.find("getAvailableLang ERROR"), std::string::npos);
    EXPECT_EQ(log.find("Resource path"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "lang"));
}

TEST_F(LanguageResourceTest, AMissingFileIsNamedOnceWithThePlacesLookedIn) {
    std::string first;
    std::string second;
    // The two calls have separate logs, so what was already reported is remembered outside the log
    // writer. The name is used by no other test here, which could otherwise use up the single
    // message.
    EXPECT_EQ(get("KyNeverShippedTexts", "mm", first), nullptr);
    EXPECT_EQ(get("KyNeverShippedTexts", "mm", second), nullptr);
    const std::string said =
        "The file lang/mm/KyNeverShippedTexts.res the program ships is missing (looked for ";
    EXPECT_NE(first.find(said), std::string::npos) << first;
    EXPECT_NE(first.find(home.path() + "lang/mm/KyNeverShippedTexts.res"), std::string::npos) << first;
    EXPECT_EQ(second.find(said), std::string::npos) << "said once: " << second;
}

TEST_F(LanguageResourceTest, MissingCompanionStopsBeforeTheOwnResources) {
    writeResource("en", "KyClientConfig", "A\tb\n");
    std::string log;
    EXPECT_EQ(get("KyClientConfig", "en", log), nullptr);
    // Error 2 is ENOENT, no such file. The path is that of the companion, although the resource
    // asked for exists.
    EXPECT_NE(log.find("GetLastErr : 2\nerror : " + home.path() + "lang/en/KyImageConfig.res\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Resource path"), std::string::npos);
}

TEST_F(LanguageResourceTest, FlagsChooseTheCompanions) {
    for (const char* name : {"KyClientConfig", "KyImageConfig", "KyConfConfig", "VeDuzozUdazConfig"}) {
        writeResource("id", name, "");
    }
    std::string log;
    // Flags 1 and 1 are satisfied by KyImageConfig. Flags 1 and 0 fail until KyLocalServerConfig
    // is written as well, and 0 and 0 still fail with these five files in place.
    EXPECT_NE(get("KyClientConfig", "id", log, 1, 1), nullptr);
    EXPECT_EQ(get("KyClientConfig", "id", log, 1, 0), nullptr);
    EXPECT_NE(log.find("KyLocalServerConfig.res"), std::string::npos) << log;
    writeResource("id", "KyLocalServerConfig", "");
    EXPECT_NE(get("KyClientConfig", "id", log, 1, 0), nullptr);
    EXPECT_EQ(get("KyClientConfig", "id", log, 0, 0), nullptr);
    // Other configuration names need no companions.
    EXPECT_NE(get("KyImageConfig", "id", log, 0, 0), nullptr);
}

TEST_F(LanguageResourceTest, AutoAndDefaultNameTheFolder) {
    std::string log;
    EXPECT_EQ(get("KyViewerTexts", "auto", log), nullptr);
    // The code auto is used literally as a folder name, not replaced by a detected language.
    EXPECT_NE(log.find("Resource path : " + home.path() + "lang/auto/KyViewerTexts.res"), std::string::npos);
    writeResource("default", "KyViewerTexts", "");
    EXPECT_NE(get("KyViewerTexts", "default", log), nullptr);
}

} // namespace

namespace {

// The resources shipped with the program are in the format the loader reads, and every language
// but Japanese has the client's own and its companion.
TEST(ShippedLanguageResourcesTest, LoadForEveryLanguage) {
    // load is called directly, so neither KY_HOME nor the companion rule takes part, and a failure
    // belongs to the one file named in the message.
    for (const char* code : {"en", "id", "mm", "th"}) {
        for (const char* name : {"KyClientConfig", "KyImageConfig"}) {
            const std::string path = std::string(KY_SOURCE_DIR) + "/data/lang/" + code + "/" + name + ".res";
            LanguageResource::LoadError error;
            EXPECT_NE(LanguageResource::load(path, &error), nullptr) << path << ": " << error.text;
        }
    }
}

} // namespace
