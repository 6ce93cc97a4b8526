// The client's start-up file associations in a temporary program folder, XDG_DATA_HOME and
// XDG_CONFIG_HOME (never the user's): the hive read back by Python, what is left alone, a
// failing write, the volume viewer, and the desktop's own tools reading the exported files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/system/SystemHelpers.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/ShellNotify.h"
#include "shell/ClientFileIcons.h"
#include "shell/FileAssociations.h"
#include "shell/KyClientApp.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace file_associations_test {

namespace reg = platform::registry;

/// The hive as Python reads it: "key=value" lines, one per key with a default value, the value's
/// quotes and escapes undone.
constexpr const char* kHiveReader = R"(
import configparser, json, sys
text = open(sys.stdin.read(), encoding='utf-8').read()
c = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)
c.optionxform = str
c.read_string(text.split('\n', 1)[1])
for section in c.sections():
    if '@' in c[section]:
        print(section.split('\\', 1)[1] + '=' + json.loads(c[section]['@']))
)";

// Each extension has a ProgID of its own. The tests look the pairs up by extension, so the order
// of the rows does not matter to them.
const char* const kOwnTypes[][2] = {
    {".prs", "KyClient.presentation"}, {".prsa", "KyClient.presentationA"},
    {".pr1", "KyClient.stackstate"},   {".pr1a", "KyClient.stackstateA"},
    {".uidl", "KyClient.uidlist"},     {".prx", "KyClient.presentationX"},
};

// Members are initialised in the order they are declared, and the fixture relies on it: the folder
// comes first, then the environment variables that point into it, then the hook, and only then the
// application object. They are destroyed in reverse, so the application goes while its folder and
// environment still stand.
class FileAssociationsTest : public testing::Test {
protected:
    // setChangeHook returns the hook that was set before, which is kept for the destructor. The
    // new hook only counts, so tests that need the export set another one themselves.
    FileAssociationsTest()
        : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.file("data")),
          m_config("XDG_CONFIG_HOME", m_dir.file("config")),
          m_hook(platform::shell::setChangeHook([this](long) { ++notices; })) {
        // The failure test searches the log for an English sentence, so the table is loaded before
        // anything can be logged.
        util::loadMessageTable("en");
        kytest::writeFile(m_dir.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
        // The qualified call runs the base class's start-up alone, without the client's own
        // InitInstance, so the types are registered only when a test asks for it. EXPECT is used
        // because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(app.KyApp::InitInstance());
    }
    // The hook captures this object, so it must not outlive the fixture.
    ~FileAssociationsTest() override { platform::shell::setChangeHook(m_hook); }

    /// Every key with a default value, as Python reads the hive's file.
    std::map<std::string, std::string> hive() const {
        // A hive that does not exist yet gives an empty map, so tests can count keys without
        // checking for the file first.
        std::map<std::string, std::string> keys;
        if (!std::filesystem::exists(reg::ClassesRoot::hivePath()))
            return keys;
        // The script takes the path on its standard input. It drops the file's first line before
        // parsing and cuts each section name after its first backslash, so the keys here are
        // relative, such as ".prs".
        const kytest::RunResult read = kytest::runPython(kHiveReader, reg::ClassesRoot::hivePath());
        EXPECT_EQ(read.exitCode, 0) << read.err;
        std::size_t begin = 0;
        // The output ".prs=KyClient.presentation" plus a newline has its line end at 26, so begin
        // becomes 27, the size of the output, and the loop stops. A last line without a newline
        // gives npos: substr then takes the rest and begin jumps to the end.
        while (begin < read.out.size()) {
            const std::size_t end = read.out.find('\n', begin);
            const std::string line = read.out.substr(begin, end - begin);
            // The split is at the first equals sign, so a value may contain more of them.
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                keys[line.substr(0, equals)] = line.substr(equals + 1);
            begin = end == std::string::npos ? read.out.size() : end + 1;
        }
        return keys;
    }
    /// The open command the hive holds for an extension's ProgID; empty when none.
    std::string command(const std::map<std::string, std::string>& keys, const std::string& extension) const {
        // Two steps, as the desktop would take them: ".uidl" leads to "KyClient.uidlist", and the
        // command is then the default value of "KyClient.uidlist\Shell\open\command".
        const auto progId = keys.find(extension);
        if (progId == keys.end())
            return {};
        const auto open = keys.find(progId->second + "\\Shell\\open\\command");
        return open == keys.end() ? std::string() : open->second;
    }
    std::string log() const {
        std::string all;
        // The order in which the iterator visits files is unspecified, so the joined text is good
        // for searching but not for comparing the order of entries from different files.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path()))
            if (entry.path().extension() == ".log")
                all += kytest::readFile(entry.path().string());
        return all;
    }

    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::ScopedEnv m_config;
    kytest::RuntimeDir m_runtime;
    // The hook that was in place before this fixture, put back by the destructor.
    platform::shell::ChangeHook m_hook;
    KyClientApp app;
    // Calls of the counting hook; it stays at 0 in tests that replace the hook.
    int notices = 0;
    // The command is built from the same module path that the registration is checked against, so
    // in these tests the running test program stands for the client.
    const std::string ownCommand = associationCommand(util::getModuleFilePath());
};

