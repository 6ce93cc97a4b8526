// Five sources answer 5,000 studies each, partly the same studies (the same UID on two or
// more sources, local registrations known by their server UID): merged into one list. The
// floor is the deep copy of the records the merge keeps, done in the same run; the quadratic
// walk the merge replaces is measured beside them.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

/// The five answers; each source holds 5,000 of 12,500 studies.
const std::vector<std::unique_ptr<StudyInfoList>>& answers() {
    static const auto lists = [] {
        std::vector<std::unique_ptr<StudyInfoList>> made;
        std::mt19937 random(7);
        for (int source = 0; source < kSources; ++source) {
            auto list = std::make_unique<StudyInfoList>(true);
            for (int i = 0; i < kStudiesPerSource; ++i)
                list->push_back(makeStudy(kSourceKinds[source], (source * 2500 + i) % 12500, random));
            made.push_back(std::move(list));
        }
        return made;
    }();
    return lists;
}

/// The merge of the five answers into a new list.
std::unique_ptr<StudyInfoList> mergeAnswers() {
    auto merged = std::make_unique<StudyInfoList>(true);
    for (const auto& answer : answers())
        merged->merge(*answer);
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

/// Both timed runs start from the heap one merge and one copy leave, with the same lists
/// alive: the floor otherwise moves by milliseconds with the heap the run before it left.
void warmHeap() {
    keptRecords();
    for (int round = 0; round < 2; ++round) {
        mergeAnswers();
        copyKept();
    }
}

void BM_MergeFiveSources(benchmark::State& state) {
    warmHeap();
    std::size_t kept = 0;
    for (auto _ : state) {
        StudyInfoList merged(true);
        for (const auto& answer : answers())
            merged.merge(*answer);
        kept = merged.size();
        benchmark::DoNotOptimize(merged.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}

/// The floor: copying the records the merge keeps, which it must do at the least.
void BM_CopyKeptRecords(benchmark::State& state) {
    warmHeap();
    for (auto _ : state) {
        const auto copies = copyKept();
        benchmark::DoNotOptimize(copies->data());
    }
    state.counters["kept"] = static_cast<double>(keptRecords().size());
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
BENCHMARK(BM_CopyKeptRecords)->Unit(benchmark::kMillisecond);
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
