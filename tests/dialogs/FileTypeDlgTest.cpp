// File associations in a temporary XDG_DATA_HOME and XDG_CONFIG_HOME (never the user's): the
// registry hive after each button (read by Python), the removal rules, a failing write, and the
// desktop's own tools reading what the exporter wrote (desktop-file-validate, gio).

#include <gtest/gtest.h>

#include <filesystem>

#include "DialogTestSupport.h"
#include "dialogs/FileTypeDlg.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/ShellNotify.h"
#include "shell/FileAssociations.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace file_type_dlg_test {

using dialogs::FileTypeDlg;
namespace reg = platform::registry;

// The blank in the folder's name makes the quotes around the program in each open command
// necessary.
constexpr const char* kProgram = "/opt/ky client/kyclient";

/// The hive as Python reads it: "key=value" lines, one per key with a default value.
constexpr const char* kHiveReader = R"(
import configparser, sys
text = open(sys.stdin.read(), encoding='utf-8').read()
c = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)
c.optionxform = str
c.read_string(text.split('\n', 1)[1])
for section in c.sections():
    if '@' in c[section]:
        print(section.split('\\', 1)[1] + '=' + c[section]['@'])
)";

// The order of the members matters. The folder must exist before the two variables that point into
// it, and events before the hook that appends to it. On the way out the variables are restored
// before the folder goes.
struct Desktop {
    Desktop()
        : data("XDG_DATA_HOME", dir.file("data")), config("XDG_CONFIG_HOME", dir.file("config")),
          notified(platform::shell::setChangeHook([this](long event) { events.push_back(event); })) {
        util::loadMessageTable("en");
    }
    // The hook captures this, so the earlier one has to be back before events is destroyed.
    ~Desktop() { platform::shell::setChangeHook(notified); }

    // The path travels on standard input. The script drops the file's first line, which is no INI
    // syntax, then cuts each section name after its first backslash and prints the value named @,
    // quotes and escapes as they stand in the file. Keys without a default value are not printed.
    std::string hive() const {
        const kytest::RunResult read = kytest::runPython(kHiveReader, reg::ClassesRoot::hivePath());
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return read.out;
    }

    kytest::TempDir dir;
    kytest::ScopedEnv data;
    kytest::ScopedEnv config;
    std::vector<long> events;
    platform::shell::ChangeHook notified;
};

TEST(FileTypeDlg, EachButtonWritesOrRemovesItsGroup) {
    Desktop desktop;
    dialogtest::ScriptedBoxes boxes;
    FileTypeDlg dlg(kProgram);
    dlg.init();
    // This button associates the three presentation extensions .prs, .prsa and .prx at once, and a
    // single box reports the whole group.
    dlg.click(2075);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Associated successfully.");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
    // The hive escapes quotes inside a value and the C++ literal escapes them again. Read back,
    // the command is "/opt/ky client/kyclient" "%1", with the program and the file quoted
    // separately. The number after the comma in DefaultIcon picks the icon, here 5 for the
    // anonymized type and 1 for the other two.
    EXPECT_EQ(desktop.hive(),
              ".prs=\"KyClient.presentation\"\n"
              ".prsa=\"KyClient.presentationA\"\n"
              ".prx=\"KyClient.presentationX\"\n"
              "KyClient.presentation=\"Ky Morvel Presentation state\"\n"
              "KyClient.presentation\\DefaultIcon=\"/opt/ky client/kyclient,1\"\n"
              "KyClient.presentation\\Shell=\"open\"\n"
              "KyClient.presentation\\Shell\\open\\command=\"\\\"/opt/ky client/kyclient\\\" "
              "\\\"%1\\\"\"\n"
              "KyClient.presentationA=\"Ky Morvel Anonymized presentation file\"\n"
              "KyClient.presentationA\\DefaultIcon=\"/opt/ky client/kyclient,5\"\n"
              "KyClient.presentationA\\Shell=\"open\"\n"
              "KyClient.presentationA\\Shell\\open\\command=\"\\\"/opt/ky client/kyclient\\\" "
              "\\\"%1\\\"\"\n"
              "KyClient.presentationX=\"Ky Morvel Stack state has been anonymized\"\n"
              "KyClient.presentationX\\DefaultIcon=\"/opt/ky client/kyclient,1\"\n"
              "KyClient.presentationX\\Shell=\"open\"\n"
              "KyClient.presentationX\\Shell\\open\\command=\"\\\"/opt/ky client/kyclient\\\" "
              "\\\"%1\\\"\"\n");
    const auto value = reg::ClassesRoot::queryDefault(".prs");
    ASSERT_TRUE(value.has_value());
    // The NUL is appended as a character because a literal converted to std::string would end
    // before it. The value is thus 21 letters and dots plus one byte.
    EXPECT_EQ(value->bytes, std::string("KyClient.presentation") + '\0') << "the terminator counts";
    EXPECT_EQ(desktop.events.size(), 3u);
    EXPECT_EQ(desktop.events.front(), platform::shell::SHCNE_ASSOCCHANGED);

    // Removal deletes the extension keys and leaves the ProgID keys. The second click therefore
    // finds no extension of ours and says so, and associating again works on top of the ProgID
    // keys that stayed.
    dlg.click(2076);
    EXPECT_EQ(boxes.shown.back().text, "Disassociated successfully.");
    EXPECT_FALSE(reg::ClassesRoot::queryDefault(".prsa").has_value());
    EXPECT_TRUE(reg::ClassesRoot::queryDefault("KyClient.presentationA").has_value()) << "ProgID keys stay";
    dlg.click(2076);
    EXPECT_EQ(boxes.shown.back().text, "Had not been associated");
    dlg.click(2075);
    EXPECT_EQ(reg::ClassesRoot::queryDefault(".prsa")->bytes, std::string("KyClient.presentationA") + '\0');
}

