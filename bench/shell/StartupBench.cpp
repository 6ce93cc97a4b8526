// From spawn to the first 100 answer to the close request 0x408, whole processes alternated pair
// by pair: kyclient on its embedded defaults (start-up refuses the request with 111 until it has
// finished, then the client closes) against a Qt Widgets hello world that answers at once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace {

struct Program {
    std::string path;
    std::string windowClass;
};

/// Milliseconds from the spawn to the first answer 100; the program is then waited for.
double startToClose(const Program& program) {
    const auto start = std::chrono::steady_clock::now();
    platform::Process::Options options;
    auto process =
        platform::Process::start(program.path, std::vector<std::string>{program.path}, "", options);
    if (!process) {
        return -1;
    }
    double elapsed = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        const auto window = platform::ipc::findWindow(program.windowClass);
        if (window != 0 &&
            platform::ipc::sendMessage(window, platform::ipc::WM_USER + 8, 0, 0).result == 100) {
            elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    process->waitForExit(std::chrono::seconds(30));
    return elapsed;
}

void summarise(benchmark::State& state, const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return;
    }
    state.counters[std::string(name) + "_min_ms"] = values.front();
    state.counters[std::string(name) + "_median_ms"] = values[values.size() / 2];
    state.counters[std::string(name) + "_max_ms"] = values.back();
}

void BM_StartToFirstCloseAnswer(benchmark::State& state) {
    const std::string binary = KY_BINARY_DIR;
    const Program client{binary + "/src/app/kyclient", "L_KYCLIENT_LWND"};
    const Program peer{binary + "/bench/shell/bench_shell_peer", "KyHelloPeer_MainFrame"};
    std::vector<double> clientTimes, peerTimes;
    for (auto _ : state) {
        peerTimes.push_back(startToClose(peer));
        clientTimes.push_back(startToClose(client));
    }
    std::vector<double> sortedClient = clientTimes, sortedPeer = peerTimes;
    std::sort(sortedClient.begin(), sortedClient.end());
    std::sort(sortedPeer.begin(), sortedPeer.end());
    summarise(state, "client", clientTimes);
    summarise(state, "peer", peerTimes);
    if (!sortedPeer.empty() && sortedPeer[sortedPeer.size() / 2] > 0) {
        state.counters["median_ratio"] =
            sortedClient[sortedClient.size() / 2] / sortedPeer[sortedPeer.size() / 2];
    }
}

BENCHMARK(BM_StartToFirstCloseAnswer)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A private program folder and runtime for the run: the embedded defaults, offscreen.
    const auto root =
        std::filesystem::temp_directory_path() / ("ky-bench-shell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("KY_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
