#pragma once

// A program folder and a profile folder of their own for one test, with the message boxes the
// application shows recorded and answered.

#include "appbase/KyApp.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace kytest {

class ZubServerProcess;

class AppHome {
public:
    AppHome();
    ~AppHome();
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;

    /// The program folder (KY_HOME, also the user's data folder), ending with '/'.
    const std::string& path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    /// Every line the applications of this test wrote to their logs in the profile folders.
    std::string logText() const;

    /// The texts of the message boxes shown so far.
    std::vector<std::string> messageBoxes;
    /// The styles they were shown with.
    std::vector<unsigned> messageBoxStyles;
    /// The answer every message box gets.
    int answer = 1;

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    RuntimeDir m_runtime;
};

/// Python's configparser (raw, non-strict, case kept) on a settings file: "section.key=value"
/// lines in file order.
std::string configParser(const std::string& path);

/// A request body as the image server stand-in's request log writes it (CR, LF escaped).
std::string wire(const std::string& body);
/// The bodies of the requests the stand-in logged, in order, from the index on.
std::vector<std::string> requestBodies(const ZubServerProcess& server, std::size_t from = 0);

} // namespace kytest
