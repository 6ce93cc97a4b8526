#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ipc/Window.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

/// The stand-in program: registers the windows and mutexes its script names, answers each
/// message from the script's reply table and logs its start and every message as JSON lines.
class StandIn {
public:
    StandIn(nlohmann::json script, std::vector<std::string> argv, std::string commandLine);
    ~StandIn();
    /// Runs until a reply asks to exit; returns the exit code.
    int run();

private:
    struct Outgoing {
        std::string className;
        std::uint32_t message = 0;
        std::uint64_t wParam = 0;
        std::int64_t lParam = 0;
        bool post = false;
        std::optional<std::uint64_t> dwData;
        std::string text;
        bool after = false;
    };
    struct Rule {
        std::optional<std::uint32_t> message;
        std::optional<std::uint64_t> dwData;
        std::optional<std::uint64_t> wParam;
        std::int64_t reply = 0;
        int delayMs = 0;
        bool exit = false;
        int exitCode = 0;
        int exitDelayMs = 0;
        std::optional<bool> setEnabled;
        std::vector<Outgoing> outgoing;
    };

    void log(nlohmann::json entry);
    void start();
    void logSharedMemory(const std::string& name, std::size_t bytes);
    std::int64_t handle(std::size_t window, const platform::ipc::Message& message);
    const Rule* match(const platform::ipc::Message& message) const;
    void deliver(const Outgoing& out);
    void onTimer(std::uintptr_t id);
    /// The window the stand-in's own timers run on: its first window, else a hidden one.
    platform::ipc::WindowHandle timerWindow() const;

    nlohmann::json m_script;
    std::vector<std::string> m_argv;
    std::string m_commandLine;
    int m_logFd = -1;
    std::vector<Rule> m_rules;
    std::int64_t m_defaultReply = 0;
    std::vector<std::unique_ptr<platform::ipc::Window>> m_windows;
    std::unique_ptr<platform::ipc::Window> m_timerWindow;
    std::vector<std::unique_ptr<platform::NamedMutex>> m_mutexes;
    std::vector<std::unique_ptr<platform::SharedMemory>> m_sharedMemory;
    std::vector<std::pair<std::string, int>> m_laterMutexes;
    std::vector<Outgoing> m_deferred;
    int m_exitCode = 0;
    bool m_exiting = false;
};
