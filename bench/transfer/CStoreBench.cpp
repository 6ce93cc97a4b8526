// C-STORE of a study of 1,000 CT images (512 x 512, 16 bits, explicit little endian files) to one
// receiver: this client's C-STORE service user against DCMTK's storescu sending the same files
// with Implicit VR Little Endian proposed (-xi), at the same maximum PDU lengths (16 KiB and
// 128 KiB, the largest storescp and Orthanc accept). The receivers: storescp discarding
// (--ignore), storescp writing files, and Orthanc storing into its own database. Counters give
// images/s and MB/s; both senders run against each receiver in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/support/SyntheticCt.h"
#include "core/messages/Messages.h"
#include "dicom/Uids.h"
#include "net/DicomPeers.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"
#include "support/OrthancServer.h"
#include "support/TestSupport.h"
#include "transfer/MoveWork.h"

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

/// The receiver of one benchmark (argument 0): storescp discarding, storescp writing files, or
/// Orthanc, each accepting PDUs up to argument 1. A fresh one per benchmark, so that Orthanc
/// stores every image anew.
class Receiver {
public:
    enum Kind { kStorescpDiscarding = 0, kStorescpWriting = 1, kOrthanc = 2 };

    explicit Receiver(const benchmark::State& state) : m_kind(static_cast<Kind>(state.range(0))) {
        const int pdu = static_cast<int>(state.range(1));
        if (m_kind == kOrthanc) {
            m_orthanc = std::make_unique<kytest::OrthancServer>(false, pdu);
        } else {
            m_storescp = std::make_unique<nettest::StoreScp>(
                m_kind == kStorescpDiscarding, "STORESCP",
                std::vector<std::string>{"--max-pdu", std::to_string(pdu)});
        }
    }
    static bool available(const benchmark::State& state) {
        return state.range(0) != kOrthanc || kytest::OrthancServer::available();
    }
    int port() const { return m_orthanc ? m_orthanc->dicomPort() : m_storescp->port(); }
    std::string aeTitle() const { return m_orthanc ? "ORTHANC" : "STORESCP"; }
    /// Removes what arrived, where there are files to remove (Orthanc keeps its instances).
    void clear() const {
        if (m_storescp)
            m_storescp->clear();
    }

private:
    Kind m_kind;
    std::unique_ptr<nettest::StoreScp> m_storescp;
    std::unique_ptr<kytest::OrthancServer> m_orthanc;
};

void BM_CStoreOurs(benchmark::State& state) {
    if (!Receiver::available(state)) {
        state.SkipWithError("Orthanc is not installed");
        return;
    }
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
    const Receiver receiver(state);
    SCPInfo destination;
    destination.aeTitle = receiver.aeTitle();
    destination.host = "127.0.0.1";
    destination.port = receiver.port();
    StudyInfoList none(false);
    MoveWork::Environment environment;
    environment.dictionary = dicomfix::dictionary();
    environment.own.aeTitle = "KYCLIENT";
    environment.own.maxPduLength = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) {
        MoveWork work(&none, &destination, environment);
        if (!work.storeStudy(study)) {
            state.SkipWithError(work.errorText().c_str());
            return;
        }
        receiver.clear();
    }
    report(state);
}

void BM_CStoreStorescu(benchmark::State& state) {
    if (!kytest::haveProgram("storescu") || !Receiver::available(state)) {
        state.SkipWithError("storescu or Orthanc is not installed");
        return;
    }
    files();
    const Receiver receiver(state);
    for (auto _ : state) {
        const kytest::RunResult sent =
            kytest::run({"storescu", "-xi", "+sd", "-aet", "KYCLIENT", "-aec", receiver.aeTitle(),
                         "--max-pdu", std::to_string(state.range(1)), "127.0.0.1",
                         std::to_string(receiver.port()), folder().file("study")});
        if (sent.exitCode != 0) {
            state.SkipWithError(("storescu failed: " + sent.err).c_str());
            return;
        }
        receiver.clear();
    }
    report(state);
}

// Arguments: the receiver (Receiver::Kind), the maximum PDU length.
#define KY_CSTORE_CASES(bench)                                                                               \
    BENCHMARK(bench)                                                                                         \
        ->ArgsProduct({{0, 1, 2}, {16384, 131072}})                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(1)                                                                                      \
        ->UseRealTime()
KY_CSTORE_CASES(BM_CStoreOurs);
KY_CSTORE_CASES(BM_CStoreStorescu);

} // namespace

BENCHMARK_MAIN();
