// The operation log viewer and its source choice against stand-in image servers (a primary, a
// further one under a name two requesters share, and a ThinSlice server): the WHERE texts, the
// order the sources are asked in, failures, the CSV read back by Python's csv, and the settings
// read back by configparser.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "core/text/TextUtil.h"
#include "dialogs/LogData.h"
#include "dialogs/LogListCtrl.h"
#include "dialogs/LogQueryFromDlg.h"
#include "dialogs/LogViewDlg.h"

namespace log_view_dlg_test {

using dialogs::LogData;
using dialogs::LogQueryFromDlg;
using dialogs::LogViewDlg;
using dialogtest::ScriptedBoxes;

/// Seeds one log row at a local time.
void seedRow(const kytest::ZubServerProcess& server, const std::string& local, const std::string& patientId,
             const std::string& user, const std::string& action, const std::string& note) {
    // The 'utc' modifier turns the local time into UTC for the table; the tests then expect the
    // local time back in the list. The values are pasted into the statement as they are, so they
    // must not contain a single quote.
    server.seed(
        "INSERT INTO OperationLog (Entry, UserName, Action, Note, Patient_ID, Patient_Name, Study_Date,"
        " Modality, Place) VALUES (datetime('" +
        local + "', 'utc'), '" + user + "', '" + action + "', '" + note + "', '" + patientId + "', 'Name " +
        patientId + "', '20240229', 'CT', 'WS01')");
}

// One primary server, one further server reached through three requesters, and one ThinSlice
// server. Each server holds one row at its own hour, so the server name column of a sorted list
// tells which sources answered and how often.
class LogViewTest : public ::testing::Test {
protected:
    LogViewTest() {
        client.requester.setName("本院");
        // further and twin share both name and address: choosing 分院 asks the same server twice and
        // brings its row twice. other reaches that server under a name of its own.
        further.setUpSubServer("分院", furtherServer.url(), "H2", "");
        twin.setUpSubServer("分院", furtherServer.url(), "H2", "");
        other.setUpSubServer("別院", furtherServer.url(), "H3", "");
        client.context.furtherServers = {&further, &twin, &other};
        client.local.setValue("SERVER", "THINSLICE", "true");
        client.local.setValue("SERVER", "THINSLICE_URL", thinServer.url());
        // The values also serve the CSV test: an ID with leading zeros, a note with a comma and
        // quotes, a note that looks like a formula, and an empty note.
        seedRow(client.server, "2024-03-01 10:15:00", "0012", "u1", "login", "first, \"quoted\"");
        seedRow(furtherServer, "2024-03-01 11:00:00", "P2", "u2", "view", "=SUM(A1)");
        seedRow(thinServer, "2024-03-01 12:00:00", "P3", "u3", "print", "");
    }
    // The dates are set after init, because init fills in today's range. Both ends are the same
    // day, which covers it from 00:00:00 to 23:59:59.
    std::unique_ptr<LogViewDlg> open() {
        auto dlg = std::make_unique<LogViewDlg>(client.context);
        dlg->init();
        dlg->controls.setDate(LogViewDlg::kFrom, 20240301);
        dlg->controls.setDate(LogViewDlg::kTo, 20240301);
        return dlg;
    }
    // The texts of one column in the order shown: 1 is the patient ID, 9 the server name.
    static std::vector<std::string> column(LogViewDlg& dlg, int index) {
        std::vector<std::string> texts;
        for (int row = 0; row < dlg.list().getItemCount(); ++row)
            texts.push_back(dlg.list().getItemText(row, index));
        return texts;
    }
    // Counts the log queries and leaves out other requests such as the echo probe. The text
    // searched for is the common start of the new and the old statement's file names.
    static std::size_t logRequests(const kytest::ZubServerProcess& server) {
        std::size_t count = 0;
        for (const std::string& body : dialogtest::requestBodies(server))
            count += body.find("SelectKyLog") != std::string::npos ? 1 : 0;
        return count;
    }

