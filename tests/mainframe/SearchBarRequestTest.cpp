// Other programs' search requests applied to the search bar: the fields, the request record,
// the server choice by hospital ID and the WHERE text a hostile value ends in.

#include <QImage>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "BarTestSupport.h"
#include "ClientTestSupport.h"
#include "Screenshots.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/RequestOption.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"

namespace {

// What applyRequest returned, with the five box texts read afterwards. The rows below fill it by
// position, so the order of result, ID, name, accession number, from and to must stay as it is.
struct Applied {
    bool result;
    std::string patientId, name, accession, from, to;
};

Applied fieldsOf(const SearchBar& bar, bool result) {
    return {result,
            bar.getItemText(SearchBar::kPatientId),
            bar.getItemText(SearchBar::kPatientName),
            bar.getItemText(SearchBar::kAccessionNo),
            bar.getItemText(SearchBar::kDateFrom),
            bar.getItemText(SearchBar::kDateTo)};
}

} // namespace

// A request is a list of KEY|value items separated by commas and walked from left to right. Each
// row applies one request to a new bar, compares the return value and the boxes, then lets its own
// function look at the record. A false result does not mean that nothing was read: a modality, a
// stage or an extra key is taken over and still returns false when it comes alone.
TEST(SearchBarRequest, ItemsFillTheBarAndTheRecord) {
    const struct Case {
        const char* description;
        // PIDLENGTH works both ways on an ID: with 8, 12345 is padded to 00012345, and with 4 it
        // keeps its end, 2345. A cut must not split a UTF-8 character: with 2, "AéZ" keeps "éZ",
        // which is three bytes, since a start two bytes from the end would fall inside the é.
        const char* local; ///< the [RECV_REQUEST] lines
        // Just the first bar of an item separates key from value; later ones part alternatives.
        // For ID|P1|P2 the box shows "P1 P2", as the search takes blanks between IDs, while the
        // record keeps "P1|P2".
        const char* text;
        // Matters with ACCESSION_FILTER, where one request can be applied twice. The first pass
        // fills in the accession number alone and sets m_reapply; the second, with false here,
        // drops that number and applies the other items.
        bool firstPass;
        Applied expected;
        // Further checks on the record and the bar, run after the common ones; {} leaves it empty.
        std::function<void(const RequestOption&, SearchBar&)> more;
    } cases[] = {
        {"padded to PIDLENGTH",
         "PIDLENGTH=8\n",
         "ID|12345",
         true,
         {true, "00012345", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) { EXPECT_EQ(r.m_patientId, "00012345"); }},
        {"cut to the last PIDLENGTH",
         "PIDLENGTH=4\n",
         "PATIENT_ID|12345",
         true,
         {true, "2345", "", "", "", ""},
         {}},
        {"a UTF-8 character is never cut",
         "PIDLENGTH=2\n",
         "ID|A\xC3\xA9Z",
         true,
         {true, "\xC3\xA9Z", "", "", "", ""},
         {}},
        {"stray continuation bytes before the first character are cut off too",
         "PIDLENGTH=1\n",
         "ID|\x80\x80"
         "AB",
         true,
         {true, "B", "", "", "", ""},
         {}},
        {"alternatives become blanks",
         "",
         "ID|P1|P2",
         true,
         {true, "P1 P2", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) { EXPECT_EQ(r.m_patientId, "P1|P2"); }},
        {"a date and a name",
         "",
         "DATE|20240305,NAME|A",
         true,
         {true, "", "A", "", "2024/03/05", "2024/03/05"},
         [](const RequestOption& r, SearchBar&) {
             // A single DATE item sets both ends of the range. The record holds them as yyyymmdd
             // numbers, so 2024/03/05 in the boxes is 20240305 here.
             EXPECT_EQ(r.m_fromDate, 20240305);
             EXPECT_EQ(r.m_toDate, 20240305);
             EXPECT_EQ(r.m_dateText, "20240305");
             EXPECT_EQ(r.m_dateRaw, "20240305");
         }},
        {"SHOWALLSTUDY keeps the boxes empty",
         "SHOWALLSTUDY=true\n",
         "STUDYDATE|20240305",
         true,
         {true, "", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) { EXPECT_EQ(r.m_fromDate, 20240305); }},
        {"from and to apart",
         "",
         "DATE_FROM|20240101,TO_DATE|20240131",
         true,
         {true, "", "", "", "2024/01/01", "2024/01/31"},
         [](const RequestOption& r, SearchBar&) {
             EXPECT_EQ(r.m_fromDate, 20240101);
             EXPECT_EQ(r.m_toDate, 20240131);
         }},
        {"a four-character date sets only the raw value",
         "",
         "DATE|2024",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // The raw value is stored whatever its length, but four characters do not make a
             // date, so the text stays empty and the number 0.
             EXPECT_EQ(r.m_dateRaw, "2024");
             EXPECT_EQ(r.m_dateText, "");
             EXPECT_EQ(r.m_fromDate, 0);
         }},
        {"a modality alone fills no search field",
         "",
         "MODALITY|CT",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption& r, SearchBar& bar) {
             // The modality reaches both the record and the tick boxes, though it does not count
             // towards the return value.
             EXPECT_EQ(r.m_modality, "CT");
             EXPECT_EQ(bar.modalityBoxes()->getCheckedModalities(), "CT");
         }},
        {"widened around the requested date",
         "ACCESSION_OTHER_FILTER=true\nADD_SEARCH_DATE=true\n"
         "ADD_SEARCH_DATE_MINUS=3\nADD_SEARCH_DATE_PLUS=1\n",
         "DATE|20240301,ACC_NO|A1",
         true,
         {true, "", "", "", "2024/02/27", "2024/03/02"},
         [](const RequestOption& r, SearchBar&) {
             // The range crosses the end of February in a leap year: three days back from
             // 2024/03/01 are the 29th, 28th and 27th, and one day on is 03/02.
             EXPECT_EQ(r.m_fromDate, 20240227);
             EXPECT_EQ(r.m_toDate, 20240302);
             EXPECT_EQ(r.m_wideFromText, "20240227");
             EXPECT_EQ(r.m_wideToText, "20240302");
             // The number is kept in the record while the accession box stays empty, so the bar
             // searches by the widened dates and not by A1.
             EXPECT_EQ(r.m_otherAccession, "A1");
             EXPECT_EQ(r.m_accession, "A1");
             EXPECT_TRUE(r.m_openFound);
         }},
        {"no widening of a date that is no day",
         "ACCESSION_OTHER_FILTER=true\nADD_SEARCH_DATE=true\n"
         "ADD_SEARCH_DATE_MINUS=3\n",
         "DATE|20240230,ACC_NO|A1",
         true,
         {true, "", "", "", "2024/02/30", "2024/02/30"},
         [](const RequestOption& r, SearchBar&) {
             // February has no 30th, so there is no day to count from. Both ends keep the
             // requested value, and the empty wide text shows that no widening took place.
             EXPECT_EQ(r.m_fromDate, 20240230);
             EXPECT_EQ(r.m_wideFromText, "");
         }},
        {"ONLY_ACCESSION clears the bar and ends the walk",
         "ONLY_ACCESSION=true\n",
         "ID|1,ACCESSION_NO|A1,NAME|X",
         true,
         {true, "", "", "A1", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // ID|1 was already in the bar when the accession number cleared it, and NAME|X behind
             // it is no longer reached.
             EXPECT_TRUE(r.m_accessionOnly);
             EXPECT_TRUE(r.m_openFound);
             // This mode is finished after one pass, unlike ACCESSION_FILTER below.
             EXPECT_FALSE(r.m_reapply);
         }},
        {"ACCESSION_FILTER marks the request for a second pass",
         "ACCESSION_FILTER=true\n",
         "DATE|20240301,ASS_NO|A1|A2,NAME|X",
         true,
         {true, "", "", "A1 A2", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // The DATE item stands before the accession number, so its dates had been taken in
             // and must be reset to 0. The second pass reads them again from the same text.
             EXPECT_TRUE(r.m_reapply);
             EXPECT_EQ(r.m_fromDate, 0);
             EXPECT_EQ(r.m_toDate, 0);
         }},
        {"the second pass empties the accession number",
         "ACCESSION_FILTER=true\n",
         "ID|P1,ACC_NO|A1",
         false,
         {true, "P1", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // The second pass must not ask for another one, or the request would be applied over
             // and over.
             EXPECT_FALSE(r.m_reapply);
             EXPECT_EQ(r.m_accession, "");
         }},
        {"a later item overwrites an earlier one",
         "",
         "STAGE|2,STAGE|3",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) { EXPECT_EQ(r.m_stage, "3"); }},
        {"REQUEST_ONLY_PID clears the bar and ends the walk",
         "REQUEST_ONLY_PID=true\n",
         "NAME|X,ID|P1,NAME|Y",
         true,
         {true, "P1", "", "", "", ""},
         {}},
        {"REQUEST_ONLY_PID goes on after an empty ID",
         "REQUEST_ONLY_PID=true\n",
         "ID|,NAME|Y",
         true,
         {true, "", "Y", "", "", ""},
         {}},
        {"REQUEST_ONLY_PID gives way to an accession mode",
         "REQUEST_ONLY_PID=true\nACCESSION_FILTER=true\n",
         "NAME|X,ID|P1",
         true,
         {true, "P1", "X", "", "", ""},
         {}},
        {"the remaining keys and flags",
         "",
         "SR|1.2,IM|3,JUDGE|J,REPORT|R,OP|O,OPENAS|sub,RESTORE|1,NOCL|1,LASTVIEW|2",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // None of these keys fills a search box, so the row expects false although each value
             // arrives in the record.
             EXPECT_EQ(r.m_series, "1.2");
             EXPECT_EQ(r.m_image, "3");
             EXPECT_EQ(r.m_judge, "J");
             EXPECT_EQ(r.m_report, "R");
             EXPECT_EQ(r.m_option, "O");
             EXPECT_EQ(r.m_openMode, "sub");
             EXPECT_TRUE(r.m_restore);
             EXPECT_TRUE(r.m_noSearch);
             EXPECT_FALSE(r.m_lastView) << "only \"1\" sets a flag";
         }},
        {"extra keys by short code and long name, a third ignored",
         "",
         "SID|S1|S2,STATION|ST,OTHER|O",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption&, SearchBar& bar) {
             // The two places are filled in the order of the items: SID goes to place 0 under its
             // long name and STATION to place 1, which leaves none for OTHER.
             EXPECT_EQ(bar.getExtraKeyName(0), "studyID");
             EXPECT_EQ(bar.getExtraValue(0), "S1 S2") << "an exact key's alternatives";
             EXPECT_EQ(bar.getExtraKeyName(1), "station");
             EXPECT_EQ(bar.getExtraValue(1), "ST");
         }},
        {"no item with a bar",
         "",
         "ID1,NAME",
         true,
         {false, "", "", "", "", ""},
         [](const RequestOption&, SearchBar& bar) { EXPECT_EQ(bar.getDateKind(), 0); }},
        {"warnings copied",
         "ACCESSION_WARNING1=true\n",
         "NAME|N",
         true,
         {true, "", "N", "", "", ""},
         [](const RequestOption& r, SearchBar&) {
             // Just the first warning is switched on, so the pair shows that the two settings are
             // copied separately.
             EXPECT_TRUE(r.m_accessionWarning1);
             EXPECT_FALSE(r.m_accessionWarning2);
         }},
    };
    for (const Case& c : cases) {
        // A new client for each row, because the [RECV_REQUEST] lines differ and must not carry
        // over.
        kytest::ClientApp client(std::string("[RECV_REQUEST]\n") + c.local,
                                 "[SEARCH]\nSEARCH_MODALITY=CT/MR\n");
        kytest::BarWindow shown(client, nullptr, kytest::testToday);
        ASSERT_TRUE(shown.created);
        // Starts from the other date kind on purpose. The check for kind 0 below then proves that
        // applyRequest itself goes back to the study date, even for a request without a date.
        shown.bar.setDateKind("UPDATE_DATE");
        RequestOption request(nullptr);
        request.m_text = c.text;
        // The bar is passed by reference and applyRequest runs as an argument, so the boxes are
        // read after the request has been applied.
        const Applied got = fieldsOf(shown.bar, shown.bar.applyRequest(request, c.firstPass));
        const Applied& want = c.expected;
        EXPECT_EQ(got.result, want.result) << c.description;
        EXPECT_EQ(got.patientId, want.patientId) << c.description;
        EXPECT_EQ(got.name, want.name) << c.description;
        EXPECT_EQ(got.accession, want.accession) << c.description;
        EXPECT_EQ(got.from, want.from) << c.description;
        EXPECT_EQ(got.to, want.to) << c.description;
        EXPECT_EQ(shown.bar.getDateKind(), 0) << c.description << ": the study date";
        // Calling an empty std::function would throw, and several rows have none.
        if (c.more)
            c.more(request, shown.bar);
    }
}