TEST(FileTypeDlg, RemovalTakesOnlyWhatNamesOurProgId) {
    Desktop desktop;
    dialogtest::ScriptedBoxes boxes;
    // Only .pr1a is ours; .pr1 names another program; .dcm differs from ours in case.
    ASSERT_TRUE(registerFileType(".pr1a", "KyClient.stackstateA", "x", associationCommand(kProgram),
                                 associationIcon(kProgram, 6)));
    ASSERT_TRUE(reg::ClassesRoot::setDefault(".pr1", "Other.stack"));
    // The key is written in upper case and read back below as .dcm, which reaches the same key.
    // The value differs from our ProgID in case, which is enough to make it another program's.
    ASSERT_TRUE(reg::ClassesRoot::setDefault(".DCM", "kyclient.dicom"));
    FileTypeDlg dlg(kProgram);
    dlg.init();
    // One matching extension is enough for the success message, even though .pr1 is passed over
    // because it names another program.
    dlg.click(2078);
    EXPECT_EQ(boxes.shown.back().text, "Disassociated successfully.");
    EXPECT_FALSE(reg::ClassesRoot::queryDefault(".pr1a").has_value());
    EXPECT_EQ(reg::ClassesRoot::queryDefault(".pr1")->bytes, std::string("Other.stack") + '\0');
    // Nothing in this group names our ProgID exactly, so nothing is removed and the message is the
    // one for an absent association.
    dlg.click(2074);
    EXPECT_EQ(boxes.shown.back().text, "Had not been associated");
    EXPECT_EQ(reg::ClassesRoot::queryDefault(".dcm")->bytes, std::string("kyclient.dicom") + '\0')
        << "key names ignore case, values do not";
}

TEST(FileTypeDlg, AFailingWriteStopsTheGroup) {
    Desktop desktop;
    dialogtest::ScriptedBoxes boxes;
    // A folder where the hive's file should be: nothing can be written.
    std::filesystem::create_directories(reg::ClassesRoot::hivePath());
    FileTypeDlg dlg(kProgram);
    dlg.init();
    dlg.click(2079);
    // The failure ends the group with one box, and no success message follows.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to associate");
}

TEST(FileTypeDlg, TheDesktopSeesOurTypesThroughItsOwnTools) {
    if (!kytest::haveProgram("update-mime-database") || !kytest::haveProgram("gio"))
        KY_SKIP_WITHOUT_PEER("shared-mime-info and gio are needed");
    Desktop desktop;
    // This replaces the recording hook of Desktop, so events stays empty here. The export now runs
    // on each change notice, which is why the files can be read right after a click. Desktop's
    // destructor still puts the first hook back.
    platform::shell::setChangeHook([](long) { platform::shell::exportAssociations(); });
    dialogtest::ScriptedBoxes boxes;
    // The desktop offers only programs that exist; this one has a blank in its folder's name.
    const std::string program = desktop.dir.file("ky client/kyclient");
    std::filesystem::create_directories(desktop.dir.file("ky client"));
    kytest::writeFile(program, "#!/bin/sh\n");
    // Being there is not enough for the desktop, the program must also be executable.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    FileTypeDlg dlg(program);
    dlg.init();
    // Two groups are associated so that removing the first can be shown to leave the second,
    // DICOM, in place.
    dlg.click(2075);
    dlg.click(2073);
    const std::string desktopFile = desktop.dir.file("data/applications/kyclient.desktop");
    const std::string text = kytest::readFile(desktopFile);
    // The quotes enclose just the program's path. The placeholder %f stays outside them, as the
    // desktop entry format asks.
    EXPECT_NE(text.find("Exec=\"" + program + "\" %f"), std::string::npos) << text;
    EXPECT_NE(text.find("application/dicom;"), std::string::npos) << text;
    if (kytest::haveProgram("desktop-file-validate")) {
        const kytest::RunResult valid = kytest::run({"desktop-file-validate", desktopFile});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    }
    const std::string sample = desktop.dir.file("study.prs");
    // The content is plain text without any signature, so our type can come only from the .prs
    // name.
    kytest::writeFile(sample, "state");
    const kytest::RunResult info = kytest::run({"gio", "info", "-a", "standard::content-type", sample});
    EXPECT_NE(info.out.find("application/x-kyclient-presentation"), std::string::npos)
        << info.out << info.err;
    // The type being known is one half; this asks whether our desktop entry is registered as a
    // program for it.
    const kytest::RunResult mime = kytest::run({"gio", "mime", "application/x-kyclient-presentation"});
    EXPECT_NE(mime.out.find("kyclient.desktop"), std::string::npos) << mime.out << mime.err;

    // Removing the presentation group takes our type out of the desktop's defaults.
    dlg.click(2076);
    // The search includes the equals sign, so it looks for the entry that assigns a program to the
    // type and not for a mere mention of the name.
    const std::string defaults = kytest::readFile(desktop.dir.file("config/mimeapps.list"));
    EXPECT_EQ(defaults.find("application/x-kyclient-presentation="), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("application/dicom=kyclient.desktop"), std::string::npos) << defaults;
}

} // namespace file_type_dlg_test
