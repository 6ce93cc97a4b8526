#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ProfilesTestSupport.h"
#include "appbase/LoginInfo.h"
#include "core/messages/Messages.h"
#include "core/system/SystemHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "profiles/ToolInfoList.h"
#include "profiles/ToolPlaceholders.h"
#include "records/SubseriesFixture.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

using nlohmann::json;

// The list is split at commas with nothing trimmed or dropped: "A,, B,C" gives the names "A", "",
// " B" and "C". Each name is appended as it stands to form the section name, so the empty one
// reads [FINDPROGRAM:] and " B" needs the blank in its section header too.
TEST(ToolInfoListLoad, NamesSectionsAndReplacements) {
    const std::string root = util::getModuleFolder();
    auto settings = kytest::settingsFrom("[SERVER]\nOPTION=http://zub.example/app/ZubServer.dll\n"
                                         "[FINDPROGRAM]\nLIST=A,, B,C\n"
                                         "[FINDPROGRAM:A]\nEXE=<DOMAIN>/view?<DOMAIN>\nPARAM=%PATIENT_ID%\n"
                                         "ICON=c:\\x,y.ico, 3\nHDIECALL=TRUE\nWAITEXIT=true\n"
                                         "[FINDPROGRAM:]\nEXE=<ROOT>tool.exe\n"
                                         "[FINDPROGRAM: B]\nEXE=b\nHDIECALL=true\n");
    ToolInfoList tools;
    tools.load(*settings, "FINDPROGRAM", false, 20);
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0]->name, "A");
    EXPECT_EQ(tools[0]->exe, "http://zub.example/app/view?http://zub.example/app");
    EXPECT_EQ(tools[0]->param, "%PATIENT_ID%");
    EXPECT_EQ(tools[0]->icon, "c:\\x,y.ico, 3");
    EXPECT_EQ(tools[0]->hideCall, 0) << "only the exact text true sets a flag";
    EXPECT_EQ(tools[0]->waitExit, 1);
    EXPECT_EQ(tools[1]->name, "");
    // The module folder already ends with its separator, so <ROOT> joins the file name directly.
    EXPECT_EQ(tools[1]->exe, root + "tool.exe");
    EXPECT_EQ(tools[2]->name, " B");
    EXPECT_EQ(tools[2]->exe, "b");
    EXPECT_EQ(tools[2]->hideCall, 1);
    // C has no section, yet it keeps its place in the list with empty values. Dropping it would
    // shift the indexes of later tools.
    EXPECT_EQ(tools[3]->exe, "");
    // Index 3 is a tool with no icon set and index 4 lies past the end; both give null instead of
    // failing.
    EXPECT_EQ(tools.getIcon(3), nullptr);
    EXPECT_EQ(tools.getIcon(4), nullptr);

    ToolInfoList noDomain;
    // A server option without a path has no domain part, so <DOMAIN> becomes empty and only the x
    // remains.
    noDomain.load(*kytest::settingsFrom("[SERVER]\nOPTION=zubserver\n[T]\nLIST=X\n[T:X]\nEXE=<DOMAIN>x\n"),
                  "T", false, 20);
    ASSERT_EQ(noDomain.size(), 1u);
    EXPECT_EQ(noDomain[0]->exe, "x");

    ToolInfoList none;
    // A wholly empty LIST gives no tool at all, unlike the empty entry between two commas above.
    none.load(*kytest::settingsFrom("[T]\nLIST=\n"), "T", true, 20);
    EXPECT_TRUE(none.empty());
}

