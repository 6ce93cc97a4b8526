// Five sources answer 5,000 studies each, partly the same studies (the same UID on two or
// more sources, local registrations known by their server UID): merged into one list. A search
// hands each answer over whole and drops it (mergeTaking); merge, which leaves the answers as
// they are and copies what it keeps, is measured beside it. The floor is the deep copy of the
// records the merge keeps, done in the same run; the quadratic walk the merge replaces is
// measured beside them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

constexpr int kSources = 5;
constexpr int kStudiesPerSource = 5000;
const int kSourceKinds[kSources] = {kSourceImageServer, kSourceImageServer, kSourceRegistered,
                                    kSourceDicomPeer, kSourceDicomWeb};

/// A study row as a search fills it: the ID, name, date and UID columns and some more.
StudyInfo* makeStudy(int kind, int number, std::mt19937& random) {
    auto* study = new StudyInfo(kind);
    const std::string uid = "1.2.392.200036.9116.2.6.1.48." + std::to_string(number);
    const bool registered = kind == kSourceRegistered;
    // A local registration has its own UID and knows the server's; some carry "D".
    study->setValue(StudyColumn::StudyIuid, registered ? uid + ".7" : uid);
    if (registered)
        study->setServerStudyUID(number % 4 == 0 ? "D" : uid);
    study->setValue(StudyColumn::PatientId, "PID" + std::to_string(number % 2000));
    study->setValue(StudyColumn::Name, "YAMADA^TARO" + std::to_string(number));
    study->setValue(StudyColumn::StudyDateReceived,
                    "2019" + std::to_string(1001 + number % 300).substr(0, 4));
    study->setValue(StudyColumn::StudyTimeReceived, "101500");
    study->setValue(StudyColumn::ModalityReceived, "CT");
    study->setValue(StudyColumn::AeTitleReceived, "AE" + std::to_string(kind));
    study->setValue(StudyColumn::ServerName, "Source " + std::to_string(kind));
    for (int column = 15; column < 60; column += 3)
        study->setValue(column,
                        "value of column " + std::to_string(column) + " " + std::to_string(random() % 1000));
    study->deriveDateTime();
    return study;
}

using Answers = std::vector<std::unique_ptr<StudyInfoList>>;

/// One source's answer as the source fills it, each record on its own: 5,000 of 12,500 studies.
std::unique_ptr<StudyInfoList> makeAnswer(int source, std::mt19937& random) {
    auto list = std::make_unique<StudyInfoList>(true);
    list->reserve(kStudiesPerSource);
    for (int i = 0; i < kStudiesPerSource; ++i)
        list->push_back(makeStudy(kSourceKinds[source], (source * 2500 + i) % 12500, random));
    return list;
}

/// The five answers merge copies from, made once.
const Answers& answers() {
    static const Answers lists = [] {
        Answers made;
        std::mt19937 random(7);
        for (int source = 0; source < kSources; ++source)
            made.push_back(makeAnswer(source, random));
        return made;
    }();
    return lists;
}

/// A search's merge: each source's answer made and handed over in turn, as the sources do
/// (their parse is bench_server's), before the next source is asked. Between makes, `between`
/// is called with true, and with false once an answer is made.
template <typename Between, typename Take>
std::unique_ptr<StudyInfoList> searchMerge(Between between, Take take) {
    auto merged = std::make_unique<StudyInfoList>(true);
    std::mt19937 random(7);
    for (int source = 0; source < kSources; ++source) {
        between(true);
        auto answer = makeAnswer(source, random);
        between(false);
        take(*merged, std::move(answer));
    }
    return merged;
}

/// What a source does with its answer: hands it over, then drops the emptied list.
void takeAnswer(StudyInfoList& merged, std::unique_ptr<StudyInfoList> answer) {
    merged.mergeTaking(*answer);
}

/// The merge of the five answers into a new list.
std::unique_ptr<StudyInfoList> mergeAnswers() {
    auto merged = std::make_unique<StudyInfoList>(true);
    for (const auto& answer : answers())
        merged->merge(*answer);
    benchmark::DoNotOptimize(merged->data());
    return merged;
}