TEST_F(FileAssociationsTest, WritesTheSixOwnTypesOnceAndTellsTheDesktopEachTime) {
    ASSERT_TRUE(app.registerFileTypes());
    EXPECT_EQ(notices, 1);
    const auto keys = hive();
    for (const auto& [extension, progId] : kOwnTypes) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(keys.at(extension), progId);
        EXPECT_EQ(command(keys, extension), ownCommand);
    }
    EXPECT_EQ(keys.at("KyClient.uidlist"), "Ky Morvel Study list");
    // Index 5 is the picture for anonymized presentations, as the icon test at the end of the file
    // maps it.
    EXPECT_EQ(keys.at("KyClient.presentationA\\DefaultIcon"), util::getModuleFilePath() + ",5");
    // The default value of the Shell key names the verb that a plain open uses.
    EXPECT_EQ(keys.at("KyClient.stackstate\\Shell"), "open");
    EXPECT_EQ(keys.count(".ivp"), 0u) << "no volume viewer in the program folder";

    // All in place: nothing is written, the desktop is told all the same.
    const auto written = std::filesystem::last_write_time(reg::ClassesRoot::hivePath());
    int writes = 0;
    // The writer passed in counts its calls and reports success, so an unneeded write shows up in
    // the count instead of ending the registration early.
    ASSERT_TRUE(app.registerFileTypes([&](auto&&...) { return ++writes > 0; }));
    EXPECT_EQ(writes, 0);
    // The file's time also catches a write that does not go through the writer passed in.
    EXPECT_EQ(std::filesystem::last_write_time(reg::ClassesRoot::hivePath()), written);
    EXPECT_EQ(notices, 2);
}

TEST_F(FileAssociationsTest, SeesWhatAnotherProgramChangedInTheHive) {
    // The hive is read once while nobody changes it; a change by another program is read anew.
    ASSERT_TRUE(app.registerFileTypes());
    // This makes sure that the hive has been read in this process before the edit, so a stale copy
    // would be noticed below.
    ASSERT_TRUE(isFileTypeRegistered(".uidl", "KyClient.uidlist", ownCommand));
    // Only the quoted default value matches the replacement, so the section names of the ProgID
    // stay as they are and only the link from ".uidl" changes.
    const kytest::RunResult edit =
        kytest::runPython("import sys\npath = sys.stdin.read()\ntext = open(path, encoding='utf-8').read()\n"
                          "open(path, 'w', encoding='utf-8').write(text.replace('@=\"KyClient.uidlist\"', "
                          "'@=\"Other.list\"'))\n",
                          reg::ClassesRoot::hivePath());
    ASSERT_EQ(edit.exitCode, 0) << edit.err;
    EXPECT_FALSE(isFileTypeRegistered(".uidl", "KyClient.uidlist", ownCommand));
    const auto value = reg::ClassesRoot::queryDefault(".uidl");
    ASSERT_TRUE(value.has_value());
    // The stored bytes include the terminating null character, so the expected text needs one too.
    EXPECT_EQ(value->bytes, std::string("Other.list") + '\0');
    // The start-up takes the type back; the next start finds it in place.
    ASSERT_TRUE(app.registerFileTypes());
    EXPECT_TRUE(isFileTypeRegistered(".uidl", "KyClient.uidlist", ownCommand));
}