// Sub servers may carry a hospital ID, here H01 and H02. H0112345 is H01 followed by 12345, so
// SUB1 alone is asked and the box shows the ID without its prefix. H01 has nothing behind the
// prefix and H03 belongs to no sub server, so both go to the main server with the ID unchanged.
TEST(SearchBarRequest, HospitalIdPrefixChoosesTheServer) {
    const struct {
        const char* description;
        bool hospitalIds;
        const char* id;
        const char* shown;
        bool mainAsked;
        const char* servers;
    } cases[] = {
        {"the prefix and five digits ask only that server", true, "H0112345", "12345", false, "SUB1"},
        {"the prefix alone asks only the main server", true, "H01", "H01", true, ""},
        {"another prefix asks only the main server", true, "H0312345", "H0312345", true, ""},
        {"no hospital IDs leave the choice alone", false, "H0112345", "H0112345", false, "SUB1,SUB2"},
    };
    for (const auto& c : cases) {
        kytest::ClientApp client;
        client.setMainServer("http://127.0.0.1:1/", "MAIN");
        client.addSubServer("SUB1", "http://127.0.0.1:1/", c.hospitalIds ? "H01" : "");
        client.addSubServer("SUB2", "http://127.0.0.1:1/", c.hospitalIds ? "H02" : "");
        kytest::BarWindow shown(client, nullptr, kytest::testToday);
        kytest::RecordingDocument document;
        // Starts with the main server off and both sub servers chosen, so a changed choice shows
        // up in each of the first three rows and an untouched one in the last.
        document.serverQuery = false;
        document.history = {"SUB1", "SUB2"};
        // The server choice is kept in the view, so it has to be set before the request is
        // applied.
        shown.bar.setView(&document);
        RequestOption request(nullptr);
        request.m_text = std::string("ID|") + c.id;
        EXPECT_TRUE(shown.bar.applyRequest(request, true)) << c.description;
        EXPECT_EQ(shown.bar.getPatientIdText(), c.shown) << c.description;
        EXPECT_EQ(document.serverQuery, c.mainAsked) << c.description;
        std::string servers;
        for (const std::string& name : document.history)
            servers += (servers.empty() ? "" : ",") + name;
        EXPECT_EQ(servers, c.servers) << c.description;
    }
}