    dialogtest::ServerClient client;
    kytest::ZubServerProcess furtherServer;
    kytest::ZubServerProcess thinServer;
    ZubRequester further{nullptr};
    ZubRequester twin{nullptr};
    ZubRequester other{nullptr};
};

TEST_F(LogViewTest, WhereTexts) {
    // whereText reads the dialog's data members, so the cases set those directly and need neither
    // init nor a search.
    LogViewDlg dlg(client.context);
    struct Case {
        const char* what;
        std::function<void(LogViewDlg&)> set;
        std::string where;
    };
    // The range runs from the first second of the from day to the last second of the to day:
    // 20240301 and 20240302 give 00:00:00 on the 1st and 23:59:59 on the 2nd.
    const std::string dates = "KyLog02.Date>='2024/03/01 00:00:00' AND KyLog02.Date<='2024/03/02 23:59:59'";
    const std::string oldDates = "KyLog.Date>='2024/03/01 00:00:00' AND KyLog.Date<='2024/03/02 23:59:59'";
    // operations runs parallel to kOperationBoxes, so the box's ID is looked up there to find its
    // flag. An ID that is not in the table ticks nothing.
    const auto tick = [](LogViewDlg& d, int box) {
        for (std::size_t i = 0; i < LogViewDlg::kOperationBoxes.size(); ++i)
            if (LogViewDlg::kOperationBoxes[i] == box)
                d.operations[i] = true;
    };
    // The texts are compared to the byte, including the AND of the patient name that follows the
    // date's closing quote without a space. A quote inside a value is doubled, as in O''Brien.
    const std::vector<Case> cases = {
        {"dates only", [](LogViewDlg&) {}, dates},
        {"patient name glued", [](LogViewDlg& d) { d.patientName = "O'Brien"; },
         dates + "AND KyLog02.Patient_Name='O''Brien'"},
        {"every text",
         [](LogViewDlg& d) {
             // The underscore is not sent as itself but spliced in by its character code, 95, so
             // A_1 becomes 'A'+CHAR(95)+'1'.
             d.patientId = "A_1";
             d.user = "u";
             d.place = "WS";
         },
         dates + " AND KyLog02.Patient_ID='A'+CHAR(95)+'1' AND KyLog02.UserID='u' AND KyLog02.Place='WS'"},
        {"image save alone", [&tick](LogViewDlg& d) { tick(d, LogViewDlg::kImageSave); }, dates},
        {"sub-boxes alone",
         [&tick](LogViewDlg& d) {
             // Without the image save box its sub-boxes add no condition.
             tick(d, LogViewDlg::kLocalSave);
             tick(d, LogViewDlg::kClipboard);
         },
         dates},
        {"image save with local save",
         [&tick](LogViewDlg& d) {
             // Image save and a sub-box together add a condition, with the code imagesave first
             // and then that of the sub-box. Either kind alone leaves just the dates.
             tick(d, LogViewDlg::kImageSave);
             tick(d, LogViewDlg::kLocalSave);
         },
         dates + " AND KyLog02.Action IN ('imagesave','save')"},
        {"the March example",
         [&tick](LogViewDlg& d) {
             d.to = 20240302;
             d.user = "u1";
             // View is ticked before login, yet the text lists login first: the codes follow the
             // table's order, not the order of ticking.
             tick(d, LogViewDlg::kView);
             tick(d, LogViewDlg::kLogin);
         },
         dates + " AND KyLog02.UserID='u1' AND KyLog02.Action IN ('login','view')"},
        {"every code", [](LogViewDlg& d) { d.operations.fill(true); },
         dates +
             " AND KyLog02.Action IN ('login','logout','config','view','clip','imagesave','save','dicomsave',"
             "'forward','reportopen','reportsave','imageadd','reference','print','annotationsave')"},
        {"old table",
         [](LogViewDlg& d) {
             // The old table takes the patient's name and ID from PatientInfo, and its list of
             // codes has no 'reference' even with each flag set.
             d.oldVersion = true;
             d.operations.fill(true);
             d.patientName = "N";
             d.patientId = "P";
         },
         oldDates +
             "AND PatientInfo.Patient_Name='N' AND PatientInfo.Patient_ID='P' AND KyLog.Action IN ('login',"
             "'logout','config','view','clip','imagesave','save','dicomsave','forward','reportopen',"
             "'reportsave','imageadd','print','annotationsave')"},
    };
    for (const Case& c : cases) {
        // One dialog serves the whole table, so each case starts from cleared members; otherwise a
        // flag or text of the case before would get into the WHERE text.
        dlg.from = 20240301;
        dlg.to = 20240302;
        dlg.patientName = dlg.patientId = dlg.user = dlg.place = "";
        dlg.operations.fill(false);
        dlg.oldVersion = false;
        c.set(dlg);
        EXPECT_EQ(dlg.whereText(), c.where) << c.what;
    }
    // The common database doubles every quote of the old table's text once more.
    util::setCommonDBFlags(true, false);
    dlg.oldVersion = true;
    dlg.operations.fill(false);
    // As an SQL text O'B is 'O''B'; doubling each quote of that gives ''O''''B''. The from date is
    // still the 20240301 of the last case.
    dlg.patientName = "O'B";
    dlg.patientId.clear();
    dlg.to = 20240302;
    EXPECT_EQ(dlg.whereText(), "KyLog.Date>=''2024/03/01 00:00:00'' AND KyLog.Date<=''2024/03/02 23:59:59''"
                               "AND CP.P_NAME=''O''''B''");
    // rfind with position 0 tests for a prefix, so the encoded WHERE text after it is left open.
    EXPECT_EQ(dlg.requestText().rfind("file=SelectKyLogTraditionalCommon.sql&where=", 0), 0u);
    dlg.oldVersion = false;
    // The common database flag is still set here, which shows that it changes the statement of the
    // old table alone.
    EXPECT_EQ(dlg.requestText().rfind("file=SelectKyLog02.sql&where=", 0), 0u);
}

TEST_F(LogViewTest, EveryWhereFormRunsOnTheStandIn) {
    auto dlg = open();
    // Records the message boxes instead of showing them, so an SQL error from the server turns up
    // as an entry in shown.
    ScriptedBoxes boxes;
    // The four texts and one operation are filled in, so each kind of condition is in the
    // statement the server has to run. The values match the primary's row and not the ThinSlice
    // server's.
    dlg->controls.setText(LogViewDlg::kPatientName, "Name 0012");
    dlg->controls.setText(LogViewDlg::kPatientId, "0012");
    dlg->controls.setText(LogViewDlg::kUser, "u1");
    dlg->controls.setText(LogViewDlg::kPlace, "WS01");
    dlg->controls.setChecked(LogViewDlg::kLogin, true);
    dlg->historyServers.clear();
    for (const bool old : {false, true}) {
        dlg->controls.setChecked(LogViewDlg::kOldVersion, old);
        dlg->command(1);
        EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
        EXPECT_EQ(column(*dlg, 1), std::vector<std::string>{"0012"}) << old;
    }
    // The old version box is still checked from the loop's last pass, so this search takes the
    // common database's form of the old statement.
    util::setCommonDBFlags(true, false);
    dlg->command(1);
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    EXPECT_EQ(column(*dlg, 1), std::vector<std::string>{"0012"}) << "common database";
    EXPECT_NE(
        client.bodies().back().find("MfcISAPICommand=sqlminus_common&file=SelectKyLogTraditionalCommon.sql"),
        std::string::npos);
}

TEST_F(LogViewTest, SourcesAreAskedInOrder) {
    auto dlg = open();
    // One name stands for two requesters, so three sources become four queries.
    dlg->historyServers = {"分院"};
    dlg->command(1);
    EXPECT_EQ(column(*dlg, 9), (std::vector<std::string>{"ThinSlice server", "分院", "分院", "本院"}))
        << "sorted by time, newest first: both requesters named 分院 were asked";
    // rows() keeps the order in which the answers came, while the list is sorted by time. That
    // makes the order of asking visible: the primary, the ThinSlice server, then the further ones.
    EXPECT_EQ(dlg->rows().size(), 4u);
    EXPECT_EQ(dlg->rows()[0]->getValue(LogData::kServerName), "本院");
    EXPECT_EQ(dlg->rows()[1]->getValue(LogData::kServerName), "ThinSlice server");
    EXPECT_EQ(logRequests(furtherServer), 2u);
    // The ThinSlice server is probed with an echo before it gets the log query.
    EXPECT_EQ(dialogtest::requestBodies(thinServer).front(),
              dialogtest::wire("MfcISAPICommand=echo&test\r\n"));
    const std::string where = "KyLog02.Date>='2024/03/01 00:00:00' AND KyLog02.Date<='2024/03/01 23:59:59'";
    EXPECT_EQ(client.bodies().back(),
              dialogtest::wire("MfcISAPICommand=sqlminus&file=SelectKyLog02.sql&where=" +
                               util::urlEncode(where) + "\r\n"));

    // The old table: the primary alone, whatever the choice.
    dlg->serverLog = false;
    // The box is set and then clicked twice, so that it ends up checked after its click handler
    // has run; the handler is what disables the source controls.
    dlg->controls.setChecked(LogViewDlg::kOldVersion, true);
    dlg->click(LogViewDlg::kOldVersion);
    dlg->click(LogViewDlg::kOldVersion);
    EXPECT_FALSE(dlg->controls.isEnabled(LogViewDlg::kSources));
    EXPECT_FALSE(dlg->controls.isEnabled(LogViewDlg::kReference));
    dlg->command(1);
    EXPECT_EQ(column(*dlg, 9), std::vector<std::string>{"本院"});
    // The count covers the whole test, so an unchanged 2 means that the old table's search did not
    // ask the further server.
    EXPECT_EQ(logRequests(furtherServer), 2u);
}

TEST_F(LogViewTest, AServerThatNamesItselfReplacesTheName) {
    // The server now sends its own name with each log row, and that name wins over the 別院 given to
    // the requester.
    kytest::writeFile(furtherServer.dataFolder() + "options.ini", "LOG_SERVER_NAME=分院(東)\n");
    auto dlg = open();
    // 別院 belongs to a single requester, so the row comes once. With the primary and the ThinSlice
    // server switched off it is the whole result.
    dlg->historyServers = {"別院"};
    dlg->serverLog = false;
    // Changed after init and still effective, since the search reads this setting when it runs.
    client.local.setValue("SERVER", "THINSLICE", "false");
    dlg->command(1);
    EXPECT_EQ(column(*dlg, 9), std::vector<std::string>{"分院(東)"});
}

TEST_F(LogViewTest, AnOfflineThinSliceServerIsProbedOnceAndSkipped) {
    // Stopped before the first search, so the probe fails. The search goes on with the primary's
    // row and leaves this source out.
    thinServer.stop();
    auto dlg = open();
    dlg->historyServers.clear();
    dlg->command(1);
    EXPECT_EQ(column(*dlg, 9), std::vector<std::string>{"本院"});
    // The server could answer again now, so an empty request list proves that the failed probe was
    // remembered, not that a second one failed too.
    thinServer.restart();
    dlg->command(1);
    EXPECT_TRUE(dialogtest::requestBodies(thinServer).empty()) << "neither probed nor asked again";
    // The further server itself is running; the requester's offline mark alone keeps the query
    // from being sent.
    other.setOffline(true);
    dlg->historyServers = {"別院"};
    dlg->command(1);
    EXPECT_EQ(logRequests(furtherServer), 0u) << "a further server marked offline is skipped";
}

TEST_F(LogViewTest, FailuresStopTheSearch) {
    // Lives through the whole test, so the counts below add up: one box from the first dialog, a
    // second from the next.
    ScriptedBoxes boxes;
    {
        // Stores without any server: the search has nothing to ask and says so with message 948.
        dialogtest::Stores bare;
        LogViewDlg dlg(bare.context);
        dlg.init();
        dlg.command(1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, util::getMessage(948));
    }
    // Unlike an offline ThinSlice server, which is skipped, a chosen further server that cannot be
    // reached is an error.
    furtherServer.stop();
    auto dlg = open();
    dlg->historyServers = {"分院"};
    dlg->command(1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Only the first line is fixed; the text after it depends on the connection error.
    EXPECT_EQ(boxes.shown[1].text.rfind("Failed to search a log.\n", 0), 0u) << boxes.shown[1].text;
    // The primary is asked first and has a row in the range, but after a failure no part of the
    // result is shown. The dialog stays open for another try.
    EXPECT_EQ(dlg->list().getItemCount(), 0);
    EXPECT_FALSE(dlg->isEnded());
}

TEST_F(LogViewTest, RowsTheClientLoggedReadBack) {
    // The row is logged at the current time, so this test keeps the dialog's own range of today
    // instead of calling open(). The primary's seeded row of 2024 lies outside it.
    ASSERT_TRUE(client.requester.putOperationLog("nurse", "E9", "imagesave", "P9", "山田^花子", "20240301",
                                                 "MR", "saved 3 images"));
    auto dlg = std::make_unique<LogViewDlg>(client.context); // today's range
    dlg->init();
    dlg->historyServers.clear();
    client.local.setValue("SERVER", "THINSLICE", "false");
    // Setting the box in code does not run its click handler, so the local save box is still
    // disabled and the click on it has no effect.
    dlg->controls.setChecked(LogViewDlg::kImageSave, true);
    dlg->click(LogViewDlg::kLocalSave);
    EXPECT_FALSE(dlg->controls.isEnabled(LogViewDlg::kLocalSave));
    // Cleared first so that the real click checks it again, this time through the handler, which
    // enables the local save box for the next click.
    dlg->controls.setChecked(LogViewDlg::kImageSave, false);
    dlg->click(LogViewDlg::kImageSave);
    dlg->click(LogViewDlg::kLocalSave);
    dlg->command(1);
    ASSERT_EQ(dlg->list().getItemCount(), 1);
    EXPECT_EQ(dlg->list().getItemText(0, 2), "山田^花子");
    EXPECT_EQ(dlg->list().getItemText(0, 5), "nurse");
    EXPECT_EQ(dlg->list().getItemText(0, 7), "imagesave");
    EXPECT_EQ(dlg->list().getItemText(0, 3), "2024/03/01");
    // The detail field shows the note of the selected row.
    dlg->list().selectRow(0);
    dlg->showSelectedDetail();
    EXPECT_EQ(dlg->controls.text(LogViewDlg::kDetail), "saved 3 images");
}

TEST_F(LogViewTest, TheFilterBoxAppliesToEverySearch) {
    auto dlg = open();
    dlg->historyServers = {"分院"};
    // Typed before any search: the list is empty, but the text is kept and applied to the rows
    // that the next search brings.
    dlg->type(LogViewDlg::kFilter, "print");
    EXPECT_EQ(dlg->list().getItemCount(), 0);
    dlg->command(1);
    EXPECT_EQ(column(*dlg, 1), std::vector<std::string>{"P3"});
    // Emptying the filter shows the hidden rows without a new search: one of the primary, one of
    // the ThinSlice server and two of 分院.
    dlg->type(LogViewDlg::kFilter, "");
    EXPECT_EQ(dlg->list().getItemCount(), 4);
}

TEST_F(LogViewTest, TheCsvReadsBackThroughPythonsCsv) {
    const std::string path = client.logs.file("log.csv");
    // Stands in for the file dialog. Any kind but 2 is answered as cancelled, in which case no
    // file would be written and the checks below would fail.
    client.context.chooseFile = [&path](int kind, const std::string&, const std::string&, const std::string&,
                                        std::string& chosen) {
        chosen = path;
        return kind == 2;
    };
    // An ID and a note that a spreadsheet could take for a number or a formula.
    seedRow(client.server, "2024-03-01 09:00:00", "-1", "u9", "view", "@cmd, +x");
    auto dlg = open();
    dlg->historyServers = {"分院"};
    dlg->command(1);
    ScriptedBoxes boxes;
    // Has to stay alive until outside() is read after the export.
    const dialogtest::PlantedTemporary planted(path, client.logs.file("elsewhere"));
    dlg->command(LogViewDlg::kCsv);
    EXPECT_TRUE(boxes.shown.empty());
    // Readable and writable by the owner alone.
    EXPECT_EQ(kytest::fileMode(path), 0600u) << "patient data";
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // The text outside the target is unchanged, so the export wrote to its own file and not
    // through the planted one.
    EXPECT_EQ(planted.outside(), "outside");
    // The path goes in through standard input, so it needs no quoting in the script. newline=''
    // leaves the line ends to the csv module. Each printed line starts with the number of fields,
    // so a comma that split a field would turn the 10 into 11.
    const std::string read =
        kytest::runPython("import csv, sys\n"
                          "with open(sys.stdin.read(), encoding='cp932', newline='') as f:\n"
                          "    for row in csv.reader(f):\n"
                          "        print(len(row), '|'.join(row))\n",
                          path)
            .out;
    const std::vector<std::string> lines = [&read] {
        std::vector<std::string> out;
        util::split(out, read, "\n");
        return out;
    }();
    // The header and five rows: one ThinSlice, two 分院 and two primary rows. ASSERT, because the
    // lines are indexed next.
    ASSERT_GE(lines.size(), 6u) << read;
    EXPECT_EQ(lines[0],
              "10 Time stamp|Patient ID|Patient name|StudyDate|Modality|Operator|Terminal|Operation|"
              "Details|Server name");
    // The newest row comes first, as in the list. IDs and terminals are written as ="..." so that
    // a spreadsheet keeps them as text, with the leading zeros of 0012. The empty note leaves two
    // bars side by side.
    EXPECT_EQ(lines[1],
              "10 2024/03/01 12:00:00|=\"P3\"|Name P3|2024/02/29|CT|u3|=\"WS01\"|print||ThinSlice server");
    // A note that starts like a formula gets an apostrophe in front, which makes it plain text in
    // a spreadsheet.
    EXPECT_NE(read.find("|'=SUM(A1)|"), std::string::npos) << read;
    EXPECT_NE(read.find("10 2024/03/01 10:15:00|=\"0012\"|Name 0012|2024/02/29|CT|u1|=\"WS01\"|login|first, "
                        "\"quoted\"|本院"),
              std::string::npos)
        << read;
    // The ID is kept as text by the ="..." form and needs no apostrophe; the note below starts
    // with @ and gets one.
    EXPECT_NE(read.find("|=\"-1\"|"), std::string::npos);
    EXPECT_NE(read.find("|'@cmd, +x|"), std::string::npos);

    // The folder does not exist, so the file cannot be created and the export reports message
    // 2726.
    const std::string folderPath = client.logs.file("no/such/folder.csv");
    client.context.chooseFile = [&folderPath](int, const std::string&, const std::string&, const std::string&,
                                              std::string& chosen) {
        chosen = folderPath;
        return true;
    };
    dlg->command(LogViewDlg::kCsv);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, util::getMessage(2726));
}

TEST_F(LogViewTest, ListOutputRightHidesTheCsvButton) {
    LoginInfo user(nullptr, nullptr);
    client.context.login = &user;
    // With the top bit of the rights set the CSV button is hidden. Each value gets a new dialog,
    // since init decides the visibility.
    for (const std::uint32_t rights : {0u, 0x80000000u}) {
        user.rights = rights;
        LogViewDlg dlg(client.context);
        dlg.init();
        EXPECT_EQ(dlg.controls.isVisible(LogViewDlg::kCsv), rights == 0);
    }
}

TEST_F(LogViewTest, SettingsReadBackThroughConfigparser) {
    // Values as an earlier session would have left them; init has to take both over.
    client.previous.setValue("LOGVIEW", "ServerLogQuery", "false");
    client.previous.setValue("LOGVIEW", "LOG_HISTORY_SERVER", "分院,別院");
    {
        LogViewDlg dlg(client.context);
        dlg.init();
        EXPECT_FALSE(dlg.serverLog);
        EXPECT_EQ(dlg.historyServers, (std::vector<std::string>{"分院", "別院"}));
        dlg.serverLog = true;
        dlg.thinSliceLog = false;
        dlg.historyServers = {"別院"};
        // Closed with 2 instead of running a search, and the changed choice is stored all the
        // same.
        dlg.command(2);
        // No window exists to send this, so the test calls it itself before the store is saved.
        dlg.destroyed();
    }
    LogQueryFromDlg choice(client.context, 10, 20, true, "", true);
    choice.init();
    // The rectangle is stored as left, top, right, bottom, not as a width and height.
    choice.windowRect = {10, 20, 310, 260};
    choice.destroyed();
    const std::string path = client.logs.file("previous.ini");
    ASSERT_TRUE(client.previous.save(path.c_str()));
    const std::string parsed = dialogtest::configParser(kytest::readFile(path));
    // For DATETIME and SERVER_NAME the text stops at the equals sign, so it is checked that the
    // column entries exist, not what they hold.
    for (const char* line : {"LOGVIEW.ServerLogQuery=true\n", "LOGVIEW.LOG_HISTORY_SERVER=別院\n",
                             "LOGVIEW.ThinSliceLogQuery=false\n", "LOGVIEW.DATETIME=", "LOGVIEW.SERVER_NAME=",
                             "PALETTE.LOGQUERYFROM:RECT=10,20,310,260\n"})
        EXPECT_NE(parsed.find(line), std::string::npos) << line << "\n" << parsed;
}

TEST_F(LogViewTest, TheSourceChoice) {
    struct Case {
        const char* what;
        bool primary;
        bool thinSlice;
        std::vector<std::string> rows;
    };
    const std::string host = "127.0.0.1";
    // The rows stand in the order primary, further servers, ThinSlice server. Without a primary
    // the further servers are left out too, although the context still lists them.
    const Case cases[] = {
        {"all",
         true,
         true,
         {" 本院 <" + host + ">", " 分院 <" + host + ">", " 分院 <" + host + ">", " 別院 <" + host + ">",
          " ThinSlice server <" + host + ">"}},
        {"no primary", false, true, {" ThinSlice server <" + host + ">"}},
        {"no ThinSlice",
         true,
         false,
         {" 本院 <" + host + ">", " 分院 <" + host + ">", " 分院 <" + host + ">", " 別院 <" + host + ">"}},
        {"nothing", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so that taking the primary away does not carry over to the next case.
        dialogs::DialogContext context = client.context;
        if (!c.primary)
            context.primaryServer = nullptr;
        client.local.setValue("SERVER", "THINSLICE", c.thinSlice ? "true" : "false");
        ScriptedBoxes boxes;
        LogQueryFromDlg dlg(context, 0, 0, true, "分院,gone", true);
        dlg.init();
        EXPECT_EQ(dlg.controls.items(LogQueryFromDlg::kList), c.rows);
        // With nothing checked OK is refused: message 1250 appears and the dialog stays open.
        dlg.click(LogQueryFromDlg::kClear);
        dlg.command(1);
        EXPECT_FALSE(dlg.isEnded());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, util::getMessage(1250));
        // An empty list offers nothing to select, so the refusal is the whole case.
        if (c.rows.empty())
            continue;
        dlg.click(LogQueryFromDlg::kSelectAll);
        dlg.command(1);
        EXPECT_TRUE(dlg.isEnded());
        EXPECT_EQ(dlg.serverLog, c.primary);
        EXPECT_EQ(dlg.thinSlice, c.thinSlice);
        // Each checked row adds its name, so the two requesters called 分院 give it twice.
        EXPECT_EQ(dlg.historyServers, c.primary ? "分院,分院,別院" : "");
    }
    // The passed names check their rows; a name without a row is dropped by OK.
    LogQueryFromDlg dlg(client.context, 0, 0, false, "分院,gone", false);
    // The flags passed for the primary and the ThinSlice server are false here, so row 0 starts
    // unchecked. The single name 分院 checks both rows that bear it.
    dlg.init();
    EXPECT_FALSE(dlg.controls.isItemChecked(LogQueryFromDlg::kList, 0));
    EXPECT_TRUE(dlg.controls.isItemChecked(LogQueryFromDlg::kList, 1));
    EXPECT_TRUE(dlg.controls.isItemChecked(LogQueryFromDlg::kList, 2));
    dlg.command(1);
    // Passed in once, the name comes back once for each of its two checked rows.
    EXPECT_EQ(dlg.historyServers, "分院,分院");
}

} // namespace log_view_dlg_test