TEST_F(FileAssociationsTest, OneOperationReadsOneViewOfTheHive) {
    // Within a read scope the hive's file is looked at once; a change by another program shows
    // in the next operation, a change through this process at once.
    ASSERT_TRUE(app.registerFileTypes());
    // The edit writes a second file and renames it over the hive, so a reader sees either the old
    // content or the new one, never half of it. The ASSERT inside leaves only the lambda, not the
    // test.
    const auto editHive = [](const std::string& from, const std::string& to) {
        const kytest::RunResult edit = kytest::runPython(
            "import sys\npath = sys.stdin.read()\ntext = open(path, encoding='utf-8').read()\n"
            "open(path + '.new', 'w', encoding='utf-8').write(text.replace('" +
                from + "', '" + to + "'))\nimport os\nos.rename(path + '.new', path)\n",
            reg::ClassesRoot::hivePath());
        ASSERT_EQ(edit.exitCode, 0) << edit.err;
    };
    {
        // The view lasts until the closing brace; the query after it is the next operation.
        const reg::ReadScope oneView;
        EXPECT_TRUE(isFileTypeRegistered(".uidl", "KyClient.uidlist", ownCommand));
        editHive("@=\"KyClient.uidlist\"", "@=\"Other.list\"");
        // The file already says "Other.list", but the view taken by the check before the edit
        // still answers.
        EXPECT_TRUE(isFileTypeRegistered(".uidl", "KyClient.uidlist", ownCommand));
        // A write of this process inside the scope renews the view.
        ASSERT_TRUE(reg::ClassesRoot::setDefault("KyClient.prsview", "written here"));
        EXPECT_EQ(reg::ClassesRoot::queryDefault("KyClient.prsview")->bytes,
                  std::string("written here") + '\0');
        // The write was added to what the file held at that moment. Had it been built from the
        // older view, it would have put "KyClient.uidlist" back and undone the other program's
        // change.
        EXPECT_EQ(reg::ClassesRoot::queryDefault(".uidl")->bytes, std::string("Other.list") + '\0');
        editHive("@=\"Other.list\"", "@=\"Third.list\"");
        // The renewed view is fixed in its turn, so the second foreign edit stays hidden until the
        // scope ends.
        EXPECT_EQ(reg::ClassesRoot::queryDefault(".uidl")->bytes, std::string("Other.list") + '\0');
    }
    EXPECT_EQ(reg::ClassesRoot::queryDefault(".uidl")->bytes, std::string("Third.list") + '\0');
}

TEST_F(FileAssociationsTest, TakesOverMovedAndForeignAssociationsButNotDescriptionsOrIcons) {
    // A moved program, another program's ".prs", and a changed description and icon of ".uidl".
    for (const auto& [extension, progId] : kOwnTypes)
        ASSERT_TRUE(
            writeFileType(extension, progId, "old", associationCommand("/old/kyclient"), "/old/kyclient,1"));
    // After the loop this points ".prs" at a foreign ProgID, while "KyClient.presentation" keeps
    // the old path. The type therefore needs both its link and its command set right.
    ASSERT_TRUE(writeFileType(".prs", "Other.state", "other", "\"/usr/bin/other\" \"%1\"", "other,0"));
    ASSERT_TRUE(app.registerFileTypes());
    auto keys = hive();
    for (const auto& [extension, progId] : kOwnTypes) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(keys.at(extension), progId);
        EXPECT_EQ(command(keys, extension), ownCommand);
    }
    // Only the link from the extension is taken back; the foreign ProgID keeps its own command.
    EXPECT_EQ(keys.at("Other.state\\Shell\\open\\command"), "\"/usr/bin/other\" \"%1\"") << "left alone";

    // The links and commands are in place by now, so the description and the icon are the only
    // differences, and these alone must not cause a rewrite.
    ASSERT_TRUE(reg::ClassesRoot::setDefault("KyClient.uidlist", "renamed"));
    ASSERT_TRUE(reg::ClassesRoot::setDefault("KyClient.uidlist\\DefaultIcon", "elsewhere,9"));
    ASSERT_TRUE(app.registerFileTypes());
    keys = hive();
    EXPECT_EQ(keys.at("KyClient.uidlist"), "renamed");
    EXPECT_EQ(keys.at("KyClient.uidlist\\DefaultIcon"), "elsewhere,9");
}

