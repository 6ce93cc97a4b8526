// ky-standin: plays the viewer and the sibling programs of the client in tests. It reads a
// JSON script (--script FILE, else "<program>.standin.json" beside it, else $KYSTANDIN_SCRIPT)
// that names its windows, mutexes, shared memory blocks and replies, and logs its start and every message it
// gets as JSON lines (to the script's "log", else $KYSTANDIN_LOG, else standard error).

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StandIn.h"
#include "platform/os/Process.h"
#include "platform/os/System.h"

namespace {

std::string scriptPath(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--script") {
        return argv[2];
    }
    // Beside the program as it was named ("KyImageLight.exe") or as it is on disk.
    for (const std::string& self : {std::string(argv[0]), platform::modulePath(nullptr)}) {
        const std::string beside = self + ".standin.json";
        if (self.find('/') != std::string::npos && std::ifstream(beside).good()) {
            return beside;
        }
    }
    const char* fromEnvironment = std::getenv("KYSTANDIN_SCRIPT");
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

} // namespace

int main(int argc, char** argv) {
    const std::string commandLine = platform::ownCommandLine(argc, argv);
    const std::string path = scriptPath(argc, argv);
    if (path.empty()) {
        std::fprintf(stderr,
                     "ky-standin: no script (--script FILE, <program>.standin.json or KYSTANDIN_SCRIPT)\n");
        return 2;
    }
    try {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "ky-standin: cannot read %s\n", path.c_str());
            return 2;
        }
        const nlohmann::json script = nlohmann::json::parse(in);
        StandIn standIn(script, std::vector<std::string>(argv, argv + argc), commandLine);
        return standIn.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ky-standin: %s\n", e.what());
        return 2;
    }
}
