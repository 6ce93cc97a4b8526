// C-STORE of a study of 1,000 CT images (512 x 512, 16 bits, explicit little endian files) to one
// storescp: this client's C-STORE service user against DCMTK's storescu sending the same files
// with Implicit VR Little Endian proposed (-xi), at the same maximum PDU lengths, storescp once
// discarding (--ignore) and once writing files. Counters give images/s and MB/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/support/SyntheticCt.h"
#include "core/messages/Messages.h"
#include "dicom/Uids.h"
#include "lists/CMovingDlg.h"
#include "net/DicomPeers.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 1000;
constexpr int kSize = 512;
constexpr const char* kCtImageStorage = uids::kCTImageStorage;

const kytest::TempDir& folder() {
    static const kytest::TempDir dir;
    return dir;
}

/// The study's files, written once per run by the synthetic CT writer the benchmarks share.
const std::vector<std::string>& files() {
    static const std::vector<std::string> paths =
        kybench::writeSyntheticCtSeries(folder().file("study/"), kImages, kSize);
    return paths;
}

double studyBytes() {
    double bytes = 0;
    for (const std::string& path : files())
        bytes += static_cast<double>(fs::file_size(path));
    return bytes;
}

void report(benchmark::State& state) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["images/s"] = benchmark::Counter(kImages * iterations, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(studyBytes() / 1e6 * iterations, benchmark::Counter::kIsRate);
}

/// storescp for one benchmark: discarding (--ignore) or writing files, at the PDU length.
std::unique_ptr<nettest::StoreScp> receiver(benchmark::State& state) {
    const bool ignore = state.range(0) == 0;
    return std::make_unique<nettest::StoreScp>(
        ignore, "STORESCP", std::vector<std::string>{"--max-pdu", std::to_string(state.range(1))});
}

void BM_CStoreOurs(benchmark::State& state) {
    util::loadMessageTable("en");
    StudyInfo study(kSourceLocalDatabase);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    for (int i = 0; i < kImages; ++i) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, kybench::syntheticCtSopUid(i));
        image->setAttribute(ImageAttribute::SopClassUid, kCtImageStorage);
        image->setDicomPath(files()[static_cast<std::size_t>(i)]);
        series->addImage(image);
    }
    const auto storescp = receiver(state);
    SCPInfo destination;
    destination.aeTitle = "STORESCP";
    destination.host = "127.0.0.1";
    destination.port = storescp->port();
    StudyInfoList none(false);
    CMovingDlg::Environment environment;
    environment.dictionary = dicomfix::dictionary();
    environment.own.aeTitle = "KYCLIENT";
    environment.own.maxPduLength = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) {
        CMovingDlg dialog(&none, &destination, environment);
        if (!dialog.storeStudy(study)) {
            state.SkipWithError(dialog.errorText().c_str());
            return;
        }
        storescp->clear();
    }
    report(state);
}

void BM_CStoreStorescu(benchmark::State& state) {
    if (!kytest::haveProgram("storescu")) {
        state.SkipWithError("storescu is not installed");
        return;
    }
    files();
    const auto storescp = receiver(state);
    for (auto _ : state) {
        const kytest::RunResult sent =
            kytest::run({"storescu", "-xi", "+sd", "-aet", "KYCLIENT", "-aec", "STORESCP", "--max-pdu",
                         std::to_string(state.range(1)), "127.0.0.1", std::to_string(storescp->port()),
                         folder().file("study")});
        if (sent.exitCode != 0) {
            state.SkipWithError(("storescu failed: " + sent.err).c_str());
            return;
        }
        storescp->clear();
    }
    report(state);
}

// Arguments: storescp discarding (0) or writing (1), the maximum PDU length.
#define KY_CSTORE_CASES(bench)                                                                               \
    BENCHMARK(bench)                                                                                         \
        ->ArgsProduct({{0, 1}, {16384, 65536}})                                                              \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(1)                                                                                      \
        ->UseRealTime()
KY_CSTORE_CASES(BM_CStoreOurs);
KY_CSTORE_CASES(BM_CStoreStorescu);

} // namespace

BENCHMARK_MAIN();
