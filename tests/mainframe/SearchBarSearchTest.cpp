// The search routine against a recording search controller, and the bar's small helpers.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "mainframe/SearchDocument.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "server/ZubRequester.h"

namespace {

// The caller keeps ownership. SearchSources is given plain pointers, so the returned object must
// stay alive for as long as the bar may search with it.
std::unique_ptr<ZubRequester> requester(const std::string& name) {
    auto r = std::make_unique<ZubRequester>(nullptr);
    r->setName(name);
    return r;
}

} // namespace

// One search has to reach the local database, the main server, one of three sub servers, a DICOM
// peer and a DICOMweb server, each with the condition in its own form.
TEST(SearchBarSearch, HandsEveryEnabledSourceItsCondition) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    auto main = requester("main");
    auto sub1 = requester("sub1");
    auto sub2 = requester("sub2");
    auto sub3 = requester("sub3");
    // sub2 is chosen but offline, and sub3 is online but missing from the chosen names below. Each
    // is left out for a different reason, and sub1 alone meets both demands.
    sub2->setOffline(true);
    kytest::RecordingDocument document;
    document.history = {"sub1", "sub2"};
    SearchSources sources;
    sources.hasLocalDb = true;
    sources.mainServer = main.get();
    sources.subServers = {sub1.get(), sub2.get(), sub3.get()};
    sources.dicomPeers = std::vector<QueryTarget>{{"PEER", true}};
    sources.qidoServers = std::vector<QueryTarget>{{"WEB", true}};
    bar->setSources(sources);
    bar->setView(&document);
    // The two blanks tell the forms apart: SQL gets two alternatives, P1 and P2, while the DICOM
    // and DICOMweb conditions receive the text as typed.
    bar->fields.texts[SearchBar::kPatientId] = "P1  P2";
    bar->fields.texts[SearchBar::kDateFrom] = "2024/04/01";
    // February has no 30th. The SQL texts still carry 20240230 as typed, the DICOM condition marks
    // the date invalid, and the DICOMweb query leaves the range open at its end.
    bar->fields.texts[SearchBar::kDateTo] = "2024/02/30";
    bar->setExtraConditions("Modality='CT'", "X=1");

    ASSERT_TRUE(bar->search());
    EXPECT_EQ(document.clears, 1);
    EXPECT_EQ(document.searches, 1);
    // The fallback "-" keeps a search that was not made apart from one made with an empty
    // condition.
    EXPECT_EQ(document.local.value_or("-"), "Study_Date >= '20240401' AND Study_Date <= '20240230' AND "
                                            "(Patient_ID = 'P1' OR Patient_ID = 'P2') AND "
                                            "Modality='CT'");
    EXPECT_EQ(document.server["main"],
              " AND (StudyInfo.Study_Date >= '20240401') AND (StudyInfo.Study_Date <= "
              "'20240230') AND (PatientInfo.Patient_ID = 'P1' OR PatientInfo.Patient_ID = "
              "'P2') AND X=1");
    // The second text drops the patient clause but keeps the dates and the extra condition; the
    // IDs are handed over next to it as a list.
    EXPECT_EQ(document.second["main"],
              " AND (StudyInfo.Study_Date >= '20240401') AND (StudyInfo.Study_Date <= '20240230') AND X=1");
    EXPECT_EQ(document.ids["main"], (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(document.server.count("sub1"), 1u);
    EXPECT_EQ(document.server.count("sub2"), 0u) << "offline";
    EXPECT_EQ(document.server.count("sub3"), 0u) << "not chosen";
    ASSERT_TRUE(document.dicom.has_value());
    EXPECT_EQ(document.dicom->patientId, "P1  P2");
    EXPECT_EQ(document.dicom->studyDateFrom.status, ConditionDate::Valid);
    EXPECT_EQ(document.dicom->studyDateTo.status, ConditionDate::Invalid);
    ASSERT_TRUE(document.qido.has_value());
    std::string query;
    document.qido->makeQueryString(false, query);
    // 00080020 is the DICOM tag of the study date and 00100020 that of the patient ID. Each blank
    // of the ID is written as a plus sign.
    EXPECT_EQ(query, "00080020=20240401-&00100020=P1++P2");
}

// The search boxes stay empty here, so what arrives at the sources comes from the extra conditions
// alone.
TEST(SearchBarSearch, SwitchesAndExtraConditions) {
    const struct {
        const char* description;
        bool localQuery;
        // Turns on FINDALL. With its boxes empty and no extra condition, a bar without this
        // setting refuses to search, as the next test shows.
        bool findAll;
        const char* localExtra;
        const char* serverExtra;
        // No value means that the local database must not be searched at all; an empty string
        // means it is searched without a condition.
        std::optional<std::string> local;
        const char* server;
    } cases[] = {
        {"local search off", false, true, "Modality='CT'", "", std::nullopt, ""},
        {"extra condition alone", true, true, "Modality='CT'", "", std::string("Modality='CT'"), ""},
        {"server extra condition alone", true, true, "", "X", std::string(""), " AND X"},
    };
    for (const auto& c : cases) {
        kytest::BarApp app(c.findAll ? "[SEARCH]\nFINDALL=true\n" : "");
        auto bar = app.makeBar();
        bar->loadSettings(nullptr, app.app().getIniFile(1));
        auto main = requester("main");
        kytest::RecordingDocument document;
        document.localQuery = c.localQuery;
        SearchSources sources;
        sources.hasLocalDb = true;
        sources.mainServer = main.get();
        bar->setSources(sources);
        bar->setView(&document);
        bar->setExtraConditions(c.localExtra, c.serverExtra);
        ASSERT_TRUE(bar->search()) << c.description;
        EXPECT_EQ(document.local, c.local) << c.description;
        EXPECT_EQ(document.server["main"], c.server) << c.description;
        // The DICOM and DICOMweb lists in the sources were left unset, so no condition may be made
        // for them.
        EXPECT_FALSE(document.dicom.has_value()) << "no DICOM peer list";
        EXPECT_FALSE(document.qido.has_value()) << "no DICOMweb server list";
    }
}

// Goes through the refusals one after another on the same bar, each step removing the cause of the
// one before.
TEST(SearchBarSearch, RefusesWithoutConditionViewOrDateKind) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    kytest::RecordingDocument document;
    EXPECT_FALSE(bar->search()) << "no view";
    bar->setView(&document);
    EXPECT_FALSE(bar->search());
    // Exactly one box after two refusals: the missing view was refused silently, the missing
    // condition with a message.
    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_NE(app.messageBoxes[0].find("The search condition are not specified."), std::string::npos);
    bar->fields.texts[SearchBar::kDateTo] = "2024/04/01";
    // A date is now filled in, but without a date kind it cannot be assigned to a column.
    bar->fields.dateKindSelection = -1;
    EXPECT_FALSE(bar->search());
    // Refusals come before the clearing, so the results already on display survive them.
    EXPECT_EQ(document.clears, 0) << "nothing cleared";
    bar->fields.dateKindSelection = 1;
    // Now the search itself fails. Its false is passed on, but the list has been cleared by then.
    document.searchResult = false;
    EXPECT_FALSE(bar->search());
    EXPECT_EQ(document.clears, 1);
}

