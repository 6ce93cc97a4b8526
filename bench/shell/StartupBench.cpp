// From spawn to the first answer, whole processes alternated pair by pair: kyclient on its
// embedded defaults (start-up refuses the close request 0x408 with 111 until it has finished;
// its first 100 is the answer, then the client closes) against a plain Qt 6 Widgets program, a
// QApplication with a hidden QWidget, as a user would measure one (its answer is its end: it
// quits when its event loop first runs, so its wall time also holds its teardown). Wall time to
// the answer and the CPU time of the whole process (user and system, start to exit), medians of
// the pairs; beside them user and system time apart and the page faults of each program.
//
// "--once=client" or "--once=peer" starts that program once and ends when it has ended (exit
// status 0 when it answered), so that an outside timer can take each start as a whole process;
// "--root=DIR" keeps the program folder there across such starts (the runtime folder is each
// run's own, in memory); "--binary-dir=DIR" takes both
// programs from another build tree (another build's kyclient against this one's).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace {

struct Program {
    std::string path;
    /// The window asked to close; empty for a program whose answer is its end.
    std::string windowClass;
};

/// The waited-for children's account so far: user and system time, page faults.
struct ChildUsage {
    double userMs = 0;
    double systemMs = 0;
    double faults = 0;

    static ChildUsage now() {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return {ms(usage.ru_utime), ms(usage.ru_stime),
                static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
    }
    ChildUsage since(const ChildUsage& before) const {
        return {userMs - before.userMs, systemMs - before.systemMs, faults - before.faults};
    }
};

struct Run {
    double wallMs = -1; ///< spawn to the first answer 100, -1 when none came
    double cpuMs = -1;  ///< user and system time of the whole process
    ChildUsage usage;   ///< the same split, with the process's page faults
};

/// The run of a program that ended: its account taken from the children's.
Run endedRun(double wallMs, const ChildUsage& before) {
    const ChildUsage usage = ChildUsage::now().since(before);
    return {wallMs, usage.userMs + usage.systemMs, usage};
}

/// One start of the program: it is waited for, so its CPU time reaches the children's account.
Run startToClose(const Program& program) {
    const ChildUsage before = ChildUsage::now();
    const auto start = std::chrono::steady_clock::now();
    platform::Process::Options options;
    auto process =
        platform::Process::start(program.path, std::vector<std::string>{program.path}, "", options);
    if (!process) {
        return {};
    }
    double elapsed = -1;
    if (program.windowClass.empty()) {
        if (process->waitForExit(std::chrono::seconds(30)) && process->exitCode() == 0) {
            elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        return endedRun(elapsed, before);
    }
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
    return endedRun(elapsed, before);
}

/// Min, median and max as counters (unit ends their names); returns the median (0 when there
/// are no values).
double summarise(benchmark::State& state, const std::string& name, std::vector<double> values,
                 const std::string& unit) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0;
    }
    state.counters[name + "_min" + unit] = values.front();
    state.counters[name + "_median" + unit] = values[values.size() / 2];
    state.counters[name + "_max" + unit] = values.back();
    return values[values.size() / 2];
}

/// The medians of one measure for both programs and their ratio.
void compare(benchmark::State& state, const std::string& measure, std::vector<double> client,
             std::vector<double> peer, const std::string& unit = "_ms") {
    const double clientMedian = summarise(state, "client_" + measure, std::move(client), unit);
    const double peerMedian = summarise(state, "peer_" + measure, std::move(peer), unit);
    if (peerMedian > 0) {
        state.counters[measure + "_median_ratio"] = clientMedian / peerMedian;
    }
}

std::string g_binaryDir = KY_BINARY_DIR;

Program client() {
    return {g_binaryDir + "/src/app/kyclient", "L_KYCLIENT_LWND"};
}

Program peer() {
    return {g_binaryDir + "/bench/shell/bench_shell_peer", ""};
}

void BM_StartToFirstCloseAnswer(benchmark::State& state) {
    const Program client = ::client();
    const Program peer = ::peer();
    std::vector<double> clientWall, peerWall, clientCpu, peerCpu, clientUser, peerUser, clientSystem,
        peerSystem, clientFaults, peerFaults;
    for (auto _ : state) {
        const Run peerRun = startToClose(peer);
        const Run clientRun = startToClose(client);
        peerWall.push_back(peerRun.wallMs);
        peerCpu.push_back(peerRun.cpuMs);
        peerUser.push_back(peerRun.usage.userMs);
        peerSystem.push_back(peerRun.usage.systemMs);
        peerFaults.push_back(peerRun.usage.faults);
        clientWall.push_back(clientRun.wallMs);
        clientCpu.push_back(clientRun.cpuMs);
        clientUser.push_back(clientRun.usage.userMs);
        clientSystem.push_back(clientRun.usage.systemMs);
        clientFaults.push_back(clientRun.usage.faults);
    }
    compare(state, "wall", clientWall, peerWall);
    compare(state, "cpu", clientCpu, peerCpu);
    // Where the CPU goes, as the kernel splits it (by its clock ticks: coarse for one start, so
    // the medians of many tell), and the page faults, which do not depend on the load.
    compare(state, "user", clientUser, peerUser);
    compare(state, "system", clientSystem, peerSystem);
    compare(state, "faults", clientFaults, peerFaults, "");
}

BENCHMARK(BM_StartToFirstCloseAnswer)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The runtime folder of one run: where a desktop session keeps it, in memory (the session's
/// own XDG_RUNTIME_DIR, else /dev/shm), so that the named objects and window entries of both
/// programs cost what they cost there rather than a disk's journal.
std::filesystem::path runtimeFolderOfRun(const std::filesystem::path& root) {
    const char* session = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path parent = session != nullptr && *session != '\0' ? session : "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error)) {
        return root / "run";
    }
    return parent / ("ky-bench-shell-run-" + std::to_string(::getpid()));
}

/// The value of "--name=value" among the arguments, empty when it is not given.
std::string option(int argc, char** argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.size() > name.size() + 3 && argument.substr(0, 2) == "--" &&
            argument.substr(2, name.size()) == name && argument[name.size() + 2] == '=') {
            return std::string(argument.substr(name.size() + 3));
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    const std::string once = option(argc, argv, "once");
    if (!once.empty() && once != "client" && once != "peer") {
        std::fprintf(stderr, "--once takes client or peer\n");
        return 2;
    }
    const std::string keptRoot = option(argc, argv, "root");
    if (const std::string binaryDir = option(argc, argv, "binary-dir"); !binaryDir.empty()) {
        g_binaryDir = binaryDir;
    }
    // A private program folder and runtime for the run: the embedded defaults, offscreen.
    const auto root = !keptRoot.empty() ? std::filesystem::absolute(keptRoot)
                                        : std::filesystem::temp_directory_path() /
                                              ("ky-bench-shell-" + std::to_string(::getpid()));
    const auto runtime = runtimeFolderOfRun(root);
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("KY_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int code = 0;
    if (!once.empty()) {
        code = startToClose(once == "client" ? client() : peer()).wallMs >= 0 ? 0 : 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::filesystem::remove_all(runtime);
    if (keptRoot.empty()) {
        std::filesystem::remove_all(root);
    }
    return code;
}
