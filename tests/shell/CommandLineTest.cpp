// The client's command line: the command options, the value options and their overlaps.

#include <gtest/gtest.h>

#include "platform/os/NamedEvent.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

namespace {

// Points the home and data folders at a temporary one, so that the applications built in these
// tests do not touch the settings of the user who runs them.
class CommandLineTest : public testing::Test {
protected:
    CommandLineTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {}

    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
};

// One command line and the state expected after it is read. An empty text or list means the option
// must leave that value unset, so each row also checks that no neighbouring rule took the word.
struct CommandLineCase {
    const char* line;
    bool result;
    ClientCommand command;
    const char* keyboard;
    const char* wakeKey;
    const char* studyUid;
    const char* sOption;
    const char* uidList;
    std::vector<std::string> files;
};

// The first command wins: after /Cend, a later /Kbd= changes nothing and its value is dropped, and
// /Clean no longer makes the read fail. /Regist or /Clean in first place returns false with no
// command. Names are case-sensitive, and an unknown word with a slash is ignored, while one
// without becomes a file, as "wakekey=abc" does. /Study falls to the bare /S rule, leaving "tudy".
// Quotes around a value are removed, but an empty quoted value keeps its two quotes.
const CommandLineCase kCases[] = {
    {"", true, ClientCommand::None, "", "", "", "", "", {}},
    {"/Cend /Kbd=abc", true, ClientCommand::End, "", "", "", "", "", {}},
    {"/Kbd=abc /Regist", true, ClientCommand::Keyboard, "abc", "", "", "", "", {}},
    {"/Regist /Cend", false, ClientCommand::None, "", "", "", "", "", {}},
    {"/Cleanup", true, ClientCommand::None, "", "", "", "", "", {}},
    {"/cend", true, ClientCommand::None, "", "", "", "", "", {}},
    {"/Kbd=", true, ClientCommand::Keyboard, "", "", "", "", "", {}},
    {"wakekey=abc", true, ClientCommand::None, "", "", "", "", "", {"wakekey=abc"}},
    {"WakeKey=\"abc\"", true, ClientCommand::None, "", "abc", "", "", "", {}},
    {"WakeKey=\"\"", true, ClientCommand::None, "", "\"\"", "", "", "", {}},
    {"/Std:1.2.3 /Std:1.2.4", true, ClientCommand::None, "", "", "1.2.4", "", "", {}},
    {"a.uidl b.UIDL c.dcm", true, ClientCommand::None, "", "", "", "", "a.uidl", {"b.UIDL", "c.dcm"}},
    {"/Study", true, ClientCommand::None, "", "", "", "tudy", "", {}},
    {"/Cclear /Cnext", true, ClientCommand::Clear, "", "", "", "", "", {}},
    {"/Cprev", true, ClientCommand::Prev, "", "", "", "", "", {}},
    {"/Cmd=x", true, ClientCommand::ViewerCommand, "", "", "", "", "", {}},
    {"/Clean", false, ClientCommand::None, "", "", "", "", "", {}},
    {"/Cend /Clean", true, ClientCommand::End, "", "", "", "", "", {}},
};

/// The options that select the start-up modes without a search.
struct StartupModeCase {
    const char* line;
    ClientCommand command;
    const char* media;
    const char* fatKey;
    std::vector<std::string> xmlFiles;
    std::vector<std::string> files;
};

// A repeated /Media: replaces the earlier path, while each /PatientXml: adds to the list.
// /FatReport: stores its key even when /Cend has already taken the command, unlike /Kbd=, whose
// value is lost in that case.
const StartupModeCase kStartupModeCases[] = {
    {"/Media:D:\\DICOMDIR", ClientCommand::None, "D:\\DICOMDIR", "", {}, {}},
    {"/Media:\"/m/My Disc/DICOMDIR\"", ClientCommand::None, "/m/My Disc/DICOMDIR", "", {}, {}},
    {"/Media:a.LST /Media:b.LST", ClientCommand::None, "b.LST", "", {}, {}},
    {"/PatientXml:a.xml x.dcm /PatientXml:b.xml", ClientCommand::None, "", "", {"a.xml", "b.xml"}, {"x.dcm"}},
    {"/FatReport:1.2.3", ClientCommand::FatReport, "", "1.2.3", {}, {}},
    {"/Cend /FatReport:1.2.3", ClientCommand::End, "", "1.2.3", {}, {}},
    {"/FatReport:1.2.3 /Cend", ClientCommand::FatReport, "", "1.2.3", {}, {}},
    {"/media:x /patientxml:y /fatreport:z", ClientCommand::None, "", "", {}, {}},
    {"/Sop:1 /Std:2 /Media:m /A:3", ClientCommand::None, "m", "", {}, {}},
};

} // namespace

