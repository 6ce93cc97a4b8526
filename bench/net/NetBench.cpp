// One dcmqrscp holding 499 one-image studies and one study of 1,000 small images, all written
// with the project's writer and indexed once. Ours runs in-process; findscu and movescu run as
// whole processes with the same query. Run it in a loopback-only namespace:
//   unshare --net -- bash -c 'ip link set lo up; build/bench/net/bench_net'
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "net/CFindSCUStudy.h"
#include "net/CMoveSCU.h"
#include "net/DicomPeers.h"
#include "net/QueryCondition.h"
#include "net/SCPInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"

namespace {

// Debian's dcmqrscp keeps at most 500 studies (DB_UpperMaxStudies); one holds the move images.
constexpr int kStudies = 499;
constexpr int kMoveImages = 1000;
// Outside the 2.25.1. prefix of the find studies, so the two sets cannot share a UID.
constexpr const char* kMoveStudy = "2.25.999";

// The corpus and the two running peers that all four benchmarks share. Members are destroyed in
// reverse order, so the peers go before the directory holding their images.
struct Setup {
    kytest::TempDir dir;
    std::unique_ptr<nettest::StoreScp> store;
    std::unique_ptr<nettest::QrScp> peer;
    SCPInfo scp;
    std::string query;

    Setup() {
        std::vector<std::string> files;
        for (int i = 0; i < kStudies; ++i) {
            nettest::ImageSpec spec;
            spec.patientId = "PID" + std::to_string(i);
            spec.studyUid = "2.25.1." + std::to_string(i);
            spec.seriesUid = spec.studyUid + ".1";
            spec.sopUid = spec.seriesUid + ".1";
            spec.accessionNumber = "ACC" + std::to_string(i);
            files.push_back(dir.file(spec.sopUid));
            nettest::writeImage(files.back(), spec);
        }
        for (int i = 0; i < kMoveImages; ++i) {
            nettest::ImageSpec spec;
            // Does not match the PID* of the find query, so a search answers with the 499 find
            // studies and leaves this one out.
            spec.patientId = "MOVE";
            spec.studyUid = kMoveStudy;
            spec.seriesUid = std::string(kMoveStudy) + ".1";
            spec.sopUid = spec.seriesUid + "." + std::to_string(i + 1);
            spec.instanceNumber = i + 1;
            files.push_back(dir.file(spec.sopUid));
            nettest::writeImage(files.back(), spec);
        }
        // The receiver has to exist first, since the archive below is given its port as the place
        // to send moved images.
        store = std::make_unique<nettest::StoreScp>(true);
        // Takes the complete file list at construction, so all images must be written by this
        // point.
        peer = std::make_unique<nettest::QrScp>(files, store->port());
        scp.name = "Archive";
        scp.aeTitle = "QRSCP";
        scp.host = "127.0.0.1";
        scp.port = peer->port();
        scp.query = true;
        // Saves the query for findscu through the same makeIdentifier that our benchmark uses, so
        // both clients send the same keys and condition.
        SFDicomFile identifier(dicomfix::dictionary());
        makeIdentifier(identifier);
        identifier.setTransferSyntax(1, 0);
        query = dir.file("query.dcm");
        identifier.save(query, false);
    }
    /// Our 34 study return keys and a condition on the studies of the find corpus.
    void makeIdentifier(SFDicomFile& identifier) const {
        scp.setStudyReturnKeys(identifier);
        QueryCondition condition;
        condition.patientId = "PID*";
        condition.setIdentifier(identifier);
        identifier.setString(tags::kQueryRetrieveLevel, "STUDY");
    }
};

// Built on the first call. The benchmarks call it before their loops, which keeps writing and
// indexing the images out of the measured time.
Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_FindStudiesOurs(benchmark::State& state) {
    Setup& s = setup();
    std::size_t rows = 0;
    for (auto _ : state) {
        // Built anew in each pass and timed with the search, much as findscu has to load its query
        // file on every run.
        SFDicomFile identifier(dicomfix::dictionary());
        s.makeIdentifier(identifier);
        StudyInfoList results(true);
        if (!s.scp.findStudy(&results, &identifier, nullptr, dicomfix::dictionary(), "KYCLIENT", 16384,
                             false))
            state.SkipWithError("C-FIND failed");
        // Keeps the last pass's count. With PID* matching all find studies it should equal
        // kStudies, so the answers counter reveals a short result.
        rows = results.size();
    }
    state.counters["answers"] = static_cast<double>(rows);
    state.counters["answers/s"] =
        benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindStudiesOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FindStudiesFindscu(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        // -S selects the Study Root model. The titles, the port and the query are those of our own
        // search.
        const kytest::RunResult found = kytest::run({"findscu", "-S", "-aet", "KYCLIENT", "-aec", "QRSCP",
                                                     "127.0.0.1", std::to_string(s.peer->port()), s.query});
        if (found.exitCode != 0)
            state.SkipWithError("findscu failed");
    }
    // The output of findscu is not counted, so the rate assumes kStudies answers per run; the exit
    // code is the one check made here.
    state.counters["answers/s"] =
        benchmark::Counter(static_cast<double>(kStudies) * state.iterations(), benchmark::Counter::kIsRate);
}
// Wall time is essential here: the work happens in a child process, which this process's CPU time
// would not show.
BENCHMARK(BM_FindStudiesFindscu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MoveStudyOurs(benchmark::State& state) {
    Setup& s = setup();
    int completed = 0;
    for (auto _ : state) {
        // After the study UID come our own title, the title of the move destination and the title
        // of the archive, matching -aet, -aem and -aec in the movescu command below.
        CMoveSCU move(nullptr, dicomfix::dictionary(), kMoveStudy, "KYCLIENT", "STORESCP", "QRSCP",
                      "127.0.0.1", s.peer->port());
        if (!move.run(0, 16384, 10000, 60000, false, false))
            state.SkipWithError("C-MOVE failed");
        completed = move.getRemaining() + move.getCompleted();
    }
    state.counters["images"] = completed;
    // Based on the fixed corpus size, not on the count the move reported; that count stands beside
    // it as images.
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(kMoveImages) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveStudyOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MoveStudyMovescu(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        // The images travel from the archive to STORESCP, not to movescu, so both move benchmarks
        // put the same load on the same two peers and differ in the client that asks.
        const kytest::RunResult moved =
            kytest::run({"movescu", "-S", "-aet", "KYCLIENT", "-aec", "QRSCP", "-aem", "STORESCP", "-k",
                         "QueryRetrieveLevel=STUDY", "-k", std::string("StudyInstanceUID=") + kMoveStudy,
                         "127.0.0.1", std::to_string(s.peer->port())});
        if (moved.exitCode != 0)
            state.SkipWithError("movescu failed");
    }
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(kMoveImages) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveStudyMovescu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
