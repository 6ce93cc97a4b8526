// The DICOMweb clients, each beside a real peer in the same run:
// - QIDO parse: a 10,000-study DICOM JSON answer (20 attributes per study) held in memory read
//   into study rows with their derived values, against Debian's python3 running json.loads on
//   the same bytes (best of 5 on the wall clock and in CPU time, python_ms and python_cpu_ms,
//   beside our best of 5 and the ratios);
// - WADO-RS: 500 small instances uploaded to Orthanc once, fetched one after the other through
//   DicomWeb::retrieveDicomFile, against one curl process fetching the same 500 URLs with the
//   same Accept header, output discarded.
// Run it in a loopback-only namespace:
//   unshare --net -- bash -c 'ip link set lo up; build/bench/net/bench_net_dicomweb'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings/IniFileMap.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "net/DicomJsonAnswer.h"
#include "net/DicomWeb.h"
#include "net/QIDOClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"
#include "support/OrthancServer.h"

namespace {

constexpr int kStudies = 10000;
constexpr int kInstances = 500;
constexpr const char* kStudyUid = "2.25.5150001";
constexpr const char* kSeriesUid = "2.25.5150001.1";

// Builds a client from settings held in memory, with no settings file on disk. The number in the
// section header matches the 1 given to the constructor. A caller passes whole KEY=value lines,
// newline included, because the text is appended directly under the header.
std::unique_ptr<DicomWeb> makeServer(const std::string& lines) {
    IniFileMap local;
    std::istringstream in("[DICOMWEB:1]\n" + lines);
    local.parse(in);
    auto server = std::make_unique<DicomWeb>(true, 1);
    server->load(nullptr, local);
    return server;
}

// Writes one study as a DICOM JSON object, with the number i worked into the UID, accession
// number, description, patient ID and study ID so that rows differ. The month cycles with i % 12
// and is padded to two digits: i = 0 gives 20240115, i = 9 gives 20241015 and i = 12 is back at
// 20240115.
std::string studyJson(int i) {
    const std::string n = std::to_string(i);
    const std::string uid = "2.25.1000000000000000000000" + n;
    // A \x escape swallows as many hex digits as follow it, so in the name bytes below each escape
    // must be followed by something that is not a hex digit: another backslash, the ^ or the end
    // of the literal. Keep that when editing the names.
    return "{\"00080005\":{\"vr\":\"CS\",\"Value\":[\"ISO_IR 192\"]},"
           "\"00080020\":{\"vr\":\"DA\",\"Value\":[\"2024" +
           std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) +
           "15\"]},\"00080030\":{\"vr\":\"TM\",\"Value\":[\"101010.000\"]},"
           "\"00080050\":{\"vr\":\"SH\",\"Value\":[\"ACC" +
           n +
           "\"]},\"00080061\":{\"vr\":\"CS\",\"Value\":[\"CT\",\"MR\"]},"
           "\"00080090\":{\"vr\":\"PN\",\"Value\":[{\"Alphabetic\":\"DOCTOR^WHO\"}]},"
           "\"00081030\":{\"vr\":\"LO\",\"Value\":[\"Study description " +
           n + "\"]},\"00081190\":{\"vr\":\"UR\",\"Value\":[\"http://127.0.0.1:8042/dicom-web/studies/" +
           uid +
           "\"]},\"00100010\":{\"vr\":\"PN\",\"Value\":[{\"Alphabetic\":\"YAMADA^TARO\",\"Ideographic\":"
           "\"\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e\",\"Phonetic\":"
           "\"\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0^"
           "\xe3\x81\x9f\xe3\x82\x8d\xe3\x81\x86\"}]},\"00100020\":{\"vr\":\"LO\",\"Value\":[\"PID" +
           n +
           "\"]},\"00100030\":{\"vr\":\"DA\",\"Value\":[\"19700101\"]},"
           "\"00100040\":{\"vr\":\"CS\",\"Value\":[\"M\"]},\"00101010\":{\"vr\":\"AS\",\"Value\":[\"054Y\"]},"
           "\"00101020\":{\"vr\":\"DS\",\"Value\":[1.72]},\"00101030\":{\"vr\":\"DS\",\"Value\":[65.5]},"
           "\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"" +
           uid + "\"]},\"00200010\":{\"vr\":\"SH\",\"Value\":[\"S" + n +
           "\"]},\"00201206\":{\"vr\":\"IS\",\"Value\":[3]},\"00201208\":{\"vr\":\"IS\",\"Value\":[120]},"
           "\"00321032\":{\"vr\":\"PN\",\"Value\":[{\"Alphabetic\":\"REQUESTING^PHYSICIAN\"}]}}";
}

