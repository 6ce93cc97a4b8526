// The detailed search's image-server text run on the stand-in server: every field the dialog
// offers for the server is accepted by its query, and hostile values are found as typed.

#include <gtest/gtest.h>

#include <string>

#include "DialogTestSupport.h"
#include "core/text/TextUtil.h"
#include "dialogs/DetailSearchDlg.h"
#include "mainframe/SearchDocument.h"
#include "records/conditions/StudyCondition.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace detail_search_server_test {

using dialogs::DetailSearchDlg;

/// Keeps the image server's text.
class ServerText : public SearchDocument {
public:
    void clearConditions() override { text.clear(); }
    bool isLocalQuery() const override { return false; }
    bool isServerQuery() const override { return true; }
    bool isHistoryServer(const ZubRequester&) const override { return false; }
    std::string getDicomServerNames() const override { return {}; }
    std::string getQidoServerNames() const override { return {}; }
    void setServerQuery(bool, const std::string&) override {}
    void setLocalCondition(const std::string&) override {}
    // The requester goes unused since the fixture has just one server. A later call overwrites the
    // text, so run() reads the last one the dialog gave.
    void setServerCondition(ZubRequester&, const std::string& where) override { text = where; }
    bool doSearch() override { return true; }
    /// The detailed search gives its queries itself; it never searches by the bar's request.
    bool search(const SearchRequest&) override { return false; }
    std::string text;
};

class CountHandler : public ZubHandler {
public:
    // std::stoi throws on text that does not begin with a number, so a reply that is no count
    // cannot pass as one.
    void onField(ZubStream& stream, std::int32_t length) override {
        count = std::stoi(readText(stream, length));
    }
    // No real count is negative, so -1 still standing means that no field of a reply arrived.
    int count = -1;
};

class DetailSearchServer : public ::testing::Test {
protected:
    // In SQL a doubled quote stands for one quote, so the stored IDs are P1, O'Brien and '; DROP
    // TABLE StudyInfo; --. Two of them contain a quote and one starts with P, which gives the
    // counts expected below.
    DetailSearchServer() {
        server.seed(
            "INSERT INTO PatientInfo (Patient_ID) VALUES ('P1'), ('O''Brien'), "
            "('''; DROP TABLE StudyInfo; --');"
            "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1'), ('E2', 'O''Brien', 'A2'), "
            "('E3', '''; DROP TABLE StudyInfo; --', 'A3');"
            "INSERT INTO StudyInfo (Exam_ID, Modality) VALUES ('E1', 'CT'), ('E2', 'MR'), ('E3', 'CT');");
        requester.setServerUrl(server.url(), "");
        stores.context.primaryServer = &requester;
    }

    /// The server text of one row (field key, operator, value) and the number of studies the
    /// stand-in counts for it.
    int run(const StudyConditionField& field, int op, const std::string& value, std::string& text) {
        ServerText view;
        DetailSearchDlg dlg(stores.context, &view);
        dlg.init();
        dlg.click(DetailSearchDlg::kAllDates);
        const auto fields = DetailSearchDlg::offeredFields(1, false);
        // Item 0 of the list is no field, so fields[0] is item 1. A field that is not offered
        // would leave the list unchosen.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == &field)
                dlg.choose(2247, static_cast<int>(i) + 1);
        dlg.controls.setText(2248, value);
        // The operator's constant is its position in the list, shifted by one like the fields.
        dlg.choose(2249, op + 1);
        dlg.command(1);
        text = view.text;
        CountHandler handler;
        // The text contains quotes and blanks, and it must be encoded to stay one value of the
        // where parameter.
        requester.request("sqlminus", "file=SelectStudy20Count.sql&where=" + util::urlEncode(text), handler);
        return handler.count;
    }

    dialogtest::Stores stores;
    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
};

TEST_F(DetailSearchServer, EveryOfferedServerFieldRuns) {
    // The arguments match those in run(), so each field taken here is found again there.
    for (const StudyConditionField* field : DetailSearchDlg::offeredFields(1, false)) {
        if (field->serverExpression.empty())
            continue;
        const bool number =
            field->type == StudyConditionField::kInteger || field->type == StudyConditionField::kDecimal;
        std::string text;
        // If run() throws, count stays -1 and the second check fails too, naming the field.
        int count = -1;
        EXPECT_NO_THROW(count = run(*field, StudyCondition::kEqual, number ? "1" : "x", text)) << field->key;
        EXPECT_GE(count, 0) << field->key << ": " << text;
    }
}

TEST_F(DetailSearchServer, HostileValuesAreFoundAsTyped) {
    const StudyConditionField* patientId = StudyCondition::findField("PATIENT_ID");
    ASSERT_NE(patientId, nullptr);
    std::string text;
    // A count of exactly 1 shows that the quote was neither lost nor left doubled in the
    // comparison.
    for (const char* id : {"O'Brien", "'; DROP TABLE StudyInfo; --"})
        EXPECT_EQ(run(*patientId, StudyCondition::kEqual, id, text), 1) << text;
    EXPECT_EQ(run(*patientId, StudyCondition::kIncluding, "'", text), 2) << text;
    // This comes last on purpose: it still finds P1 after the DROP TABLE value has been through
    // the server.
    EXPECT_EQ(run(*patientId, StudyCondition::kStartingWith, "P", text), 1) << "the tables are still there";
}

} // namespace detail_search_server_test
