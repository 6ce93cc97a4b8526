/*
 * Silences psqlODBC's own log files for the current process by giving unixODBC a rewritten driver
 * list. quietOdbcDrivers finds the system list, passes its text through quietDriverList and
 * exports the folder of the stored copy. That environment variable is the only link to unixODBC,
 * so connections opened earlier are not covered.
 */
#include "support/QuietOdbc.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "support/TestSupport.h"

namespace kytest {

namespace {

constexpr const char* kDefaultDriverList = "/etc/odbcinst.ini";

// The driver list unixODBC reads: odbcinst -j names it ("DRIVERS............: /etc/odbcinst.ini").
std::string systemDriverList() {
    const RunResult info = run({"odbcinst", "-j"});
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        // A matching line without ": " is passed over, and the default path is the answer when no
        // line fits.
        if (line.rfind("DRIVERS", 0) == 0 && colon != std::string::npos) {
            return line.substr(colon + 2);
        }
    }
    return kDefaultDriverList;
}

// Compares the key without surrounding blanks and case, so " CommLog = 1" matches; section headers
// and lines without "=" do not.
bool isLogKey(const std::string& line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    std::string key = line.substr(0, equals);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key == "commlog" || key == "debug";
}

} // namespace

std::string quietDriverList(const std::string& odbcinst) {
    std::istringstream lines(odbcinst);
    std::string quiet;
    for (std::string line; std::getline(lines, line);) {
        // Keeps everything up to the "=", so "CommLog = 1" becomes "CommLog =0".
        quiet += isLogKey(line) ? line.substr(0, line.find('=') + 1) + "0" : line;
        quiet += '\n';
    }
    return quiet;
}

void quietOdbcDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string list = systemDriverList();
        std::error_code error;
        // The error_code overload reports a missing or unreadable path as false instead of
        // throwing.
        if (!std::filesystem::is_regular_file(list, error)) {
            return;
        }
        const std::string dir = sharedFixtureDir("odbcinst", {list}, [&](const std::string& made) {
            writeFile(made + "/odbcinst.ini", quietDriverList(readFile(list)));
            return true;
        });
        // An empty folder name leaves the environment untouched.
        if (!dir.empty()) {
            ::setenv("ODBCSYSINI", dir.c_str(), 1);
        }
    });
}

std::string ownPsqlOdbcLog() {
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr) {
        return {};
    }
    return "/tmp/psqlodbc_" + std::string(program_invocation_short_name) + "_" + user->pw_name +
           std::to_string(::getpid()) + ".log";
}

} // namespace kytest