// The limit of 20 binds the menu and not the list: load keeps all 25 tools, and createMenu adds
// items only for the first 20.
TEST(ToolInfoListLoad, MenuShowsTheFirstTwentyTools) {
    std::string list;
    for (int i = 0; i < 25; ++i)
        list += (i ? "," : "") + std::string("T") + std::to_string(i);
    ToolInfoList tools;
    tools.load(*kytest::settingsFrom("[FINDPROGRAM]\nLIST=" + list + "\n"), "FINDPROGRAM", false, 20);
    ASSERT_EQ(tools.size(), 25u);
    // One command id for each menu place; the last is 32863 + 19 = 32882, which must come back on
    // item 19.
    std::vector<unsigned> ids(20);
    for (unsigned i = 0; i < 20; ++i)
        ids[i] = 32863 + i;
    std::shared_ptr<platform::desktop::Menu> menu;
    // createMenu receives a null pointer, makes the menu itself and returns the number of items
    // added. With an empty list, as below, it returns 0 and leaves the pointer null.
    EXPECT_EQ(tools.createMenu(menu, ids.data(), 20, true), 20);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 20u);
    EXPECT_EQ(menu->at(19).text, "T19");
    EXPECT_EQ(menu->at(19).id, 32882u);
    EXPECT_EQ(menu->at(0).type, platform::desktop::MFT_MENUBARBREAK);
    EXPECT_EQ(menu->at(1).type, platform::desktop::MFT_STRING);

    ToolInfoList empty;
    std::shared_ptr<platform::desktop::Menu> untouched;
    EXPECT_EQ(empty.createMenu(untouched, ids.data(), 20, false), 0);
    EXPECT_EQ(untouched, nullptr);
}

