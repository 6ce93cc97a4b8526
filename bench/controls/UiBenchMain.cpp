// The main of the benchmarks that draw or show widgets: one offscreen application for the run.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::ui::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