TEST_F(CommandLineTest, SelectsTheStartupModesWithTheirOwnValueOptions) {
    for (const StartupModeCase& c : kStartupModeCases) {
        SCOPED_TRACE(c.line);
        // A new application for each row keeps values of the row before from passing as results of
        // this one.
        KyClientApp app;
        app.setRawCommandLine(c.line);
        ASSERT_TRUE(app.readCommandLine());
        EXPECT_EQ(app.getCommand(), c.command);
        EXPECT_EQ(app.getMediaPath(), c.media);
        EXPECT_EQ(app.getFatReportKey(), c.fatKey);
        EXPECT_EQ(app.getPatientXmlFiles(), c.xmlFiles);
        EXPECT_EQ(app.getViewerFiles(), c.files);
    }
}

TEST_F(CommandLineTest, ReadsEveryOptionByTheFirstRuleThatMatches) {
    for (const CommandLineCase& c : kCases) {
        SCOPED_TRACE(c.line);
        KyClientApp app;
        app.setRawCommandLine(c.line);
        // The getters are checked even where the read returns false: a refused line must leave
        // them all empty.
        EXPECT_EQ(app.readCommandLine(), c.result);
        EXPECT_EQ(app.getCommand(), c.command);
        EXPECT_EQ(app.getKeyboardCommand(), c.keyboard);
        EXPECT_EQ(app.getWakeKey(), c.wakeKey);
        EXPECT_EQ(app.getStudyUid(), c.studyUid);
        EXPECT_EQ(app.getSOption(), c.sOption);
        EXPECT_EQ(app.getUidListFile(), c.uidList);
        EXPECT_EQ(app.getViewerFiles(), c.files);
    }
}

TEST_F(CommandLineTest, KeepsTheValuesOfTheOverlappingPrefixesApart) {
    KyClientApp app;
    // The options here begin alike: /Srs: and /Sop: with the bare /S, /A: with /AnonyRelease.
    // Quotes hold "k 1" together across its blank. /AnonyRelease carries no value, so its getter
    // returns the option's own word without the slash.
    app.setRawCommandLine("/Srs:2.1 /Sop:3.1 /A:ACC1 /AnonyRelease PathKey=\"k 1\" /Key:\"L\" /Cmd=view");
    ASSERT_TRUE(app.readCommandLine());
    EXPECT_EQ(app.getSeriesUid(), "2.1");
    EXPECT_EQ(app.getSopUid(), "3.1");
    EXPECT_EQ(app.getAccessionNumber(), "ACC1");
    EXPECT_EQ(app.getAnonymousRelease(), "AnonyRelease");
    EXPECT_EQ(app.getPathKey(), "k 1");
    EXPECT_EQ(app.getLaunchKey(), "L");
    EXPECT_EQ(app.getCommand(), ClientCommand::ViewerCommand);
    EXPECT_EQ(app.getViewerCommand(), "view");
}

TEST_F(CommandLineTest, SignalNamesOnlyAnExistingEventAndIsSetOnce) {
    bool existed = false;
    auto event = platform::NamedEvent::create("KyTestSignal", true, false, existed);
    ASSERT_NE(event, nullptr);

    KyClientApp missing;
    // An unknown event name does not fail the command line; the application just has no signal to
    // give.
    missing.setRawCommandLine("/Signal:NoSuchEvent");
    ASSERT_TRUE(missing.readCommandLine());
    EXPECT_FALSE(missing.hasStartupSignal());

    KyClientApp app;
    app.setRawCommandLine("/Signal:KyTestSignal");
    ASSERT_TRUE(app.readCommandLine());
    EXPECT_TRUE(app.hasStartupSignal());
    app.giveStartupSignal();
    EXPECT_FALSE(app.hasStartupSignal());
    EXPECT_TRUE(event->wait(std::chrono::milliseconds(0)));
    // With the event cleared, the last wait could succeed only if the second call set it again. A
    // timeout of zero makes each wait a plain look at the state.
    event->reset();
    app.giveStartupSignal();
    EXPECT_FALSE(event->wait(std::chrono::milliseconds(0)));
}