// An inserted value may itself look like a placeholder. Since fill goes through the template once
// and copies values straight to the result, %A% gives the text %SYSTEMDATE% and not the date.
TEST(ToolPlaceholders, OnePassNeverRescansInsertedValues) {
    ToolPlaceholders values;
    values.set("SYSTEMDATE", "2024/01/31");
    values.set("A", "%SYSTEMDATE%");
    // A second set for the same name changes nothing, so the order of the set calls decides which
    // value counts.
    values.set("A", "ignored: the first value stays");
    values.set("B", "x y\"z");
    struct Case {
        const char* text;
        bool encoded;
        const char* filled;
    };
    // A percent sign that opens no known name is copied, and the next one may still open a name.
    // In "100%%A%" the first sign is plain text and %A% is then filled. Encoding touches the
    // inserted value: the blank in x y"z becomes + and the quote %22.
    const Case cases[] = {
        {"%A%", false, "%SYSTEMDATE%"},
        {"[%B%]", false, "[x y\"z]"},
        {"%B%", true, "x+y%22z"},
        {"100%%A%", false, "100%%SYSTEMDATE%"},
        {"%UNKNOWN%%SYSTEMDATE%", false, "%UNKNOWN%2024/01/31"},
        {"50% of %A", false, "50% of %A"},
        {"%%", false, "%%"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(values.fill(c.text, c.encoded), c.filled) << c.text;
}

/// A study of the local kind with two images, one multi-frame with a frame record.
struct ToolStudy {
    explicit ToolStudy(int source = kSourceLocalDatabase) : fixture(source, "1.2.840.99") {
        StudyInfo& study = *fixture.study;
        study.setValue(StudyColumn::PatientId, "12345");
        // A value with blanks, quotes and placeholder text shows whether a launch splits, unquotes
        // or refills what it inserts.
        study.setValue(StudyColumn::AccessionNo, "ACC %SYSTEMDATE% \"q\"");
        study.setValue(StudyColumn::StudyDateReceived, "20240131");
        study.setValue(StudyColumn::CreateDate, "2024/02/01 10:00");
        // The date placeholders depend on derived values, so this must follow the setting of the
        // received date.
        study.deriveDateTime();
        kytest::FixtureImage first;
        first.instance = 1;
        first.sop = "9.1";
        kytest::FixtureImage multi;
        multi.instance = 2;
        multi.sop = "9.2";
        multi.frames = 3;
        SeriesInfo& series = fixture.addSeries("1", "CT", {first, multi}, "1.2.840.99.1");
        ImageInfo* image = series.getImageList()[1];
        // The extra record belongs to the second image and must add no line to a list file.
        image->addFrame(image->createFrame(1));
        int n = 0;
        // Paths are numbered in list order, which lets a test read the order off the list file.
        // The blank in each path must survive as well.
        for (ImageInfo* record : series.getImageList())
            record->setDicomPath("/data/img " + std::to_string(++n) + ".dcm");
    }
    kytest::StudyFixture fixture;
};

// Gives each test its own tool, opener, login and message box record. Tests change only the
// settings text, the study or the login, then call execute.
class ToolLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        util::loadMessageTable("en");
        // The handler captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed. Answering at once keeps a launch from waiting for a user.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
        // The tool: a copy of the stand-in under a name with a blank, which logs its argv.
        tool = dir.file("my tool");
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), tool);
        kytest::writeFile(
            tool + ".standin.json",
            json{{"log", dir.file("tool.log")}, {"class", "KyToolStandIn"}, {"exitAfterMs", 1}}.dump());
        // The desktop's opener: records its arguments, one a line.
        const std::string bin = dir.file("bin");
        std::filesystem::create_directory(bin);
        // Quoting "$@" keeps an argument with blanks on one line, so a split address would show up
        // as several lines.
        kytest::writeFile(bin + "/xdg-open",
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                              dir.file("opened.log") + "'\n");
        // Without the execute permission the search along PATH would pass over the script.
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        // The fake folder goes in front, so it is found before an installed xdg-open, while the
        // rest of PATH stays usable for the shell.
        path = std::make_unique<kytest::ScopedEnv>("PATH", bin + ":" + std::getenv("PATH"));
        login.setUserID("doc1");
        login.password = "s3cret pass";
    }
    void TearDown() override { platform::setMessageBoxHandler({}); }

    ToolInfoList load(const std::string& tools) {
        ToolInfoList list;
        list.load(*kytest::settingsFrom(tools), "FINDPROGRAM", false, 20);
        return list;
    }
    // Waiting for the exit is the default because the tests read the tool's log straight after
    // execute. Another extra text replaces that line and does not add to it.
    std::string toolSection(const std::string& param, const std::string& extra = "WAITEXIT=true\n") {
        return "[FINDPROGRAM]\nLIST=T\n[FINDPROGRAM:T]\nEXE=" + tool + "\nPARAM=" + param + "\n" + extra;
    }
    /// The arguments the tool was started with, its own path left out.
    std::vector<std::string> toolArguments() const {
        std::istringstream in(kytest::readFile(dir.file("tool.log")));
        std::string line;
        while (std::getline(in, line)) {
            const json entry = json::parse(line);
            if (entry["event"] == "start") {
                std::vector<std::string> argv = entry["argv"];
                return {argv.begin() + 1, argv.end()};
            }
        }
        return {};
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::istringstream in(kytest::readFile(dir.file("opened.log")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The folder is only named and not created, so its existence after a launch shows that a list
    // was written.
    std::string workFolder() const { return dir.file("work folder"); }

    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
    std::string tool;
    std::unique_ptr<kytest::ScopedEnv> path;
    LoginInfo login{nullptr, nullptr};
    std::vector<std::string> boxes;
};

// The template is cut into arguments before the values go in, so a value with blanks stays whole
// and its own quotes survive. Quotes in the template do group and are then removed: /u="%USERID%
// %PASSWORD%" arrives as the single argument /u=doc1 s3cret pass.
TEST_F(ToolLaunch, StudyValuesReachTheToolAsWholeArguments) {
    struct Case {
        const char* param;
        std::vector<std::string> arguments;
    };
    // The number after the colon is the width of the id, filled with zeros on the left: 12345
    // gives 0012345 for 7 and 0000012345 for 10.
    const Case cases[] = {
        {"%PATIENTID:7% %PATIENTID:10%", {"0012345", "0000012345"}},
        {"/id=%PATIENT_ID% %STUDY_DATE% %STUDY_DATE2%", {"/id=12345", "20240131", "2024/01/31"}},
        {"%ACCESSION_NO%", {"ACC %SYSTEMDATE% \"q\""}},
        {"/u=\"%USERID% %PASSWORD%\"", {"/u=doc1 s3cret pass"}},
        {"%STUDY_DATE%%UNKNOWN%", {"20240131%UNKNOWN%"}},
    };
    ToolStudy study;
    for (const Case& c : cases) {
        // toolArguments takes the first start event, so the log of the case before must not be
        // left in place.
        std::filesystem::remove(dir.file("tool.log"));
        ToolInfoList tools = load(toolSection(c.param));
        ASSERT_TRUE(tools.execute(0, study.fixture.study.get(), &login, workFolder())) << c.param;
        EXPECT_EQ(toolArguments(), c.arguments) << c.param;
    }
}

// An id longer than the width keeps its last characters: the twelve letters end as FGHIJKL for 7.
// An empty date is a known value and vanishes between the brackets, while a null login leaves
// %USERID% unknown and therefore unchanged.
TEST_F(ToolLaunch, LongIdsEmptyDatesAndNoLogin) {
    ToolStudy study;
    study.fixture.study->setValue(StudyColumn::PatientId, "ABCDEFGHIJKL");
    study.fixture.study->setValue(StudyColumn::StudyDateReceived, "");
    study.fixture.study->deriveDateTime();
    ToolInfoList tools =
        load(toolSection("%PATIENTID:7% %PATIENTID:10% [%STUDY_DATE%] [%STUDY_DATE2%] %USERID%"));
    ASSERT_TRUE(tools.execute(0, study.fixture.study.get(), nullptr, workFolder()));
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"FGHIJKL", "CDEFGHIJKL", "[]", "[]", "%USERID%"}));
}