TEST(SearchBarSearch, ChosenQueryPeerBlocksExtraKeys) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    kytest::RecordingDocument document;
    SearchSources sources;
    // STORE has false in its second member, and choosing it does not block the extra keys, while
    // choosing PEER does.
    sources.dicomPeers = std::vector<QueryTarget>{{"PEER", true}, {"STORE", false}};
    sources.qidoServers = std::vector<QueryTarget>{{"WEB", true}};
    bar->setSources(sources);
    bar->setView(&document);
    const struct {
        const char* dicom;
        const char* qido;
        bool blocked;
    } cases[] = {{"", "", false},
                 {"STORE", "", false},
                 {"PEER", "", true},
                 {"PEERX", "WEB", true},
                 {"peer", "", false}};
    // The names are changed in the view between calls, so the answer must follow the present
    // choice. One chosen query server of either kind is enough, as WEB shows, and "peer" does not
    // match "PEER".
    for (const auto& c : cases) {
        document.dicomNames = c.dicom;
        document.qidoNames = c.qido;
        EXPECT_EQ(bar->isExtraKeyBlocked(), c.blocked) << c.dicom << "/" << c.qido;
    }
}

TEST(SearchBarSearch, QidoConditionFollowsTheDateKind) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    bar->fields.texts[SearchBar::kDateFrom] = "2024/01/02";
    // Without its leading zeros the text is not taken for a date and counts as absent (Null),
    // unlike 2024/02/30 above, which has the full form and is Invalid.
    bar->fields.texts[SearchBar::kDateTo] = "2024/1/2";
    bar->fields.texts[SearchBar::kPatientName] = "山田 太郎";
    QIDOQueryCondition condition;
    bar->makeRequest().writeQido(condition);
    EXPECT_EQ(condition.studyDateFrom.status, ConditionDate::Valid);
    EXPECT_EQ(condition.studyDateTo.status, ConditionDate::Null) << "seven characters";
    EXPECT_EQ(condition.patientName, "山田 太郎");
    QIDOQueryCondition updateKind;
    // The condition has study dates alone, so with the update date chosen the typed dates must not
    // be written there.
    bar->setDateKind("UPDATE_DATE");
    bar->makeRequest().writeQido(updateKind);
    EXPECT_EQ(updateKind.studyDateFrom.status, ConditionDate::Null);
    // Names are matched by exact case. An unknown one falls back to kind 0 and does not keep the
    // update date set before.
    bar->setDateKind("update_date");
    EXPECT_EQ(bar->getDateKind(), 0);
    EXPECT_EQ(bar->fields.dateKindSelection, 0);
}