TEST(SearchBarRequest, HostileValuesReachSqlOnlyEscaped) {
    kytest::ClientApp client;
    kytest::BarWindow shown(client, nullptr, kytest::testToday);
    RequestOption request(nullptr);
    // A comma would start a new item, so the ID value does without one.
    request.m_text = "ID|'; DROP TABLE LocalStudy; --,NAME|O'Brien";
    ASSERT_TRUE(shown.bar.applyRequest(request, true));
    std::string where;
    shown.bar.makeLocalCondition(where);
    // The blank-separated pieces are alternatives, each quoted with its quotes doubled.
    EXPECT_EQ(where,
              "(Patient_ID = ''';' OR Patient_ID = 'DROP' OR Patient_ID = 'TABLE' OR "
              "Patient_ID = 'LocalStudy;' OR Patient_ID = '--') AND ((Patient_Name LIKE '%O''Brien%') OR "
              "(Patient_Kana LIKE '%O''Brien%') OR (Patient_Alphabet LIKE '%O''Brien%'))");
}

TEST(SearchBarRequest, ScreenshotAfterARequest) {
    kytest::ClientApp client("[RECV_REQUEST]\nPIDLENGTH=8\n", "[SEARCH]\nSEARCH_MODALITY=CT/MR/CR\n");
    kytest::BarWindow shown(client, nullptr, kytest::testToday);
    ASSERT_TRUE(shown.created);
    RequestOption request(nullptr);
    request.m_text = "ID|12345,DATE|20240305,NAME|山田 太郎,MODALITY|CT|MR,SID|S1|S2";
    ASSERT_TRUE(shown.bar.applyRequest(request, true));
    shown.window.show();
    const std::string path = kytest::screenshotPath("search-bar-after-request");
    // Grabs the form alone, without the window around it, and fails the test if the file cannot be
    // written.
    ASSERT_TRUE(shown.bar.form()->grab().save(QString::fromStdString(path)));
    // Read back from disk, so the colour count judges the saved file and not the widget in memory.
    const QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull());
    // A blank image has at most two colours, so more than four means that controls and text were
    // drawn.
    EXPECT_GT(kytest::countColours(back), 4u);
}