// Builds the body on the first call and returns the same string from then on, so our reader and
// Python work on identical bytes and the cost of building it is paid once.
const std::string& qidoAnswer() {
    static const std::string body = [] {
        std::string text = "[";
        for (int i = 0; i < kStudies; ++i)
            text += (i ? "," : "") + studyJson(i);
        return text + "]";
    }();
    return body;
}

/// Best times of five runs, on the wall clock and in CPU time: the machine may be shared, and
/// CPU time is what load disturbs least.
struct BestTimes {
    // Starts far above any real time, so the first std::min replaces it.
    double wallMs = 1e12;
    double cpuMs = 1e12;
};

// Runs Python once per process and caches the times, so both QIDO benchmarks are held against the
// same figures.
const BestTimes& pythonJson() {
    static const BestTimes best = [] {
        // The body goes in on standard input and is read completely before the loop, so neither
        // the pipe nor the interpreter's start counts in Python's times. The script measures in
        // seconds and prints milliseconds.
        const kytest::RunResult result = kytest::run(
            {"/usr/bin/python3", "-c",
             "import json, sys, time\nb = sys.stdin.buffer.read()\nwall = cpu = 1e9\n"
             "for _ in range(5):\n"
             "    t = time.perf_counter(); c = time.process_time(); json.loads(b)\n"
             "    cpu = min(cpu, time.process_time() - c); wall = min(wall, time.perf_counter() - t)\n"
             "print(wall * 1000, cpu * 1000)"},
            qidoAnswer());
        // Throwing here leaves the static uninitialised, so a later call would run Python again
        // rather than return made-up times.
        if (result.exitCode != 0)
            throw std::runtime_error("python3 failed: " + result.err);
        BestTimes times;
        // The order must match the script's print: wall time first, then CPU time.
        std::istringstream(result.out) >> times.wallMs >> times.cpuMs;
        return times;
    }();
    return best;
}