// Each button is 60 wide (10 to 70). In a width of 500, Exit ends 5 before the edge and spans 435
// to 495; Search ends 4 before that, at 431. Hidden buttons take up no room.
TEST(SearchBarSearch, ButtonsStandRightAligned) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    for (const int id : {SearchBar::kExit, SearchBar::kDetailSearch, SearchBar::kSearchByPatient,
                         SearchBar::kSearch, SearchBar::kClear})
        bar->fields.rects[id] = {10, 3, 70, 25};
    bar->fields.hidden.insert({SearchBar::kDetailSearch, SearchBar::kSearchByPatient, SearchBar::kClear});
    bar->layoutControls(500);
    EXPECT_EQ(bar->fields.rects[SearchBar::kExit].right, 495);
    EXPECT_EQ(bar->fields.rects[SearchBar::kExit].left, 435);
    EXPECT_EQ(bar->fields.rects[SearchBar::kSearch].right, 431);
    // Buttons are moved sideways only, so the top stays at 3.
    EXPECT_EQ(bar->fields.rects[SearchBar::kSearch].top, 3);
    EXPECT_EQ(bar->fields.rects[SearchBar::kClear].left, 10) << "hidden buttons stay";
}

TEST(SearchBarSearch, ControlTexts) {
    kytest::BarApp app;
    auto bar = app.makeBar();
    // The last argument decides whether bars become blanks; with false, as for the name below,
    // they stay.
    EXPECT_TRUE(bar->setControlText(SearchBar::kPatientId, "A|B", true));
    EXPECT_EQ(bar->getPatientIdText(), "A B");
    EXPECT_TRUE(bar->setControlText(SearchBar::kPatientName, "A|B", false));
    EXPECT_EQ(bar->getItemText(SearchBar::kPatientName), "A|B");
    EXPECT_FALSE(bar->setControlText(SearchBar::kKeyImageCode, "X", false)) << "no such control";
}