// The overload without a study knows only the user's values, so study placeholders pass through as
// text. %WEBLIST% is among them, which is why no work folder appears.
TEST_F(ToolLaunch, TrayToolGetsOnlyTheUser) {
    ToolInfoList tools = load(toolSection("%USERID% %STUDY_DATE% %WEBLIST%"));
    ASSERT_TRUE(tools.execute(0, &login, workFolder()));
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"doc1", "%STUDY_DATE%", "%WEBLIST%"}));
    EXPECT_FALSE(std::filesystem::exists(workFolder()));
}

// Four refusals return false and show no box: no study, an index past the only tool, a program
// file that does not exist, and an address in capitals that is taken for such a file.
TEST_F(ToolLaunch, RefusedWithoutStudyIndexOrProgram) {
    ToolStudy study;
    EXPECT_FALSE(load(toolSection("")).execute(0, nullptr, &login, workFolder()));
    EXPECT_FALSE(load(toolSection("")).execute(1, study.fixture.study.get(), &login, workFolder()));
    ToolInfoList missing = load("[FINDPROGRAM]\nLIST=T\n[FINDPROGRAM:T]\nEXE=" + dir.file("none") + "\n");
    EXPECT_FALSE(missing.execute(0, study.fixture.study.get(), &login, workFolder()));
    ToolInfoList capitals = load("[FINDPROGRAM]\nLIST=T\n[FINDPROGRAM:T]\nEXE=HTTP://example.org/\n");
    EXPECT_FALSE(capitals.execute(0, study.fixture.study.get(), &login, workFolder()))
        << "a capital prefix is a file path";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolLaunch, WebAddressGetsEncodedValuesAndNoPassword) {
    ToolStudy study;
    // The ampersand would start a new query field if it went in unencoded; A B&C must arrive as
    // A+B%26C.
    study.fixture.study->setValue(StudyColumn::PatientId, "A B&C");
    kytest::TempDir logs;
    // The log is declared before the tools that hold its pointer, so it is destroyed after them.
    LogWriter log(0, logs.path().c_str(), "tools", 30);
    ToolInfoList tools = load("[FINDPROGRAM]\nLIST=W\n[FINDPROGRAM:W]\nEXE=https://viewer.example/open\n"
                              "PARAM=?id=%PATIENT_ID%&u=%USERID%&pw=%PASSWORD%\n");
    tools.setLogWriter(&log);
    ASSERT_TRUE(tools.execute(0, study.fixture.study.get(), &login, workFolder()));
    // This tool sets no WAITEXIT, so execute can return before the opener has written its line;
    // the test polls for it.
    ASSERT_TRUE(kytest::waitUntil([&] { return !opened().empty(); }));
    // The parameter text is joined to the address without a blank and handed over as one argument.
    // The password placeholder is filled with nothing, leaving pw= at the end.
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://viewer.example/open?id=A+B%26C&u=doc1&pw="}));
    std::string logged;
    for (const std::string& name : kytest::namesIn(logs.path()))
        logged += kytest::readFile(logs.file(name));
    // The left-out password is logged as a warning, and the warning must not contain the password
    // itself.
    EXPECT_NE(logged.find("WARNING"), std::string::npos);
    EXPECT_EQ(logged.find("s3cret"), std::string::npos);
}