// CPU time used so far by all threads of this process, in milliseconds; child processes are not in
// it. A reading of 2 s and 500,000,000 ns gives 2500.
double cpuMsNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// Runs the benchmark's iterations, keeping the best times, and records them beside Python's
/// json.loads of the same body with the ratios (goal: at most 0.5).
template <typename Run> void runBesideJsonLoads(benchmark::State& state, Run run) {
    BestTimes ours;
    for (auto _ : state) {
        // The wall clock is read first and last, with the CPU clock inside it. The Python script
        // nests its two clocks the same way, so both sides carry the same small overhead.
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuMsNow();
        run();
        ours.cpuMs = std::min(ours.cpuMs, cpuMsNow() - cpuStart);
        ours.wallMs = std::min(
            ours.wallMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
    }
    // Asked for after the loop, so a first call that has to start Python does not fall inside the
    // measured iterations.
    const BestTimes& python = pythonJson();
    state.counters["MB"] = static_cast<double>(qidoAnswer().size()) / 1e6;
    state.counters["best_ms"] = ours.wallMs;
    state.counters["best_cpu_ms"] = ours.cpuMs;
    state.counters["python_ms"] = python.wallMs;
    state.counters["python_cpu_ms"] = python.cpuMs;
    // Below 1 means ours is faster: 50 ms against Python's 100 ms gives 0.5.
    state.counters["ratio"] = ours.wallMs / python.wallMs;
    state.counters["cpu_ratio"] = ours.cpuMs / python.cpuMs;
}

void BM_QidoParseOurs(benchmark::State& state) {
    const auto server = makeServer("QIDORS=http://127.0.0.1/unused\n");
    // Made once before the loop, so turning the body into answer parts is not timed.
    const std::vector<QIDOAnswerPart> parts = {qidoAnswer()};
    std::size_t rows = 0;
    runBesideJsonLoads(state, [&] {
        // A new list for each pass keeps rows from piling up. It is destroyed before run()
        // returns, so freeing the rows is part of the measured time.
        StudyInfoList list(true);
        rows = static_cast<std::size_t>(server->getQidoClient()->readStudies(parts, nullptr, list, nullptr));
    });
    // The row count of the last pass. Dropped studies show up here as a number below kStudies;
    // they do not fail the benchmark.
    state.counters["studies"] = static_cast<double>(rows);
    state.SetLabel("study rows with derived values; ratio = best of ours / best of json.loads");
}
// Five iterations match the five passes in the Python script, so both sides take the best of the
// same number of tries.
BENCHMARK(BM_QidoParseOurs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The JSON reading alone, without the rows: where the time of the whole goes.
void BM_QidoJsonReaderOnly(benchmark::State& state) {
    std::size_t items = 0;
    runBesideJsonLoads(state, [&] {
        // Parsing happens in a temporary that dies at the end of the pass, so its teardown is
        // timed as well, as with the list above.
        const DicomJsonAnswer answer(qidoAnswer());
        items = answer.size();
    });
    state.counters["studies"] = static_cast<double>(items);
}
BENCHMARK(BM_QidoJsonReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct WadoSetup {
    // Declared first and therefore destroyed last: the directory outlives the server declared
    // after it.
    kytest::TempDir dir;
    std::unique_ptr<kytest::OrthancServer> orthanc;
    std::vector<std::string> sopUids;
    // Sum of the file sizes on disk. Both WADO benchmarks derive MB/s from it, so multipart
    // framing and HTTP headers are not counted.
    std::size_t bytes = 0;

    // Makes one template with dump2dcm, then saves a copy per instance under its own UID and
    // number and uploads it. The template itself is not uploaded.
    WadoSetup() {
        orthanc = std::make_unique<kytest::OrthancServer>();
        SFDicomFile source(dicomfix::dictionary());
        const std::string first = dir.file("first.dcm");
        makeFirst(first);
        for (int i = 0; i < kInstances; ++i) {
            SFDicomFile file(dicomfix::dictionary());
            if (!file.open(nullptr, first, false, nullptr))
                throw std::runtime_error("cannot read the first instance");
            // Runs from 2.25.5150001.1.1 to 2.25.5150001.1.500. The template ends in .0, so no
            // copy shares its UID.
            const std::string uid = std::string(kSeriesUid) + "." + std::to_string(i + 1);
            file.setString(tags::kSOPInstanceUID, uid);
            file.setString(tags::kInstanceNumber, std::to_string(i + 1));
            const std::string path = dir.file("i" + std::to_string(i) + ".dcm");
            if (!file.save(path, false))
                throw std::runtime_error("cannot write an instance");
            orthanc->upload(path);
            sopUids.push_back(uid);
            bytes += kytest::readFile(path).size();
        }
    }
    void makeFirst(const std::string& path) const {
        std::string pixels;
        // Two bytes per pixel, low byte first, counting from 0 to 4095: pixel 0x123 is stored as
        // 23 01. The 4,096 pixels use the 12-bit range exactly once, which agrees with the 64 x
        // 64, 16 bits allocated and 12 bits stored in the dump.
        for (int p = 0; p < 64 * 64; ++p) {
            pixels += static_cast<char>(p & 0xFF);
            pixels += static_cast<char>((p >> 8) & 0x0F);
        }
        // Must be on disk before dump2dcm runs, because the pixel data line of the dump names this
        // file after its = sign instead of holding the values.
        kytest::writeFile(dir.file("pixels.raw"), pixels);
        kytest::writeFile(dir.file("first.dump"),
                          "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                          "(0008,0018) UI [" +
                              std::string(kSeriesUid) +
                              ".0]\n(0008,0060) CS [CT]\n(0010,0020) LO [BENCH]\n"
                              "(0020,000d) UI [" +
                              kStudyUid + "]\n(0020,000e) UI [" + kSeriesUid +
                              "]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 64\n"
                              "(0028,0011) US 64\n(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n"
                              "(0028,0103) US 0\n(7fe0,0010) OW =" +
                              dir.file("pixels.raw") + "\n");
        if (kytest::run({"dump2dcm", "--write-xfer-little", dir.file("first.dump"), path}).exitCode != 0)
            throw std::runtime_error("dump2dcm failed");
    }
    // The full address of one instance, for curl's list. Our client gets just the /dicom-web base
    // and the three UIDs.
    std::string instanceUrl(const std::string& sopUid) const {
        return orthanc->url(std::string("/dicom-web/studies/") + kStudyUid + "/series/" + kSeriesUid +
                            "/instances/" + sopUid);
    }
};

// The server and the uploads are made on the first call and shared from then on. Both benchmarks
// call this before their loops, so the setup is never timed.
WadoSetup& wado() {
    static const std::unique_ptr<WadoSetup> setup = std::make_unique<WadoSetup>();
    return *setup;
}

// Mean seconds per pass of our client, left here for the curl benchmark to compare with. It stays
// 0 when our benchmark has not run.
double g_oursSeconds = 0;

void BM_WadoRetrieveOurs(benchmark::State& state) {
    WadoSetup& s = wado();
    const auto server = makeServer("WADOURL=" + s.orthanc->url("/dicom-web") + "\n");
    StudyInfo study(kSourceDicomWeb);
    study.setValue(StudyColumn::StudyIuid, kStudyUid);
    CTagDic& dictionary = const_cast<CTagDic&>(*dicomfix::dictionary());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& uid : s.sopUids) {
            // A new record for each fetch, so nothing set on one image carries over to the next.
            // Creating it is inside the timed span.
            ImageInfo image(&study, false, 0);
            image.setAttribute(ImageAttribute::SeriesInstanceUid, kSeriesUid);
            image.setAttribute(ImageAttribute::SopInstanceUid, uid);
            if (!server->retrieveDicomFile(image, dictionary, nullptr))
                state.SkipWithError("retrieve failed");
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The ratio compares means over the iterations, not one iteration of each.
    g_oursSeconds = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.bytes) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
// Registered before the curl benchmark because benchmarks run in this order by default, and curl's
// ratio needs our mean.
BENCHMARK(BM_WadoRetrieveOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WadoRetrieveCurl(benchmark::State& state) {
    WadoSetup& s = wado();
    // Curl unescapes \" inside a quoted config value, so the header it sends ends in
    // type="application/dicom". The header is given once and applies to all the URLs.
    std::string config = "header = \"Accept: multipart/related;type=\\\"application/dicom\\\"\"\nsilent\n";
    // Each url line needs its own output line, since curl pairs them one to one.
    for (const std::string& uid : s.sopUids)
        config += "url = \"" + s.instanceUrl(uid) + "\"\noutput = \"/dev/null\"\n";
    const std::string file = s.dir.file("curl.cfg");
    kytest::writeFile(file, config);
    double total = 0;
    for (auto _ : state) {
        // Covers the whole life of the process, so curl's start and its reading of the config
        // count too, spread over the 500 fetches.
        const auto start = std::chrono::steady_clock::now();
        if (kytest::run({"curl", "-K", file}).exitCode != 0)
            state.SkipWithError("curl failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double curlSeconds =
        total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.bytes) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
    // Left out when our benchmark was filtered away. Above 1 means ours is slower: 1.2 s against
    // 1.0 s gives 1.2.
    if (curlSeconds > 0 && g_oursSeconds > 0)
        state.counters["ours_over_curl"] = g_oursSeconds / curlSeconds;
}
BENCHMARK(BM_WadoRetrieveCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
