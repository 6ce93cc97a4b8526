// One search of the document over two image server stand-ins: the main one holding 10,000
// studies and a history server holding 10,000 (5,000 of them with the main one's Study UIDs),
// two conversions in each server's "Condition.ini", unification and the identical-patient
// column on. The peer: libcurl POSTs the same five requests (both "Condition.ini" fetches, both
// study searches, the link fetch) and drops the bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "PlainPost.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "mainframe/KyClientDoc.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

constexpr int kStudies = 10000;
// The main server holds UIDs 1 to 10,000 and the history server 5,001 to 15,000. The 5,000 shared
// ones are unified, so 10,000 + 10,000 - 5,000 = 15,000 studies remain.
constexpr std::size_t kExpected = 15000;
const char* const kTypedCondition = " AND (XMOD = 'XCT')";
// What the typed condition becomes through the [CONVERT] section written below: XMOD turns into
// StudyInfo.Modality and XCT into CT. The peer does no conversion and sends this form directly, so
// the three have to be changed together.
const char* const kConvertedCondition = " AND (StudyInfo.Modality = 'CT')";

/// A stand-in holding 10,000 studies whose UIDs run from first; every tenth patient is linked.
std::unique_ptr<kytest::ZubServerProcess> seededServer(int first) {
    auto server = std::make_unique<kytest::ZubServerProcess>();
    // A table of the numbers from first to first + 9,999, both included; 5001 ends at 15000. It is
    // put in front of each INSERT because a WITH clause holds for one statement.
    const std::string range = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
                              " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(first + kStudies - 1) + ")";
    // The rows depend on i alone, so a UID held by both servers has the same patient and study
    // data on each. Study 1 gets the date 20190818 from 7919 % 20 = 19, 31 % 12 + 1 = 8 and 17 %
    // 28 + 1 = 18. The group uses integer division: patients 20 and 30 both fall into G1, while 10
    // falls into G0.
    server->seed(
        range +
        " INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Name_Unicode, Patient_Sex)"
        " SELECT printf('P%06d', i), 'Yamada^Taro', '山田^太郎', 'M' FROM n;" +
        range +
        " INSERT INTO BaseInfo SELECT printf('E%06d', i), printf('P%06d', i), printf('A%06d', i) FROM n;" +
        range +
        " INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Study_Time, Modality, Comment1,"
        " Group_ID) SELECT printf('E%06d', i), printf('1.2.392.%d', i),"
        " printf('20%02d%02d%02d', (i * 7919) % 20, (i * 31) % 12 + 1, (i * 17) % 28 + 1), '101010', 'CT',"
        " '胸部単純CT', CASE WHEN i % 10 = 0 THEN printf('G%d', i / 20) ELSE '' END FROM n;" +
        range +
        " INSERT INTO PatientRefInfo SELECT printf('P%06d', i), 'H1', printf('G%d', i / 20) FROM n"
        " WHERE i % 10 = 0;");
    std::filesystem::create_directories(server->dataFolder() + "profiles");
    kytest::writeFile(server->dataFolder() + "profiles/Condition.ini",
                      "[CONVERT]\nXMOD=StudyInfo.Modality\nXCT=CT\n");
    return server;
}

// The member order counts: both servers run before the client is given their URLs, and the
// document, which is built on the client's app, is declared last and so destroyed first.
struct Setting {
    Setting()
        : main(seededServer(1)), history(seededServer(kStudies / 2 + 1)),
          client(
              "[STUDYLIST]\nUSE_IDENTICAL_PATIENT_COL=true\n[STUDY_UNIFY]\nUSE=true\nSTUDY_UNIFY_KEY=1\n") {
        ZubRequester& mainRequester = client.setMainServer(main->url());
        ZubRequester& historyRequester = client.addSubServer("HIST", history->url());
        document = std::make_unique<KyClientDoc>(&client.app());
        document->setServerQuery(true, "HIST");
        // The conditions are set once here, and the searches of all iterations use them.
        document->setServerCondition(mainRequester, kTypedCondition);
        document->setServerCondition(historyRequester, kTypedCondition);
    }
    std::unique_ptr<kytest::ZubServerProcess> main;
    std::unique_ptr<kytest::ZubServerProcess> history;
    kytest::ClientApp client;
    std::unique_ptr<KyClientDoc> document;
};

// Both benchmarks share this one setting, so they query the same two servers with the same rows.
Setting& setting() {
    static Setting made;
    return made;
}

void BM_DocumentSearch(benchmark::State& state) {
    Setting& run = setting();
    for (auto _ : state) {
        // SkipWithError does not leave the loop body, so the count below is checked even after a
        // failed search.
        if (!run.document->doSearch())
            state.SkipWithError("search failed");
        // This also guards the unification: without it the two servers' answers would add up to
        // 20,000 studies.
        if (run.document->getStudies().size() != kExpected)
            state.SkipWithError("wrong study count");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kExpected));
}

void BM_PlainCurlSamePosts(benchmark::State& state) {
    Setting& run = setting();
    const std::string profile = "MfcISAPICommand=getProfile&NAME=Condition.ini\r\n";
    // The condition holds spaces, quotes and an equals sign, so it is URL-encoded to stay one
    // value of the form body.
    const std::string search =
        "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where=" + util::urlEncode(kConvertedCondition) +
        "\r\n";
    const std::string links = "MfcISAPICommand=sqlminus&file=SelectPatientRefInfoAll.sql\r\n";
    // The five requests run one after another, each with a curl handle of its own, so no
    // connection is reused between them.
    for (auto _ : state) {
        benchpeer::post(state, run.main->url(), profile);
        benchpeer::post(state, run.main->url(), search);
        benchpeer::post(state, run.history->url(), profile);
        benchpeer::post(state, run.history->url(), search);
        benchpeer::post(state, run.main->url(), links);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kExpected));
}

} // namespace

BENCHMARK(BM_PlainCurlSamePosts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DocumentSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A main of its own instead of BENCHMARK_MAIN, because the date format is set before the first
// benchmark builds the document.
int main(int argc, char** argv) {
    util::setDateFormat(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