/// The list the floor copies, made once.
const StudyInfoList& keptRecords() {
    static const std::unique_ptr<StudyInfoList> kept = mergeAnswers();
    return *kept;
}

/// Copies of the kept records, as the merge must make them at the least.
std::unique_ptr<StudyInfoList> copyKept() {
    auto copies = std::make_unique<StudyInfoList>(true);
    copies->reserve(keptRecords().size());
    for (const StudyInfo* study : keptRecords()) {
        auto* copy = new StudyInfo(study->getSourceKind());
        copy->copyFrom(*study, true);
        copies->push_back(copy);
    }
    return copies;
}

/// The timed runs start from the heap merges and copies leave, with the same lists alive: the
/// floor otherwise moves by milliseconds with the heap the run before it left. Not inlined, so
/// that a count of instructions can leave it out by its name.
[[gnu::noinline]] void warmHeap() {
    keptRecords();
    for (int round = 0; round < 2; ++round) {
        mergeAnswers();
        copyKept();
    }
}

/// The heap of a search: answers made, handed over and freed, after what warmHeap leaves.
[[gnu::noinline]] void warmSearchHeap() {
    warmHeap();
    for (int round = 0; round < 2; ++round)
        searchMerge([](bool) {}, takeAnswer);
}

// The timed bodies, called from the timed runs alone, so that a count of instructions can name
// them (callgrind --toggle-collect).

/// One answer handed over.
[[gnu::noinline]] void timedTakeAnswer(StudyInfoList& merged, std::unique_ptr<StudyInfoList> answer) {
    takeAnswer(merged, std::move(answer));
}

/// The merged list freed.
[[gnu::noinline]] std::size_t timedFreeMerged(std::unique_ptr<StudyInfoList> merged) {
    const std::size_t kept = merged->size();
    merged.reset();
    return kept;
}

/// merge of the kept answers, and the merged list freed.
[[gnu::noinline]] std::size_t timedMergeCopying() {
    return mergeAnswers()->size();
}

/// The copies of the kept records, and their list freed.
[[gnu::noinline]] std::size_t timedCopyKept() {
    const auto copies = copyKept();
    benchmark::DoNotOptimize(copies->data());
    return copies->size();
}

/// The search's merge: the answers, made before each run as the sources make them (their
/// parse is bench_server's), are handed over; what a merge keeps moves over, the rest goes.
void BM_MergeFiveSources(benchmark::State& state) {
    warmSearchHeap();
    std::size_t kept = 0;
    for (auto _ : state) {
        auto merged = searchMerge(
            [&state](bool making) { making ? state.PauseTiming() : state.ResumeTiming(); }, timedTakeAnswer);
        kept = timedFreeMerged(std::move(merged));
    }
    state.counters["kept"] = static_cast<double>(kept);
}

/// merge, for callers that keep the answers: what it keeps, it copies.
void BM_MergeFiveSourcesCopying(benchmark::State& state) {
    warmHeap();
    std::size_t kept = 0;
    for (auto _ : state)
        kept = timedMergeCopying();
    state.counters["kept"] = static_cast<double>(kept);
}

/// The floor: copying the records the merge keeps, which it must do at the least.
void BM_CopyKeptRecords(benchmark::State& state) {
    warmHeap();
    std::size_t kept = 0;
    for (auto _ : state)
        kept = timedCopyKept();
    state.counters["kept"] = static_cast<double>(kept);
}

/// Where one answer's records and their UIDs' texts (in the records' stores) lie, in list order:
/// the 4 KB pages they spread over, and the share of records that lie after the one before
/// (ascending) or right after it (next).
struct AnswerLayout {
    double recordPages = 0, recordAscending = 0, recordNext = 0;
    double storePages = 0, storeAscending = 0;
};

constexpr std::uintptr_t kPageBytes = 4096;

