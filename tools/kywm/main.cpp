// kywm: window messages from a shell.
//   kywm list
//   kywm find CLASS
//   kywm send TARGET MESSAGE [WPARAM [LPARAM]] [--wait-exit CODE]
//   kywm post TARGET MESSAGE [WPARAM [LPARAM]]
//   kywm copydata TARGET DWDATA [TEXT | --file PATH] [--no-terminator] [--wparam N]
// TARGET is a window class (compared without regard to case) or #HANDLE. Numbers are decimal
// or 0x hexadecimal. A send prints the answer, -1 when no such window exists. --timeout MS
// bounds a send. --file takes the payload of copydata from a file, "-" from standard input, for
// payloads a command line cannot carry. Exit status: 0 done, 1 no such window, 2 usage or an
// unreadable payload, 3 the send failed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/WindowUtil.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace ipc = platform::ipc;

namespace {

// Returns the usage exit status, so callers can write return usage().
int usage() {
    std::fprintf(stderr,
                 "usage: kywm list | find CLASS | send TARGET MESSAGE [WPARAM [LPARAM]] [--wait-exit CODE]\n"
                 "       | post TARGET MESSAGE [WPARAM [LPARAM]]\n"
                 "       | copydata TARGET DWDATA [TEXT | --file PATH|-] [--no-terminator]\n"
                 "       [--wparam N] [--timeout MS]; TARGET is a class or #HANDLE\n");
    return 2;
}

// Base 0 lets the prefix choose: "0x10" is 16, and a leading zero means octal, so "010" is 8.
// Empty text, trailing characters as in "12ab" and values outside long long give nullopt.
std::optional<long long> number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise spoil a
    // good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

struct Arguments {
    std::vector<std::string> positional;
    std::optional<long long> waitExit;
    std::optional<long long> timeout;
    std::optional<long long> wParam;
    std::optional<std::string> payloadFile;
    bool terminator = true;
    bool ok = true;
};

// Options may stand anywhere among the words. A word that is no known option becomes positional,
// which lets a negative number such as -1 pass as WPARAM or LPARAM, and also leaves a misspelt
// option for main to count.
Arguments parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following word as the option's value and steps past it. A missing word and one
        // that is not a number both give nullopt.
        auto value = [&]() -> std::optional<long long> {
            return i + 1 < argc ? number(argv[++i]) : std::nullopt;
        };
        if (a == "--wait-exit") {
            args.waitExit = value();
            // Once false, ok stays false, so a later good option cannot hide an earlier bad one.
            args.ok = args.ok && args.waitExit.has_value();
        } else if (a == "--timeout") {
            args.timeout = value();
            args.ok = args.ok && args.timeout.has_value();
        } else if (a == "--wparam") {
            args.wParam = value();
            args.ok = args.ok && args.wParam.has_value();
        } else if (a == "--file") {
            args.ok = args.ok && i + 1 < argc;
            if (i + 1 < argc)
                args.payloadFile = argv[++i];
        } else if (a == "--no-terminator") {
            args.terminator = false;
        } else {
            args.positional.push_back(a);
        }
    }
    return args;
}

ipc::WindowHandle target(const std::string& text) {
    if (!text.empty() && text[0] == '#') {
        const auto handle = number(text.substr(1));
        // The handle is looked up, so a window that has gone gives 0, just as an unknown class
        // does. A bare "#" has no number and gives 0 too.
        return handle && ipc::windowInfo(static_cast<ipc::WindowHandle>(*handle))
                   ? static_cast<ipc::WindowHandle>(*handle)
                   : 0;
    }
    return ipc::findWindow(text);
}

int report(const ipc::SendResult& result) {
    // The result goes to standard output whatever the status, while the reason for a failure goes
    // to standard error, so a script can read the two apart.
    std::printf("%lld\n", static_cast<long long>(result.result));
    switch (result.status) {
    case ipc::SendStatus::Replied:
        return 0;
    case ipc::SendStatus::NoWindow:
        return 1;
    default:
        std::fprintf(stderr, "kywm: the send failed (%s)\n",
                     result.status == ipc::SendStatus::PeerGone   ? "the owner ended"
                     : result.status == ipc::SendStatus::TimedOut ? "time-out"
                                                                  : "refused");
        return 3;
    }
}