TEST_F(ToolLaunch, LocalStudyListFileHoldsEveryImageOnce) {
    ToolStudy study;
    ToolInfoList tools = load(toolSection("%WEBLIST%"));
    ASSERT_TRUE(tools.execute(0, study.fixture.study.get(), &login, workFolder()));
    const std::vector<std::string> arguments = toolArguments();
    ASSERT_EQ(arguments.size(), 1u) << "a path with a blank stays one argument, without quotes";
    const std::string list = arguments[0];
    // With a start position of 0, rfind can match only at the front, so this tests the prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(list.rfind(workFolder() + "/weblist/list_", 0), 0u) << list;
    EXPECT_EQ(kytest::fileMode(list), 0600u);
    EXPECT_EQ(kytest::fileMode(workFolder() + "/weblist"), 0700u);
    // Read back by Python: CR LF line ends, the images in order, the frame record left out.
    const kytest::RunResult read =
        kytest::runPython("import sys\nprint(open(sys.stdin.read(), 'rb').read().split(b'\\r\\n'))\n", list);
    EXPECT_EQ(read.out, "[b'/data/img 1.dcm', b'/data/img 2.dcm', b'']\n");
}

// Each failure has its own message: 731 for an image without a path, 732 for a study without
// images, 729 when the list cannot be created. The boxes are cleared in between, so each count
// covers one launch.
TEST_F(ToolLaunch, ListFailuresStopTheLaunchWithTheirMessage) {
    ToolStudy study;
    study.fixture.study->getSeries(0)->getImageList()[0]->setDicomPath("");
    ToolInfoList tools = load(toolSection("%WEBLIST%"));
    EXPECT_FALSE(tools.execute(0, study.fixture.study.get(), &login, workFolder()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(731));

    boxes.clear();
    kytest::StudyFixture empty(kSourceLocalDatabase);
    EXPECT_FALSE(tools.execute(0, empty.study.get(), &login, workFolder()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(732));

    boxes.clear();
    kytest::writeFile(dir.file("plain"), "x");
    // A plain file stands where the work folder should be. The study still has its empty path, so
    // getting 729 and not 731 shows that the missing folder is noticed before the paths are read.
    EXPECT_FALSE(tools.execute(0, study.fixture.study.get(), &login, dir.file("plain")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(729));
    EXPECT_FALSE(std::filesystem::exists(dir.file("tool.log"))) << "the tool never started";
}

TEST_F(ToolLaunch, ServerStudyAsksTheServerForEachImagePath) {
    kytest::ZubServerProcess server;
    // The seeded UIDs repeat those of ToolStudy; an image the server does not know would be
    // answered with an empty line.
    server.seed("INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID) VALUES ('E1', '1.2.840.99');"
                "INSERT INTO ImageInfo VALUES ('E1', '1.2.840.99.1', '9.1');"
                "INSERT INTO ImageInfo VALUES ('E1', '1.2.840.99.1', '9.2');");
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    ToolStudy study(kSourceImageServer);
    study.fixture.study->setRequester(&requester);
    ToolInfoList tools = load(toolSection("%WEBLIST%"));
    ASSERT_TRUE(tools.execute(0, study.fixture.study.get(), &login, workFolder()));
    const std::string list = toolArguments().at(0);
    const std::string images = server.dataFolder() + "images/1.2.840.99/1.2.840.99.1/";
    EXPECT_EQ(kytest::readFile(list), images + "9.1.dcm\r\n" + images + "9.2.dcm\r\n");
    const auto requests = server.requestLog();
    // Two images make two requests, so the frame record of the second image asks for nothing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(
        requests[0].find("createDate=2024%2F02%2F01+10%3A00&studyIUID=1.2.840.99&seriesIUID=1.2.840.99.1"
                         "&sopIUID=9.1&discNo=&discSide="),
        std::string::npos)
        << requests[0];

    // Images the server does not hold answer empty lines, which the list keeps.
    ToolStudy unknown(kSourceImageServer);
    unknown.fixture.study->setValue(StudyColumn::StudyIuid, "7.7");
    unknown.fixture.study->setRequester(&requester);
    const std::string emptyList = dir.file("empty.txt");
    // The list is written directly, with no tool started. An empty answer from the server is kept
    // as a line, whereas an empty local path stops the launch with message 731.
    ASSERT_TRUE(tools.writeImageList(*unknown.fixture.study, emptyList));
    EXPECT_EQ(kytest::readFile(emptyList), "\r\n\r\n");

    // A failed request stops the launch.
    server.stop();
    boxes.clear();
    // With the server stopped the request itself fails, which gives message 730 and leaves no list
    // file behind.
    EXPECT_FALSE(tools.writeImageList(*study.fixture.study, dir.file("failed.txt")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(730));
    EXPECT_FALSE(std::filesystem::exists(dir.file("failed.txt")));
}

} // namespace
