// Folding a large search answer (StudyUnify::unify, by day and by accession number) beside a
// plain stable sort of the same rows by the same keys: the fold should cost little more than
// its sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "core/settings/IniFileManager.h"
#include "net/StudyUnify.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

// Must stay even: rows are made in pairs, and the check after the fold expects exactly half of
// them.
constexpr int kRows = 100000;

/// kRows studies in a shuffled order; each pair shares source, server, patient, day and
/// accession number, so half of them fold into the other.
void fillAnswer(StudyInfoList& list) {
    std::vector<StudyInfo*> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Rows 6 and 7 both get pair 3; whatever is built from i instead stays unique to the row.
        const int pair = i / 2;
        auto* study = new StudyInfo(5);
        study->setValue(StudyColumn::ExamId, "E" + std::to_string(i));
        study->setValue(StudyColumn::StudyIuid, "1.2.392." + std::to_string(i));
        // Patients repeat every 9,973 pairs and days every 28, so the same patient and day would
        // meet again only after 279,244 pairs. With 50,000 pairs that never happens, so folding by
        // day merges the two rows of a pair and nothing else.
        study->setValue(StudyColumn::PatientId, "P" + std::to_string(pair % 9973));
        study->setValue(StudyColumn::ServerName, "PACS");
        // Stays within 20000101 to 20000128, so the sum is always a real date.
        study->setValue(StudyColumn::StudyDateReceived, std::to_string(20000101 + (pair % 28)));
        // The two rows of a pair differ in time but not in day.
        study->setValue(StudyColumn::StudyTimeReceived, i % 2 ? "101010" : "090909");
        study->setValue(StudyColumn::AccessionNo, "A" + std::to_string(pair));
        study->setValue(StudyColumn::AeTitleReceived, "CT1");
        // Comes after the date and time are set, since it derives from them.
        study->deriveDateTime();
        rows.push_back(study);
    }
    // A new generator with a fixed seed gives the same order on every call, so the fold and the
    // sort start from identical input.
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    list.assign(rows.begin(), rows.end());
}

void unifyBy(benchmark::State& state, const char* key) {
    IniFileManager ini;
    ini.setString("STUDY_UNIFY", "USE", "true");
    // The callers pass "0" to fold by day and "1" to fold by accession number.
    ini.setString("STUDY_UNIFY", "STUDY_UNIFY_KEY", key);
    StudyUnify unify;
    unify.load(ini);
    for (auto _ : state) {
        state.PauseTiming();
        // The fold shrinks the list in place, so each pass needs a full one. Building it and
        // freeing it happen while the clock is stopped.
        auto list = std::make_unique<StudyInfoList>(true);
        fillAnswer(*list);
        state.ResumeTiming();
        unify.unify(*list);
        benchmark::DoNotOptimize(list->size());
        state.PauseTiming();
        // 100,000 rows must leave 50,000. Any other count means the timing measured different
        // work, so the result is rejected.
        if (list->size() != kRows / 2)
            state.SkipWithError("the answer did not fold by half");
        list.reset();
        state.ResumeTiming();
    }
}

void sortBy(benchmark::State& state, bool byAccession) {
    // Static because the key holds views, not copies: the empty text must outlive the call that
    // builds the tuple.
    static const std::string none;
    // References into the records, as the fold's own comparison reads them.
    const auto key = [byAccession](const StudyInfo* s) {
        // Compared from left to right. When sorting by day the accession slot is the same empty
        // text in all rows, so it decides nothing and the date comes next.
        return std::tuple<int, std::string_view, std::string_view, std::string_view, unsigned, unsigned>(
            s->getSourceKind(), s->getValue(StudyColumn::ServerName), s->getValue(StudyColumn::PatientId),
            byAccession ? s->getValue(StudyColumn::AccessionNo) : ColumnText(none), s->getStudyDateNumber(),
            s->getStudyTimeNumber());
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<StudyInfoList>(true);
        fillAnswer(*list);
        state.ResumeTiming();
        std::stable_sort(list->begin(), list->end(), [&](const StudyInfo* a, const StudyInfo* b) {
            const auto ka = key(a);
            const auto kb = key(b);
            if (ka != kb)
                return ka < kb;
            return a->getValue(StudyColumn::StudyIuid) > b->getValue(StudyColumn::StudyIuid);
        });
        benchmark::DoNotOptimize(list->front());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void BM_UnifyByDateOurs(benchmark::State& state) {
    unifyBy(state, "0");
}
void BM_UnifyByDateStableSort(benchmark::State& state) {
    sortBy(state, false);
}
void BM_UnifyByAccessionOurs(benchmark::State& state) {
    unifyBy(state, "1");
}
void BM_UnifyByAccessionStableSort(benchmark::State& state) {
    sortBy(state, true);
}

} // namespace

// Each fold is registered next to the sort it is measured against, so the report shows them as
// neighbours.
BENCHMARK(BM_UnifyByDateOurs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnifyByDateStableSort)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnifyByAccessionOurs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnifyByAccessionStableSort)->Unit(benchmark::kMillisecond)->Iterations(5);
