/*
 * Sends texts to standard error and to a trace file, with one mutex over the mode, the held texts
 * and both outputs. While the mode is undecided, debugOutput queues texts for standard error, and
 * setDebugOutputToStderr later writes or drops that queue. The trace file does not depend on the
 * mode.
 */
#include "platform/os/DebugOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace platform {

namespace {

/// The traces held until the program decides: a start-up writes a dozen.
constexpr std::size_t kDebugOutputHeldTexts = 64;

enum class DebugOutputMode { Undecided, Yes, No };

struct DebugOutputState {
    std::mutex lock;
    DebugOutputMode toStderr = DebugOutputMode::Undecided;
    std::deque<std::string> held;
};

DebugOutputState& debugOutputState() {
    // Built at the first call, so a trace from another static object's constructor finds it ready.
    static DebugOutputState state;
    return state;
}

void writeDebugOutputToStderr(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void appendDebugTraceFile(const std::string& text) {
    const char* path = std::getenv("KYPLAT_TRACE_FILE");
    // An unset or empty variable turns the file off; it is looked up again for every text.
    if (path == nullptr || *path == '\0') {
        return;
    }
    // One append per text, so that the lines of several programs do not interleave.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

} // namespace

void debugOutput(const std::string& text) {
    DebugOutputState& state = debugOutputState();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (state.toStderr == DebugOutputMode::Yes) {
        writeDebugOutputToStderr(text);
    } else if (state.toStderr == DebugOutputMode::Undecided) {
        // The 65th held text pushes out the first.
        if (state.held.size() == kDebugOutputHeldTexts) {
            state.held.pop_front();
        }
        state.held.push_back(text);
    }
    appendDebugTraceFile(text);
}

void setDebugOutputToStderr(bool on) {
    DebugOutputState& state = debugOutputState();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.toStderr = on ? DebugOutputMode::Yes : DebugOutputMode::No;
    if (on) {
        for (const std::string& text : state.held) {
            writeDebugOutputToStderr(text);
        }
    }
    // Cleared in both cases, so a repeated call with on does not write the same texts twice.
    state.held.clear();
}

// Ignores the mode, so while it is undecided an error appears ahead of traces that were held
// earlier.
void errorOutput(const std::string& text) {
    DebugOutputState& state = debugOutputState();
    const std::lock_guard<std::mutex> guard(state.lock);
    writeDebugOutputToStderr(text);
    appendDebugTraceFile(text);
}

} // namespace platform
