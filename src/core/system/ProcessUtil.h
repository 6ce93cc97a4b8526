#pragma once

#include <chrono>
#include <string>

/// How long createProcess waits for a program that never announces that it waits for input.
inline constexpr std::chrono::seconds kInputIdleWaitLimit{5};

/// Starts a program with the command line "\"path\"" plus, when arguments are given, a blank
/// and the arguments. The program runs from its path with the arguments split by the Windows
/// rules; no shell ever sees them. Show asks for its first window to be shown (SW_SHOW) or
/// shown without activation (SW_SHOWNOACTIVATE). With waitForInputIdle the call returns once the
/// program waits for input or has ended, but after kInputIdleWaitLimit at the latest: a program
/// that never announces (a console tool, a program of another maker) would hold the caller for
/// as long as it runs. Our own programs announce. Returns whether the program started.
bool createProcess(const std::string& path, const char* arguments, bool waitForInputIdle, bool show,
                   int* processId);

/// Starts a program as createProcess does, with the given show command, and waits without time
/// limit until it ends; its exit code goes to exitCode (128 + signal when a signal ended it).
/// lastError receives the system error at the end (0 after success). Returns whether it started.
bool runProcessAndWait(const std::string& path, const char* arguments, int showCommand, int& exitCode,
                       int* lastError);
