/*
 * Drives the target list dialog against a test host with three studies and checks both what the
 * list shows and what lands on disk. The fixture answers message boxes and the path chooser from
 * lambdas, so nothing waits for a person: a test sets `chosen`, calls save or load, then reads
 * `messages`, `choices` and the host's targets. Saved lists are read back through uidlist::read
 * and once by a Python script, while two tests give that reader hand-made files with no dialog at
 * all. The dialog has to exist before the list helpers run, because they dereference `dlg`.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "core/messages/Messages.h"
#include "lists/ListTestHost.h"
#include "lists/TargetListCtrl.h"
#include "lists/TargetListDlg.h"
#include "mainframe/UidListFile.h"
#include "platform/base/MessageBox.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace {

struct TargetFixture {
    kytest::TempDir dir;
    kytest::ListTestHost host;
    std::unique_ptr<TargetListDlg> dlg;
    std::vector<std::string> messages;
    // What the path chooser returns; it stays empty until a test sets it, so set it before a save
    // or load that should reach a file.
    std::optional<std::string> chosen;
    // Counts how often the chooser was asked, which lets a test prove that a save stopped before
    // asking for a path.
    int choices = 0;
    platform::MessageBoxHandler oldHandler;

    TargetFixture() {
        util::loadMessageTable("en");
        // The handler records the text and answers OK at once. It captures `this`, so it must not
        // stay installed after the fixture is gone.
        oldHandler =
            platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
                messages.push_back(text);
                return platform::kIdOk;
            });
        // The second name is multi-byte UTF-8, so the saved list also has to survive the Python
        // script's strict decoding.
        const char* names[] = {"YAMADA^TARO", "\xE4\xBD\x90\xE8\x97\xA4 \xE8\x8A\xB1\xE5\xAD\x90", "SUZUKI"};
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1);
            host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P" + n},
                                               {StudyColumn::StudyIuid, "1.2.840." + n},
                                               {StudyColumn::ViewName, names[i]},
                                               {StudyColumn::StudyDateReceived, "2024010" + n},
                                               {StudyColumn::StudyTimeReceived, "093000"},
                                               {StudyColumn::Modality, i == 1 ? "MR" : "CT"}});
            host.targets.push_back(host.studies[i]->clone(false));
        }
    }
    ~TargetFixture() {
        // The dialog goes first, while the recording handler is still installed and the host it
        // was built on is alive.
        dlg.reset();
        platform::setMessageBoxHandler(oldHandler);
    }
    // Builds the dialog and fills it from the host. The chooser is set before any save or load can
    // ask for a path, and create() comes before refreshList(). A second call gives a new dialog on
    // the same host.
    TargetListDlg& make() {
        dlg = std::make_unique<TargetListDlg>(nullptr, host);
        dlg->setPathChooser([this](bool, const std::string&, const std::string&, const std::string&) {
            ++choices;
            return chosen;
        });
        dlg->create();
        dlg->refreshList();
        return *dlg;
    }
    TargetListCtrl& list() { return *dlg->listCtrl(); }
    // Clears the old selection first, so afterwards exactly the given rows are selected, each over
    // its full width.
    void select(std::initializer_list<int> rows) {
        list().selectionModel()->clearSelection();
        for (int row : rows) {
            list().selectionModel()->select(list().model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Paints column 0 of each row into a recording device and takes the first text drawn, so the
    // numbers checked are those on screen. A row that draws no text makes at(0) throw.
    std::vector<std::string> numbers() {
        std::vector<std::string> texts;
        for (int row = 0; row < list().getItemCount(); ++row) {
            kytest::RecordingDc dc;
            list().drawCellText(&dc, row, 0, {0, 0, 40, 16});
            texts.push_back(dc.callsOf("drawText").at(0).text);
        }
        return texts;
    }
    std::vector<std::string> patients() {
        std::vector<std::string> ids;
        for (int row = 0; row < list().getItemCount(); ++row) {
            ids.push_back(list().getItemText(row, 1));
        }
        return ids;
    }
};

} // namespace

TEST(TargetList, SavedListReadsBackInPythonAndLoadsNumberedFromOne) {
    TargetFixture f;
    f.make();
    EXPECT_EQ(f.numbers(), (std::vector<std::string>{"1", "2", "3"}));
    f.chosen = f.dir.file("three.uidl");
    f.dlg->saveList(false);
    EXPECT_EQ(f.dlg->lastOpenPath(), *f.chosen);
    EXPECT_EQ(kytest::fileMode(*f.chosen) & 0777, 0600u);
    // The script accepts only CRLF line ends, including one after the last line, and needs a comma
    // in every line. A breach raises an exception, which shows up as a non-zero exit code.
    const kytest::RunResult read =
        kytest::run({"/usr/bin/python3", "-c",
                     "import sys\n"
                     "data = open(sys.argv[1], 'rb').read()\n"
                     "lines = data.split(b'\\r\\n')\n"
                     "assert lines[-1] == b'' and all(b'\\n' not in l for l in lines), data\n"
                     "for line in lines[:-1]:\n"
                     "    uid, rest = line.decode('utf-8').split(',', 1)\n"
                     "    print(uid + '|' + rest)\n",
                     *f.chosen});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const std::string date1 = f.host.studies[0]->getValue(StudyColumn::StudyDateTime).str();
    EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "1.2.840.1|P1 YAMADA^TARO " + date1 + " CT");
    EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 3);

    // Sorted by the patient descending, then saved: the file follows the display order.
    f.dlg->listCtrl()->sortByColumn(1, true);
    // One call is not enough for P3, P2, P1: the descending order is expected after the second
    // call on the same column.
    f.dlg->listCtrl()->sortByColumn(1, true);
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P3", "P2", "P1"}));
    f.chosen = f.dir.file("shown.uidl");
    f.dlg->saveList(false);
    std::vector<std::string> uids;
    ASSERT_TRUE(uidlist::read(*f.chosen, uids));
    EXPECT_EQ(uids, (std::vector<std::string>{"1.2.840.3", "1.2.840.2", "1.2.840.1"}));

    // This file was written before the sort, so it holds the UIDs in the order 1, 2, 3. Loading it
    // must bring back that order and not the descending one shown until now.
    f.chosen = f.dir.file("three.uidl");
    f.dlg->clear();
    EXPECT_TRUE(f.host.targets.empty());
    f.dlg->load();
    EXPECT_EQ(f.host.targets.size(), 3u);
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(f.numbers(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(f.messages.empty());
}

TEST(TargetList, ReaderTakesTheTextBeforeTheFirstComma) {
    kytest::TempDir dir;
    const std::string path = dir.file("hand.uidl");
    // One file covers the edge cases: a line without a comma is a UID as a whole, an empty line
    // gives an empty entry, "1.2.5,a,b" is cut at its first comma, a bare LF also ends a line, and
    // the last line counts without any line end.
    kytest::writeFile(path, "1.2.3,P1 NAME\r\n1.2.4\r\n\r\n1.2.5,a,b\n1.2.6");
    std::vector<std::string> uids;
    ASSERT_TRUE(uidlist::read(path, uids));
    EXPECT_EQ(uids, (std::vector<std::string>{"1.2.3", "1.2.4", "", "1.2.5", "1.2.6"}));
    EXPECT_FALSE(uidlist::read(dir.file("missing.uidl"), uids));
}

// Another program may name any path: a FIFO must not block the read, and neither a folder nor
// a file past the bound is taken for a list.
TEST(TargetList, ReaderRefusesWhatIsNoBoundedRegularFile) {
    kytest::TempDir dir;
    const std::string fifo = dir.file("pipe.uidl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.file("huge.uidl");
    kytest::writeFile(huge, "1.2.3\r\n");
    // Grows the file to 16777217 bytes, one more than 16 MiB. It still begins with a well-formed
    // line, so the empty result also shows that nothing read before a refusal is handed out.
    std::filesystem::resize_file(huge, 16u * 1024u * 1024u + 1u);
    for (const std::string& path : {fifo, dir.path(), huge}) {
        std::vector<std::string> uids;
        EXPECT_FALSE(uidlist::read(path, uids)) << path;
        EXPECT_TRUE(uids.empty()) << path;
    }
}

TEST(TargetList, SaveSelectedWithNothingSelectedAndAnEmptyList) {
    TargetFixture f;
    f.make();
    f.chosen = f.dir.file("none.uidl");
    f.dlg->saveList(true);
    EXPECT_EQ(f.choices, 0) << "no dialog";
    EXPECT_TRUE(kytest::namesIn(f.dir.path()).empty());
    EXPECT_TRUE(f.messages.empty());

    f.select({0, 2});
    f.dlg->saveList(true);
    std::vector<std::string> uids;
    ASSERT_TRUE(uidlist::read(*f.chosen, uids));
    EXPECT_EQ(uids, (std::vector<std::string>{"1.2.840.1", "1.2.840.3"}));

    f.dlg->clear();
    // Unlike a save of an empty selection, which ends silently, saving an empty list tells the
    // user why nothing was written.
    f.dlg->saveList(false);
    EXPECT_EQ(f.messages, std::vector<std::string>{"The target study is not registered."});
}

TEST(TargetList, DeleteRenumbersAndHeaderClicksSortOnlyAfterARefill) {
    TargetFixture f;
    f.make();
    f.select({1});
    f.dlg->deleteSelected();
    EXPECT_EQ(f.numbers(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P1", "P3"}));
    ASSERT_EQ(f.host.targets.size(), 2u);
    EXPECT_EQ(f.host.targets[1]->getValue(StudyColumn::PatientId), "P3");

    // This fixture skips make() so that the list has rows but no refill yet. Its handler is
    // installed over that of `f`; reverse destruction puts them back in the right order.
    TargetFixture fresh;
    fresh.dlg = std::make_unique<TargetListDlg>(nullptr, fresh.host);
    fresh.dlg->create();
    fresh.dlg->listCtrl()->insertItem(0, "1", fresh.host.targets[0]);
    fresh.dlg->listCtrl()->insertItem(1, "2", fresh.host.targets[1]);
    fresh.dlg->listCtrl()->sortByColumn(1, true);
    fresh.dlg->listCtrl()->sortByColumn(1, true);
    EXPECT_EQ(fresh.patients(), (std::vector<std::string>{"P1", "P2"})) << "before a refill nothing sorts";
    fresh.dlg->refreshList();
    fresh.dlg->listCtrl()->sortByColumn(0, true);
    EXPECT_EQ(fresh.patients(), (std::vector<std::string>{"P1", "P2", "P3"}))
        << "the number column never sorts";
    fresh.dlg->listCtrl()->sortByColumn(1, true);
    fresh.dlg->listCtrl()->sortByColumn(1, true);
    EXPECT_EQ(fresh.patients(), (std::vector<std::string>{"P3", "P2", "P1"}));
}

TEST(TargetList, NoSaveRightHidesBothSaveButtons) {
    for (const bool allowed : {true, false}) {
        TargetFixture f;
        // Set before make(), so the dialog is created with the right already decided.
        f.host.saveAllowed = allowed;
        f.make();
        // Qt reports a child of a hidden window as not visible, so without show() the allowed case
        // would fail too.
        f.dlg->show();
        EXPECT_EQ(f.dlg->button(TargetListDlg::kSaveId)->isVisible(), allowed);
        EXPECT_EQ(f.dlg->button(TargetListDlg::kSaveSelectedId)->isVisible(), allowed);
        EXPECT_TRUE(f.dlg->button(TargetListDlg::kLoadId)->isVisible());
    }
}

TEST(TargetList, WindowReopensAtItsRectangleWithItsLastPath) {
    TargetFixture f;
    f.make();
    f.dlg->setGeometry(120, 90, 640, 300);
    f.dlg->show();
    f.chosen = f.dir.file("kept.uidl");
    f.dlg->saveList(false);
    f.dlg->close();
    EXPECT_FALSE(f.dlg->isVisible()) << "closing only hides";
    // Esc in the list, as the Cancel path, hides it as well.
    f.dlg->show();
    QTest::keyClick(f.dlg->listCtrl(), Qt::Key_Escape);
    EXPECT_FALSE(f.dlg->isVisible());
    // Destroyed by hand because the assignment in make() would construct the new dialog before it
    // destroyed the old one.
    f.dlg.reset();
    // The rectangle is kept as left, top, right, bottom: 120 + 640 = 760 and 90 + 300 = 390.
    EXPECT_EQ(f.host.previous.getValue("PALETTE", "TARGETLIST:RECT", ""), "120,90,760,390");
    f.make();
    EXPECT_EQ(f.dlg->geometry(), QRect(120, 90, 640, 300));
    EXPECT_EQ(f.dlg->lastOpenPath(), *f.chosen);
}

TEST(TargetList, FailedReadKeepsTheListAndFailedSaveKeepsTheFile) {
    TargetFixture f;
    f.make();
    f.chosen = f.dir.file("absent.uidl");
    f.dlg->load();
    EXPECT_EQ(f.messages, std::vector<std::string>{"Failed to read"});
    EXPECT_EQ(f.host.targets.size(), 3u) << "the old list stays";
    EXPECT_EQ(f.list().getItemCount(), 3);
    // A path that could not be read must not become the remembered one.
    EXPECT_NE(f.dlg->lastOpenPath(), *f.chosen);

    // Drops the read error, so the count below covers the save alone.
    f.messages.clear();
    f.chosen = f.dir.file("no-such-folder/list.uidl");
    f.dlg->saveList(false);
    ASSERT_EQ(f.messages.size(), 1u);
    // rfind with position 0 tests for a prefix; whatever detail follows the sentence is left open.
    EXPECT_EQ(f.messages[0].rfind("The list file could not be saved.", 0), 0u) << f.messages[0];
    EXPECT_NE(f.dlg->lastOpenPath(), *f.chosen);
}
