// Packing 100 MB of CT slices into one LZH archive: ours against jlha (Java LHA) making the
// same archive, with gzip -6 as the yardstick, in the same run. Counters give MB/s and the
// archive size, so that speed is not bought with a worse ratio.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/lzh/LzhWriter.h"
#include "support/PhantomImage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The shift gives 104,857,600 bytes, which the counters, dividing by 1e6, would show as about
// 104.9 MB.
constexpr std::size_t kStackBytes = 100U << 20;

const kytest::TempDir& folder() {
    static const kytest::TempDir dir;
    return dir;
}

// The first call writes the input file; later calls return the same path, so all three benchmarks
// pack identical bytes.
const std::string& stack() {
    static const std::string path = [] {
        const std::string file = folder().file("stack.raw");
        kytest::writeCtPhantomStack(file, kStackBytes);
        return file;
    }();
    return path;
}

// Call it only once the archive exists, since file_size throws on a missing file. kIsRate divides
// the megabytes of all passes by the elapsed time.
void report(benchmark::State& state, const std::string& archive) {
    const double bytes = static_cast<double>(fs::file_size(stack()));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
}

void BM_LzhPackOurs(benchmark::State& state) {
    const std::string archive = folder().file("ours.lzh");
    for (auto _ : state) {
        platform::lzh::packFile(stack(), archive);
    }
    report(state, archive);
}

void runTool(benchmark::State& state, const std::vector<std::string>& argv, const std::string& archive) {
    if (!kytest::haveProgram(argv.front())) {
        // Returning here skips report, as there is no archive to measure.
        state.SkipWithError((argv.front() + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        // Clears any earlier archive so that the size reported comes from this pass; a missing
        // file is no error.
        fs::remove(archive);
        if (kytest::run(argv).exitCode != 0) {
            state.SkipWithError((argv.front() + " failed").c_str());
            return;
        }
    }
    report(state, archive);
}

void BM_LzhPackJlha(benchmark::State& state) {
    const std::string archive = folder().file("jlha.lzh");
    runTool(state, {"jlha", "cq", archive, stack()}, archive);
}

void BM_GzipSix(benchmark::State& state) {
    const std::string archive = folder().file("stack.gz");
    // The redirection needs a shell, so runTool looks for sh, and a missing gzip shows up as "sh
    // failed".
    runTool(state, {"sh", "-c", "gzip -6 -c '" + stack() + "' > '" + archive + "'"}, archive);
}

// Wall-clock time matters because the tools work in child processes, whose CPU time the default
// clock would miss.
BENCHMARK(BM_LzhPackOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LzhPackJlha)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GzipSix)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
