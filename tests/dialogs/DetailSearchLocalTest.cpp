// The detailed search's local-database text run by the sqlite3 shell on the shipped schema of
// the local study database, in the FROM clause of the local study search and translated for
// SQLite as the local database translates it: every offered field names a real column, and
// hostile values are found as typed.

#include <gtest/gtest.h>

#include <string>

#include "DialogTestSupport.h"
#include "dialogs/DetailSearchDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "mainframe/SearchDocument.h"
#include "platform/db/Connection.h"
#include "platform/db/TsqlTranslator.h"
#include "records/conditions/StudyCondition.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace detail_search_local_test {

using dialogs::DetailSearchDlg;

/// Keeps the local text.
class LocalText : public SearchDocument {
public:
    void clearConditions() override { text.clear(); }
    bool isLocalQuery() const override { return true; }
    bool isServerQuery() const override { return false; }
    bool isHistoryServer(const ZubRequester&) const override { return false; }
    std::string getDicomServerNames() const override { return {}; }
    std::string getQidoServerNames() const override { return {}; }
    void setServerQuery(bool, const std::string&) override {}
    void setLocalCondition(const std::string& where) override { text = where; }
    void setServerCondition(ZubRequester&, const std::string&) override {}
    bool doSearch() override { return true; }
    /// The detailed search gives its queries itself; it never searches by the bar's request.
    bool search(const SearchRequest&) override { return false; }
    std::string text;
};

/// The FROM clause of the local study search.
constexpr const char* kFrom =
    "LocalStudy LEFT OUTER JOIN VeltoJudge ON LocalStudy.Study_Instance_UID=VeltoJudge.Target_UID";

class DetailSearchLocal : public ::testing::Test {
protected:
    DetailSearchLocal() {
        const char* root = std::getenv("KY_SOURCE_DIR");
        const std::string schema =
            std::string(root != nullptr ? root : KY_SOURCE_DIR) + "/data/sql/sqlite/localdb.sql";
        shell(".read " + schema);
        shell("INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID) VALUES ('1.1', 'P1'), ('1.2', "
              "'O''Brien'), "
              "('1.3', '''; DROP TABLE LocalStudy; --');");
        stores.context.localDb = &localDb;
    }

    std::string shell(const std::string& sql) {
        const kytest::RunResult r = kytest::run({"sqlite3", "-bail", dir.file("local.sqlite3"), sql});
        EXPECT_EQ(r.exitCode, 0) << sql << "\n" << r.err;
        return r.out;
    }

    /// The local text of one row and the studies the shell counts for it.
    std::string count(const StudyConditionField& field, int op, const std::string& value, std::string& text) {
        LocalText view;
        DetailSearchDlg dlg(stores.context, &view);
        dlg.init();
        dlg.click(DetailSearchDlg::kAllDates);
        const auto fields = DetailSearchDlg::offeredFields(1, false);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == &field)
                dlg.choose(2247, static_cast<int>(i) + 1);
        dlg.controls.setText(2248, value);
        dlg.choose(2249, op + 1);
        dlg.command(1);
        text = view.text;
        // As the local database runs it: translated from the SQL Server dialect for SQLite.
        std::string sql = "SELECT COUNT(*) FROM ";
        sql += kFrom;
        if (!text.empty())
            sql += " WHERE " + text;
        translated = platform::db::translateTsql(sql, platform::db::Dialect::SQLite);
        return shell(translated + ";");
    }

    kytest::TempDir dir;
    std::string translated;
    dialogtest::Stores stores;
    LocalDB localDb{nullptr, nullptr};
};

TEST_F(DetailSearchLocal, EveryOfferedLocalFieldNamesARealColumn) {
    if (!kytest::haveProgram("sqlite3"))
        KY_SKIP_WITHOUT_PEER("the sqlite3 shell is needed");
    for (const StudyConditionField* field : DetailSearchDlg::offeredFields(1, false)) {
        if (field->localColumn == nullptr)
            continue;
        const bool number =
            field->type == StudyConditionField::kInteger || field->type == StudyConditionField::kDecimal;
        std::string text;
        const std::string counted = count(*field, StudyCondition::kEqual, number ? "1" : "x", text);
        EXPECT_FALSE(text.empty()) << field->key;
        EXPECT_FALSE(counted.empty()) << field->key << ": " << translated;
    }
}

TEST_F(DetailSearchLocal, HostileValuesAreFoundAsTyped) {
    if (!kytest::haveProgram("sqlite3"))
        KY_SKIP_WITHOUT_PEER("the sqlite3 shell is needed");
    const StudyConditionField* patientId = StudyCondition::findField("PATIENT_ID");
    ASSERT_NE(patientId, nullptr);
    std::string text;
    for (const char* id : {"O'Brien", "'; DROP TABLE LocalStudy; --"})
        EXPECT_EQ(count(*patientId, StudyCondition::kEqual, id, text), "1\n") << text;
    EXPECT_EQ(count(*patientId, StudyCondition::kIncluding, "'", text), "2\n") << text;
    EXPECT_EQ(shell("SELECT COUNT(*) FROM LocalStudy;"), "3\n") << "the table is still there";
}

} // namespace detail_search_local_test
