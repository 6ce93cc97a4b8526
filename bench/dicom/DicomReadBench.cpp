// Reading DICOM files: ours against DCMTK's DcmFileFormat::loadFile on the same files in the
// same run. The files are written by our writer into a temporary folder at start-up: one
// 512x512 16-bit CT slice and a folder of 1,000 small files (headers and a 16x16 image) of the
// synthetic series bench/support makes.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcfilefo.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/SyntheticCt.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"

namespace {

using kybench::dictionary;

const kybench::ScratchFolder& folder() {
    static const kybench::ScratchFolder made("ky-dicom-bench");
    return made;
}

const std::string& ctSlice() {
    static const std::string path = kybench::writeSyntheticCtSeries(folder().path() + "ct/", 1, 512).front();
    return path;
}

const std::vector<std::string>& smallFiles() {
    static const std::vector<std::string> paths =
        kybench::writeSyntheticCtSeries(folder().path() + "small/", 1000, 16);
    return paths;
}

void BM_Ours_CTSlice(benchmark::State& state) {
    const bool deferPixels = state.range(0) != 0;
    for (auto _ : state) {
        SFDicomFile f(dictionary());
        if (!f.open(ctSlice(), deferPixels, "", nullptr, nullptr)) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(f.getGroupCount());
    }
}

void BM_Dcmtk_CTSlice(benchmark::State& state) {
    for (auto _ : state) {
        DcmFileFormat f;
        if (f.loadFile(ctSlice().c_str()).bad()) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(f.getDataset());
    }
}

// One pass of the header scan over the small files; false when a file fails to read.
bool scanFolderOnce(const std::vector<std::string>& paths) {
    bool ok = true;
    for (const auto& p : paths) {
        SFDicomFile f(dictionary());
        ok = f.open(p, false, "", nullptr, nullptr) && ok;
        benchmark::DoNotOptimize(f.getGroupCount());
    }
    return ok;
}

void BM_Ours_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    for (auto _ : state) {
        if (!scanFolderOnce(paths)) {
            state.SkipWithError("read failed");
        }
    }
}

// The same files' parse alone, from their bytes in memory (read once, before the run): the
// share of BM_Ours_FolderHeaders that is ours and not the kernel's.
const std::vector<std::string>& smallFileBytes() {
    static const std::vector<std::string> contents = [] {
        std::vector<std::string> read;
        for (const auto& p : smallFiles()) {
            std::ifstream in(p, std::ios::binary);
            read.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return read;
    }();
    return contents;
}

void BM_Ours_FolderHeadersParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& bytes : smallFileBytes()) {
            SFDicomFile f(dictionary());
            MemZubStream stream;
            stream.attach(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (!f.read(stream, bytes.size(), false, "", nullptr, nullptr)) {
                state.SkipWithError("read failed");
            }
            benchmark::DoNotOptimize(f.getGroupCount());
        }
    }
}

void BM_Dcmtk_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    for (auto _ : state) {
        for (const auto& p : paths) {
            DcmFileFormat f;
            if (f.loadFile(p.c_str()).bad()) {
                state.SkipWithError("read failed");
            }
            benchmark::DoNotOptimize(f.getDataset());
        }
    }
}

// The floor of any reader: each file opened, read whole into one buffer and closed. One pass
// over the files; false when one cannot be opened.
bool rawReadFolderOnce(const std::vector<std::string>& paths, std::vector<char>& buffer) {
    for (const auto& p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        ssize_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            total += n;
        }
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    return true;
}

constexpr std::size_t kRawReadBuffer = 1 << 16;

void BM_RawRead_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    std::vector<char> buffer(kRawReadBuffer);
    for (auto _ : state) {
        if (!rawReadFolderOnce(paths, buffer)) {
            state.SkipWithError("open failed");
        }
    }
}

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The scan and the raw read of the same files in turn, each pass on the thread's CPU clock: the
// two benchmarks above run a second or more apart, and the load of a shared machine changes in
// that time, so that one round's ratio of them read anywhere from 1.0x to 2.3x while their
// medians stayed near 1.5x. Here a pass of each lies a few milliseconds from the other (which
// goes first alternates), and "ratio" is the median of the passes' ratios; "ours_ms" and
// "raw_ms" are the passes' mean CPU times.
void BM_FolderHeadersAgainstRawRead(benchmark::State& state) {
    const auto& paths = smallFiles();
    std::vector<char> buffer(kRawReadBuffer);
    std::vector<double> ratios;
    double oursTotal = 0;
    double rawTotal = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        double ours = 0;
        double raw = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool scan = (turn == 0) == oursFirst;
            const double started = threadCpuMs();
            if (!(scan ? scanFolderOnce(paths) : rawReadFolderOnce(paths, buffer))) {
                state.SkipWithError("read failed");
            }
            (scan ? ours : raw) = threadCpuMs() - started;
        }
        oursTotal += ours;
        rawTotal += raw;
        ratios.push_back(raw > 0 ? ours / raw : 0);
    }
    if (ratios.empty()) {
        return;
    }
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    const auto passes = static_cast<double>(ratios.size());
    state.counters["ratio"] = *middle;
    state.counters["ours_ms"] = oursTotal / passes;
    state.counters["raw_ms"] = rawTotal / passes;
}

} // namespace

// Argument 0: pixel data read into memory; 1: left in the file (as DCMTK leaves values above
// 4 KiB until they are asked for).
BENCHMARK(BM_Ours_CTSlice)->Arg(0)->Arg(1);
BENCHMARK(BM_Dcmtk_CTSlice);
BENCHMARK(BM_Ours_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FolderHeadersParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderHeadersAgainstRawRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ctSlice();
    smallFiles();
    smallFileBytes();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