TEST_F(FileAssociationsTest, AFailureStopsTheLaterTypesAndTellsTheDesktopNothing) {
    std::vector<std::string> tried;
    // The writer passed in sees the types in the order of registration and decides which one
    // fails.
    const bool done = app.registerFileTypes([&](const std::string& extension, const std::string& progId,
                                                const std::string& description, const std::string& command,
                                                const std::string& icon) {
        tried.push_back(extension);
        // For ".pr1" the left side is false, so writeFileType is not called and nothing of that
        // type reaches the hive. The types before it are really written.
        return extension != ".pr1" && writeFileType(extension, progId, description, command, icon);
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(tried, (std::vector<std::string>{".prs", ".prsa", ".pr1"}));
    // Two types were written, yet no notice goes out, since the registration as a whole failed.
    EXPECT_EQ(notices, 0);
    const auto keys = hive();
    EXPECT_EQ(keys.count(".prs"), 1u);
    EXPECT_EQ(keys.count(".prsa"), 1u);
    for (const char* untouched : {".pr1", ".pr1a", ".uidl", ".prx"})
        EXPECT_EQ(keys.count(untouched), 0u) << untouched;
    EXPECT_NE(log().find("Failed to associate file type *.pr1"), std::string::npos) << log();
}

TEST_F(FileAssociationsTest, AFifoInPlaceOfTheHiveOrAnExportedFileIsReplacedNotWaitedOn) {
    // This hook replaces the counting one, so a registration also exports the desktop files and
    // meets the second FIFO.
    platform::shell::setChangeHook([](long) { exportClientAssociations(); });
    const std::string fifos[] = {reg::ClassesRoot::hivePath(),
                                 m_dir.file("data/applications/kyclient.desktop")};
    for (const std::string& fifo : fifos) {
        // Nothing has been registered yet, so the parent folders may be missing, and mkfifo does
        // not create them.
        std::filesystem::create_directories(std::filesystem::path(fifo).parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    // Opening a FIFO for reading waits for a writer, so the registration runs on another thread
    // while this one watches it.
    auto registered = std::async(std::launch::async, [&] { return app.registerFileTypes(); });
    bool blocked = false;
    while (registered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let each blocked open go, so that the test fails rather than hangs.
        blocked = true;
        for (const std::string& fifo : fifos) {
            // With O_NONBLOCK this open fails at once when no reader has the FIFO open, so the
            // watching loop cannot block itself. When a reader is waiting, the open releases it,
            // and the close then gives it an end of file.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    EXPECT_FALSE(blocked) << "reading a FIFO blocked the start";
    EXPECT_TRUE(registered.get());
    for (const std::string& fifo : fifos) {
        EXPECT_TRUE(std::filesystem::is_regular_file(fifo)) << fifo;
    }
    EXPECT_EQ(hive().at(".prs"), "KyClient.presentation");
    // A MimeType line in the desktop file shows that the export wrote its content and did not
    // merely remove the FIFO.
    EXPECT_NE(kytest::readFile(fifos[1]).find("MimeType="), std::string::npos);
}

TEST_F(FileAssociationsTest, TheVolumeViewerBesideTheProgramOpensItsFiles) {
    const std::string viewer = m_dir.file("IntageVP.exe");
    // An empty file is enough, since its presence in the program folder decides whether ".ivp" is
    // registered; the first test has no such file and finds no key.
    kytest::writeFile(viewer, "");
    ASSERT_TRUE(app.registerFileTypes());
    const auto keys = hive();
    EXPECT_EQ(keys.at(".ivp"), "IntageVolumePlayer.ivp");
    EXPECT_EQ(keys.at("IntageVolumePlayer.ivp"), "3D Volume Data");
    EXPECT_EQ(keys.at("IntageVolumePlayer.ivp\\DefaultIcon"), viewer + ",1");
    EXPECT_EQ(command(keys, ".ivp"), "\"" + viewer + "\" \"%1\"");
}

TEST_F(FileAssociationsTest, TheDesktopOpensAStudyListWithTheClient) {
    if (!kytest::haveProgram("update-mime-database") || !kytest::haveProgram("gio"))
        KY_SKIP_WITHOUT_PEER("shared-mime-info and gio are needed");
    // Registration calls the hook, so the export has finished by the time registerFileTypes
    // returns.
    platform::shell::setChangeHook([](long) { exportClientAssociations(); });
    // A picture of ours that no type names any more goes; another program's stays.
    const std::string icons = m_dir.file("data/icons/hicolor/48x48/mimetypes/");
    std::filesystem::create_directories(icons);
    kytest::writeFile(icons + "kyclient-retired.png", "x");
    kytest::writeFile(icons + "other-type.png", "x");
    ASSERT_TRUE(app.registerFileTypes());
    // The "kyclient-" prefix marks a picture as the client's own, and so as one that may be
    // removed.
    EXPECT_FALSE(std::filesystem::exists(icons + "kyclient-retired.png"));
    EXPECT_TRUE(std::filesystem::exists(icons + "other-type.png"));
    const std::string desktopFile = m_dir.file("data/applications/kyclient.desktop");
    if (kytest::haveProgram("desktop-file-validate")) {
        const kytest::RunResult valid = kytest::run({"desktop-file-validate", desktopFile});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    }
    const std::string sample = m_dir.file("studies.uidl");
    kytest::writeFile(sample, "1.2.3,x\n");
    // gio runs as a child process with this test's XDG_DATA_HOME, so it finds the type in the
    // database just exported.
    const kytest::RunResult info = kytest::run({"gio", "info", "-a", "standard::content-type", sample});
    EXPECT_NE(info.out.find("application/x-kyclient-uidlist"), std::string::npos) << info.out << info.err;
    const kytest::RunResult mime = kytest::run({"gio", "mime", "application/x-kyclient-uidlist"});
    EXPECT_NE(mime.out.find("kyclient.desktop"), std::string::npos) << mime.out << mime.err;

    // Each type shows the picture of its icon index, installed in the user's hicolor theme.
    const std::pair<const char*, const char*> pictures[] = {
        {"a.uidl", "kyclient-studylist"},
        {"a.prs", "kyclient-presentation"},
        {"a.prx", "kyclient-presentation"},
        {"a.pr1", "kyclient-stackstate"},
        {"a.prsa", "kyclient-presentation-anonymized"},
        {"a.pr1a", "kyclient-stackstate-anonymized"},
    };
    for (const auto& [name, icon] : pictures) {
        kytest::writeFile(m_dir.file(name), "x");
        const kytest::RunResult shown =
            kytest::run({"gio", "info", "-a", "standard::icon", m_dir.file(name)});
        // The comma ends the icon's name. Without it, "kyclient-presentation" would also match
        // "kyclient-presentation-anonymized".
        EXPECT_NE(shown.out.find(std::string(icon) + ","), std::string::npos)
            << name << shown.out << shown.err;
        EXPECT_TRUE(std::filesystem::exists(icons + icon + ".png")) << icon;
    }

    // A start that finds everything in place rebuilds none of the desktop's databases.
    const std::string cache = m_dir.file("data/mime/mime.cache");
    ASSERT_TRUE(std::filesystem::exists(cache));
    const auto built = std::filesystem::last_write_time(cache);
    // The hook is called on this start too, so it is the export itself that has to notice that
    // nothing changed.
    ASSERT_TRUE(app.registerFileTypes());
    EXPECT_EQ(std::filesystem::last_write_time(cache), built);
}

TEST(ClientFileIconTest, MapsTheProgramsOwnIconIndexes) {
    const std::string program = util::getModuleFilePath();
    // An icon is found only for the program's exact path, a comma and a known index. Indexes 0 and
    // 2 have no picture, "01x" is not a whole number, and a path that merely begins with the
    // program's, as in "x,1", is a different program.
    const struct {
        std::string defaultIcon;
        const char* name; // null: no icon
    } cases[] = {
        {program + ",1", "kyclient-presentation"},
        {program + ",3", "kyclient-studylist"},
        {program + ",4", "kyclient-stackstate"},
        {program + ",5", "kyclient-presentation-anonymized"},
        {program + ",6", "kyclient-stackstate-anonymized"},
        {program + ",0", nullptr},
        {program + ",2", nullptr},
        {program + ",01x", nullptr},
        {program + ",", nullptr},
        {program, nullptr},
        {"/opt/IntageVP.exe,1", nullptr},
        {program + "x,1", nullptr},
    };
    for (const auto& c : cases) {
        const auto icon = clientFileIcon(c.defaultIcon);
        if (c.name == nullptr) {
            EXPECT_FALSE(icon) << c.defaultIcon;
            continue;
        }
        ASSERT_TRUE(icon) << c.defaultIcon;
        EXPECT_EQ(icon->name, c.name);
        // A 48 x 48 PNG with a transparent border and a drawing inside.
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(icon->png.data()),
                                         static_cast<int>(icon->png.size()), "PNG"));
        EXPECT_EQ(picture.size(), QSize(48, 48));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(picture.pixel(24, 24)), 255);
        // Both points lie in column 24: row 24 is in the middle of the picture, row 43 is the
        // fifth from the bottom.
        EXPECT_NE(picture.pixel(24, 24), picture.pixel(24, 43)) << "glyph and band differ";
    }
}

} // namespace file_associations_test
