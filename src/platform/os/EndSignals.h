#pragma once

#include <chrono>

namespace platform::endsignals {

/// The signals that end a program from outside: a logout, `systemctl stop` or `kill` (SIGTERM),
/// the closed terminal that started it (SIGHUP), Ctrl-C there (SIGINT).
///
/// Caught, the first of them only makes readFd() readable: the program's loop takes it and
/// runs its ordinary end. From then on the three end the process at once, as they do uncaught,
/// and so does an end that has not finished within the bound (a hung peer must not hold a
/// logout): the process then dies by the first signal. A signal ignored when the program
/// started (nohup, a background job) stays ignored.
///
/// Installs the handlers; false (errno set) when the pipe cannot be made. Called again, it
/// keeps the pipe and takes the new bound (whole seconds, at least one).
bool install(std::chrono::seconds bound);

/// Readable once a caught signal came; -1 before install(). Close-on-exec, as a started
/// program must not hold it.
int readFd();

/// The first caught signal not taken yet, 0 when none; empties the pipe.
int take();

} // namespace platform::endsignals