double pagesOf(std::vector<std::uintptr_t> addresses) {
    for (std::uintptr_t& address : addresses)
        address /= kPageBytes;
    std::sort(addresses.begin(), addresses.end());
    return static_cast<double>(std::unique(addresses.begin(), addresses.end()) - addresses.begin());
}

/// The share of addresses after the one before that meet the test.
template <typename Test> double shareOfSteps(const std::vector<std::uintptr_t>& addresses, Test test) {
    std::size_t met = 0;
    for (std::size_t i = 1; i < addresses.size(); ++i)
        met += test(addresses[i - 1], addresses[i]) ? 1 : 0;
    return addresses.size() < 2 ? 0 : static_cast<double>(met) / static_cast<double>(addresses.size() - 1);
}

AnswerLayout layoutOf(const StudyInfoList& answer) {
    std::vector<std::uintptr_t> records, stores;
    for (const StudyInfo* study : answer) {
        records.push_back(reinterpret_cast<std::uintptr_t>(study));
        stores.push_back(reinterpret_cast<std::uintptr_t>(study->getValue(StudyColumn::StudyIuid).data()));
    }
    const auto ascending = [](std::uintptr_t before, std::uintptr_t after) { return after > before; };
    const std::uintptr_t recordStep = (sizeof(StudyInfo) + StudyInfo::kRecordAlignment - 1) /
                                      StudyInfo::kRecordAlignment * StudyInfo::kRecordAlignment;
    AnswerLayout layout;
    layout.recordPages = pagesOf(records);
    layout.recordAscending = shareOfSteps(records, ascending);
    layout.recordNext = shareOfSteps(records, [recordStep](std::uintptr_t before, std::uintptr_t after) {
        return after == before + recordStep;
    });
    layout.storePages = pagesOf(stores);
    layout.storeAscending = shareOfSteps(stores, ascending);
    return layout;
}

/// Not a time: the layout of the answers a search hands over, from the heap the search's runs
/// leave (what the timed merge reads, and how well the hardware can fetch it ahead).
void BM_AnswerLayout(benchmark::State& state) {
    warmSearchHeap();
    AnswerLayout sum;
    int answersSeen = 0;
    for (auto _ : state) {
        auto merged = searchMerge([](bool) {},
                                  [&](StudyInfoList& into, std::unique_ptr<StudyInfoList> answer) {
                                      const AnswerLayout layout = layoutOf(*answer);
                                      sum.recordPages += layout.recordPages;
                                      sum.recordAscending += layout.recordAscending;
                                      sum.recordNext += layout.recordNext;
                                      sum.storePages += layout.storePages;
                                      sum.storeAscending += layout.storeAscending;
                                      ++answersSeen;
                                      takeAnswer(into, std::move(answer));
                                  });
        benchmark::DoNotOptimize(merged->data());
    }
    const double seen = answersSeen;
    state.counters["record_pages"] = sum.recordPages / seen;
    state.counters["record_ascending"] = sum.recordAscending / seen;
    state.counters["record_next"] = sum.recordNext / seen;
    state.counters["store_pages"] = sum.storePages / seen;
    state.counters["store_ascending"] = sum.storeAscending / seen;
}

/// Adding record by record, each walking the list from the front.
void BM_MergeByWalk(benchmark::State& state) {
    for (auto _ : state) {
        StudyInfoList merged(true);
        for (const auto& answer : answers())
            for (const StudyInfo* study : *answer)
                merged.addStudy(*study);
        benchmark::DoNotOptimize(merged.data());
    }
}

} // namespace

BENCHMARK(BM_MergeFiveSources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFiveSourcesCopying)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyKeptRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerLayout)->Iterations(4);
BENCHMARK(BM_MergeByWalk)->Unit(benchmark::kMillisecond)->Iterations(2);
/// The heap keeps what a run frees instead of handing the top back to the system: otherwise
/// each run faults its pages in again or not, as the runs before it left the heap, and the
/// floor (mostly those faults) moves by milliseconds from run to run.
constexpr int kKeptHeapBytes = 256 << 20;
constexpr int kLargestHeapBlock = 32 << 20;

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
