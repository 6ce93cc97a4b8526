// The search destinations: the rows of each kind of source, their ticks from the current
// choice, the choice OK reads back, the refusal of an empty choice, and the remembered size.

#include <QListWidget>
#include <gtest/gtest.h>

#include <memory>

#include "DialogTestSupport.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/QueryFromDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "server/ZubRequester.h"

namespace query_from_dlg_test {

using dialogs::QueryFromDlg;

/// Every kind of source: a local database named "Ward", a primary server with an empty name,
/// two further servers of one name, a query peer, a storage peer, a DICOMweb server taking
/// queries and one that does not.
struct Sources : dialogtest::Stores {
    // The context holds plain pointers to this struct's own members, so a Sources must outlive the
    // dialog built from its context. A test takes a source away by nulling the pointer before it
    // constructs the dialog.
    Sources() {
        local.setValue("LOCALDB", "NAME", "Ward");
        primary.setServerUrl("http://img.example:8080/ZubServer/ZubServer.dll", "");
        for (ZubRequester* server : {&further1, &further2}) {
            server->setName("Archive");
            server->setServerUrl("http://old.example/ZubServer/ZubServer.dll", "");
        }
        auto query = std::make_unique<SCPInfo>();
        // The comma is deliberate: a choice is kept as names joined by commas, so this name can be
        // ticked and read back by OK, but a saved "PACS,2" cannot tick its row again.
        query->name = "PACS,2";
        query->aeTitle = "PACSAE";
        query->host = "10.0.0.9";
        query->query = true;
        peers.add(std::move(query));
        auto store = std::make_unique<SCPInfo>();
        // The query flag is left unset here, and the expected lists hold no row for this peer.
        store->name = "Store";
        store->store = true;
        peers.add(std::move(store));
        IniFileMap web;
        // The number that ends each section name is the one given to the matching DicomWeb member
        // below, 1 for qido and 2 for noQuery.
        web.setValue("DICOMWEB:1", "QIDORS", "http://web.example/qido");
        web.setValue("DICOMWEB:1", "QIDOLABEL", "Orthanc");
        web.setValue("DICOMWEB:1", "QUERY", "true");
        web.setValue("DICOMWEB:2", "QIDORS", "http://web2.example/qido");
        web.setValue("DICOMWEB:2", "QIDOLABEL", "NoQuery");
        qido.load(nullptr, web);
        noQuery.load(nullptr, web);
        context.localDb = &localDb;
        context.primaryServer = &primary;
        context.furtherServers = {&further1, &further2};
        context.dicomPeers = &peers;
        context.dicomWebServers = {&qido, &noQuery};
    }
    LocalDB localDb{nullptr, nullptr};
    ZubRequester primary{nullptr};
    ZubRequester further1{nullptr};
    ZubRequester further2{nullptr};
    SCPInfoList peers;
    DicomWeb qido{true, 1};
    DicomWeb noQuery{true, 2};
};

TEST(QueryFromDlg, RowsTicksAndTheChoiceReadBack) {
    Sources sources;
    // After the point come the local and server flags, then the comma-joined names for further
    // servers, DICOM peers and DICOMweb servers. "Gone" names no source, so it can tick nothing.
    QueryFromDlg dlg(sources.context, 10, 20, false, true, "Archive,Gone", "PACS,2", "Orthanc");
    dlg.init();
    EXPECT_EQ(dlg.controls.items(QueryFromDlg::kList),
              (std::vector<std::string>{" Ward <Local server>", " Web Server <img.example>",
                                        " Archive <old.example>", " Archive <old.example>",
                                        " PACS,2 <10.0.0.9 AE:PACSAE>", " Orthanc <DICOMWeb>"}));
    std::vector<bool> ticks;
    for (int row = 0; row < 6; ++row)
        ticks.push_back(dlg.controls.isItemChecked(QueryFromDlg::kList, row));
    // Both servers named Archive are ticked; "PACS,2" split at its comma matches nothing.
    EXPECT_EQ(ticks, (std::vector<bool>{false, true, true, true, false, true}));

    // These three changes turn both flags round and add the peer by hand; the Archive and Orthanc
    // ticks stay as they opened.
    dlg.tick(QueryFromDlg::kList, 0, true);
    dlg.tick(QueryFromDlg::kList, 1, false);
    dlg.tick(QueryFromDlg::kList, 4, true);
    dlg.command(1);
    ASSERT_TRUE(dlg.isEnded());
    EXPECT_TRUE(dlg.localQuery);
    EXPECT_FALSE(dlg.serverQuery);
    // Each ticked row adds its own name, so two servers of one name give that name twice.
    EXPECT_EQ(dlg.historyServers, "Archive,Archive") << "a name matching no row is dropped";
    EXPECT_EQ(dlg.dicomServers, "PACS,2");
    EXPECT_EQ(dlg.qidoServers, "Orthanc");
}

TEST(QueryFromDlg, MissingSourcesShiftTheRows) {
    Sources sources;
    // The further servers stay in the context, which shows that their rows depend on the primary
    // server and not just on their own list.
    sources.context.localDb = nullptr;
    sources.context.primaryServer = nullptr;
    QueryFromDlg dlg(sources.context, 0, 0, true, true, "Archive", "", "");
    dlg.init();
    EXPECT_EQ(dlg.controls.items(QueryFromDlg::kList),
              (std::vector<std::string>{" PACS,2 <10.0.0.9 AE:PACSAE>", " Orthanc <DICOMWeb>"}))
        << "no further servers without the primary one";
    // With four rows gone, row 1 is Orthanc, where the full list has the primary server. The
    // reading back must therefore follow the rows really shown. The local flag was passed as true
    // but has no row, so OK gives false.
    dlg.tick(QueryFromDlg::kList, 1, true);
    dlg.command(1);
    EXPECT_FALSE(dlg.localQuery);
    EXPECT_EQ(dlg.qidoServers, "Orthanc");

    // A local database without a name, or without local settings at all.
    Sources unnamed;
    // The database itself is still there, so its row stays first and only the name in it falls
    // back to a fixed label.
    unnamed.context.localIni = nullptr;
    QueryFromDlg plain(unnamed.context, 0, 0, true, true, "", "", "");
    plain.init();
    EXPECT_EQ(plain.controls.items(QueryFromDlg::kList).front(), " Local Server");
}

TEST(QueryFromDlg, NothingChosenKeepsItOpenAndAFurtherServerAloneIsAChoice) {
    Sources sources;
    dialogtest::ScriptedBoxes boxes;
    QueryFromDlg dlg(sources.context, 0, 0, true, true, "", "", "");
    dlg.init();
    // The two true flags ticked these rows on opening, and the empty names ticked none, so
    // clearing both leaves no destination.
    dlg.tick(QueryFromDlg::kList, 0, false);
    dlg.tick(QueryFromDlg::kList, 1, false);
    dlg.command(1);
    EXPECT_FALSE(dlg.isEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Nothing is selected.\r\nSelect at least one search destination");
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
    EXPECT_FALSE(dlg.controls.isItemChecked(QueryFromDlg::kList, 0)) << "the ticks stay as they are";
    // Row 3 is the second of the two Archive servers. The answer holds only the name, so opening
    // again with it would tick both rows.
    dlg.tick(QueryFromDlg::kList, 3, true);
    dlg.command(1);
    EXPECT_TRUE(dlg.isEnded());
    EXPECT_FALSE(dlg.serverQuery);
    EXPECT_EQ(dlg.historyServers, "Archive");
}

TEST(QueryFromDlg, TheWindowDropsUnderThePointAndRemembersItsSize) {
    Sources sources;
    // The stored numbers are left, top, right and bottom: 820 - 500 gives the width 320 and 760 -
    // 500 the height 260. The stored corner 500,500 is not used, as the window opens at the point
    // 40,60.
    sources.previous.setValue("PALETTE", "QUERYFROM:RECT", "500,500,820,760");
    QueryFromDlg dlg(sources.context, 40, 60, true, true, "", "", "");
    {
        dialogs::DialogWidget widget(dlg, nullptr);
        widget.show();
        EXPECT_EQ(widget.frameGeometry().topLeft(), QPoint(40, 60));
        EXPECT_EQ(widget.frameGeometry().size(), QSize(320, 260));
        auto* list = qobject_cast<QListWidget*>(widget.control(QueryFromDlg::kList));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 6);
        // The list grows with the frame and the buttons follow its right edge.
        const int buttonGap = widget.width() - widget.control(1)->geometry().left();
        // The sizes checked at the end come from this step: 320 + 50 = 370 wide and 260 + 30 = 290
        // high.
        widget.resize(widget.width() + 50, widget.height() + 30);
        EXPECT_EQ(widget.width() - widget.control(1)->geometry().left(), buttonGap);
        // Unticking the local row before Cancel gives the dialog a change that it has to leave out
        // of localQuery.
        list->item(0)->setCheckState(Qt::Unchecked);
        widget.reject();
    }
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(dlg.localQuery) << "Cancel changes no choice";
    const auto saved = sources.previous.getRect("PALETTE", "QUERYFROM:RECT", {});
    EXPECT_EQ(saved.right - saved.left, 370) << "Cancel still keeps the size";
    EXPECT_EQ(saved.bottom - saved.top, 290);
}

} // namespace query_from_dlg_test
