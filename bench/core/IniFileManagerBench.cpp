// Loading a settings file of many sections (annotations keep one section each), and reading
// every key back. With sections and keys indexed the time grows linearly with the file; the
// peer is Python's configparser reading the same text (run once, timed in its own process).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/settings/IniFileManager.h"

namespace {

std::string settingsText(int sections) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[ANNOTATION_" + std::to_string(s) + "]\r\nTYPE=line\r\nPOINTS=1,2,3,4\r\nCOLOR=255,0,0\r\n";
    }
    return text;
}

void loadAndRead(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    const std::string text = settingsText(sections);
    for (auto _ : state) {
        IniFileManager store;
        std::istringstream in(text);
        store.parse(in);
        for (int s = 0; s < sections; ++s) {
            benchmark::DoNotOptimize(store.getString("ANNOTATION_" + std::to_string(s), "COLOR", ""));
        }
    }
    state.SetComplexityN(sections);
}
BENCHMARK(loadAndRead)->RangeMultiplier(4)->Range(1000, 16000)->Complexity()->Unit(benchmark::kMillisecond);

// The same load and reads in Python's configparser; only the time Python measures inside its
// own process counts, not its start.
void pythonConfigParser(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    const std::string path = "/tmp/ky-bench-settings-" + std::to_string(sections) + ".ini";
    std::ofstream(path, std::ios::binary) << settingsText(sections);
    const std::string command = "/usr/bin/python3 -c \"import configparser,time\n"
                                "t=time.perf_counter()\n"
                                "c=configparser.RawConfigParser(strict=False)\n"
                                "c.read('" +
                                path +
                                "')\n"
                                "[c.get(s,'COLOR') for s in c.sections()]\n"
                                "print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = 0;
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) {
            state.SkipWithError("python3 did not run");
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
        state.SetIterationTime(seconds);
    }
    std::remove(path.c_str());
}
BENCHMARK(pythonConfigParser)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