/// The whole content of the file, or of standard input for "-"; nothing when it cannot be read.
std::optional<std::string> readPayload(const std::string& path) {
    if (path == "-") {
        std::string data{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        // Reaching the end of input does not set bad(), only a read error does; empty input is
        // therefore a valid, empty payload.
        return std::cin.bad() ? std::nullopt : std::optional<std::string>(std::move(data));
    }
    // Binary mode passes the bytes on without line-end conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in.bad() ? std::nullopt : std::optional<std::string>(std::move(data));
}

int list() {
    for (const ipc::WindowInfo& w : ipc::listWindows()) {
        // Handle, process id, class and title are separated by tabs; the remaining values share
        // the last column.
        std::printf("%u\t%d\t%s\t%s\towner=%u visible=%d enabled=%d minimized=%d\n", w.handle,
                    static_cast<int>(w.pid), w.className.c_str(), w.title.c_str(), w.owner, w.visible ? 1 : 0,
                    w.enabled ? 1 : 0, w.minimized ? 1 : 0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args = parse(argc, argv);
    const auto& p = args.positional;
    if (!args.ok || p.empty()) {
        return usage();
    }
    if (args.timeout) {
        // Set before any command runs, so it covers both forms of send and copydata.
        ipc::setSendTimeout(std::chrono::milliseconds(*args.timeout));
    }
    const std::string& command = p[0];
    // Each command checks its exact word count, and a surplus or missing word falls through to the
    // usage text at the end.
    if (command == "list" && p.size() == 1) {
        return list();
    }
    if (command == "find" && p.size() == 2) {
        const ipc::WindowHandle window = ipc::findWindow(p[1]);
        std::printf("%u\n", window);
        return window != 0 ? 0 : 1;
    }
    if ((command == "send" || command == "post") && p.size() >= 3 && p.size() <= 5) {
        const auto message = number(p[2]);
        // A word left out means 0, while one that is given but is not a number leads to the usage
        // text.
        const auto wParam = p.size() > 3 ? number(p[3]) : std::optional<long long>(0);
        const auto lParam = p.size() > 4 ? number(p[4]) : std::optional<long long>(0);
        if (!message || !wParam || !lParam) {
            return usage();
        }
        if (command == "send" && args.waitExit && p[1][0] != '#') {
            // The library's form: find by class, send, and wait for the owner to end when it
            // answers the given code.
            const int answer =
                sendMessage(p[1], static_cast<unsigned>(*message), static_cast<std::uint64_t>(*wParam),
                            *lParam, true, static_cast<int>(*args.waitExit), nullptr);
            std::printf("%d\n", answer);
            // Only -1 means that no window was found; other answers count as success, whether or
            // not they equal the awaited code.
            return answer == -1 ? 1 : 0;
        }
        const ipc::WindowHandle window = target(p[1]);
        if (window == 0) {
            std::printf("-1\n");
            return 1;
        }
        if (command == "post") {
            return ipc::postMessage(window, static_cast<std::uint32_t>(*message),
                                    static_cast<std::uint64_t>(*wParam), *lParam)
                       ? 0
                       : 3;
        }
        // A window named by handle: watch its owner before asking, as the library's form does.
        const auto owner = args.waitExit ? ipc::windowInfo(window) : std::nullopt;
        // The watch is opened before the send, because the owner may end right after answering and
        // its pid could then no longer be opened. It stays null without --wait-exit, and the wait
        // below is skipped.
        auto watch = owner ? platform::ProcessWatch::open(owner->pid) : nullptr;
        const ipc::SendResult result = ipc::sendMessage(window, static_cast<std::uint32_t>(*message),
                                                        static_cast<std::uint64_t>(*wParam), *lParam);
        // The result counts as an answer only with status Replied; without that test a failed send
        // whose result equals the code would start a wait.
        if (watch && result.status == ipc::SendStatus::Replied && result.result == *args.waitExit) {
            watch->wait();
        }
        return report(result);
    }
    // The text and --file exclude each other: a fourth word together with --file ends in the usage
    // text.
    if (command == "copydata" && (p.size() == 3 || (p.size() == 4 && !args.payloadFile))) {
        const auto dwData = number(p[2]);
        if (!dwData) {
            return usage();
        }
        std::optional<std::string> data = p.size() == 4 ? p[3] : std::string();
        if (args.payloadFile) {
            data = readPayload(*args.payloadFile);
            if (!data) {
                std::fprintf(stderr, "kywm: cannot read %s\n", args.payloadFile->c_str());
                return 2;
            }
        }
        // A terminator is added only to a payload that was given: "abc" becomes 4 bytes, an empty
        // TEXT becomes 1, and the command without TEXT or --file sends 0.
        if (args.terminator && (p.size() == 4 || args.payloadFile)) {
            *data += '\0';
        }
        // Checked after the terminator is added, so that byte counts towards the limit.
        if (data->size() > ipc::kMaxCopyDataSize) {
            std::fprintf(stderr, "kywm: the payload is larger than %u bytes\n", ipc::kMaxCopyDataSize);
            return 2;
        }
        const ipc::WindowHandle window = target(p[1]);
        if (window == 0) {
            std::printf("-1\n");
            return 1;
        }
        return report(ipc::sendCopyData(window, static_cast<std::uint64_t>(*dwData), data->data(),
                                        static_cast<std::uint32_t>(data->size()),
                                        static_cast<std::uint64_t>(args.wParam.value_or(0))));
    }
    return usage();
}
