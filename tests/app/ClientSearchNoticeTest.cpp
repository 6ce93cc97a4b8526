// A search whose sources do not all answer says which one failed, in the main window's status
// bar and the log, so that an empty list is not taken for "nothing found".

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <memory>
#include <string>

#include "ClientTestSupport.h"
#include "SeededLocalDb.h"
#include "app/ClientMainFrame.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "net/SCPInfoList.h"
#include "records/study/StudyInfoList.h"

namespace client_search_notice_test {

/// A DICOM peer on a loopback port nobody listens on.
std::unique_ptr<SCPInfo> peerThatIsDown(const std::string& name) {
    auto peer = std::make_unique<SCPInfo>();
    peer->name = name;
    peer->aeTitle = "DOWN";
    peer->host = "127.0.0.1";
    peer->port = kytest::freeLoopbackPort();
    peer->query = true;
    peer->connectTimeout = peer->findTimeout = 5000;
    return peer;
}

/// The text of the status bar's wide pane.
std::string noticePane(ClientMainFrame& frame) {
    auto* window = qobject_cast<QMainWindow*>(frame.form());
    const QList<QLabel*> panes = window->statusBar()->findChildren<QLabel*>();
    return panes.isEmpty() ? std::string() : panes.front()->text().toStdString();
}

} // namespace client_search_notice_test

using namespace client_search_notice_test;

TEST(ClientSearchNotice, ASourceThatIsDownIsNamedInTheStatusBarAndTheLog) {
    kytest::TestDatabase database(kytest::Backend::SQLite);
    kytest::ClientApp client("[LOG]\nEXIST=true\n[DICOM]\nAE_TITLE=KYCLIENT\n");
    kytest::giveSeededLocalDb(client, database);
    auto peers = std::make_unique<SCPInfoList>();
    peers->add(peerThatIsDown("PACS-B"));
    client.app().setDicomServers(std::move(peers));
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);
    KyClientDoc& document = frame.search().document();
    document.setLocalQuery(true);
    SearchBar& bar = frame.search().bar();
    ASSERT_NE(frame.form(), nullptr);
    QTest::keyClicks(bar.form()->control(SearchBar::kPatientId), "P002");

    const struct {
        const char* language;
        const char* notice;
    } cases[] = {
        {"en", "Search failed: no answer from PACS-B."},
        {"ja", "検索に失敗しました。応答のない検索先: PACS-B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        util::setLanguage(c.language);
        // The local database answers, the peer does not: the list stays empty, and says why.
        document.setDicomServers("PACS-B");
        EXPECT_FALSE(bar.search());
        EXPECT_TRUE(document.getStudies().empty());
        EXPECT_EQ(noticePane(frame), c.notice);
        const std::string log = kytest::readFile(client.app().getLogger()->currentFile());
        EXPECT_NE(log.find(c.notice), std::string::npos) << log;

        // Without the peer every source answers and the notice goes.
        document.setDicomServers("");
        EXPECT_TRUE(bar.search());
        EXPECT_EQ(document.getStudies().size(), 1u);
        EXPECT_EQ(noticePane(frame), " ");
    }
    util::setLanguage("ja");
}

TEST(ClientSearchNotice, AClientWithNoSourceSaysThatNothingIsSetUpToSearch) {
    kytest::ClientApp client("[LOG]\nEXIST=true\n");
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);
    SearchBar& bar = frame.search().bar();
    ASSERT_NE(frame.form(), nullptr);
    QTest::keyClicks(bar.form()->control(SearchBar::kPatientId), "P002");
    const struct {
        const char* language;
        const char* start;
    } cases[] = {
        {"en", "Nothing is set up to search: name an image server ([SERVER] OPTION)"},
        {"ja", "検索先が設定されていません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        util::setLanguage(c.language);
        client.messageBoxes.clear();
        EXPECT_TRUE(bar.search());
        EXPECT_TRUE(frame.search().document().getStudies().empty());
        EXPECT_EQ(noticePane(frame).rfind(c.start, 0), 0u) << noticePane(frame);
        ASSERT_EQ(client.messageBoxes.size(), 1u);
        EXPECT_EQ(client.messageBoxes.front(), noticePane(frame));
        const std::string log = kytest::readFile(client.app().getLogger()->currentFile());
        EXPECT_NE(log.find(noticePane(frame)), std::string::npos) << log;
        // The notice names what makes each source: a [LOCALDB] section without its connection
        // string makes no database, and DIMSE_SCP peers search as FINDSCP peers do.
        for (const char* key : {"[SERVER] OPTION", "[LOCALDB] CONNECT_STRING", "[FINDSCP]", "[DIMSE_SCP]"}) {
            EXPECT_NE(noticePane(frame).find(key), std::string::npos) << key;
        }
    }
    util::setLanguage("ja");
}
