/*
 * Plays a scripted program: the constructor turns a JSON script into reply rules, start() creates
 * the mutexes, shared memory blocks and windows it names, and run() then stays in the message loop
 * until a rule or a timer quits it. Messages to the windows arrive in handle(), which logs them,
 * picks the first fitting rule and returns its reply. Further messages go out through deliver(),
 * either before that reply or, when marked, after it by way of a message posted to itself. Delayed
 * exits and late mutexes are timers that also enter through handle() and are passed to onTimer().
 */
#include "StandIn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace ipc = platform::ipc;
using nlohmann::json;

namespace {

// A message the stand-in posts to itself to send what a reply asked to send after answering.
constexpr std::uint32_t kDeferredMessage = 0xBFFF;
constexpr std::uintptr_t kExitTimer = 0x7F000000;
// Late mutex number i has the timer id base + i, so id 0x7F000102 leads onTimer() back to entry 2.
constexpr std::uintptr_t kMutexTimerBase = 0x7F000100;

// A missing key and an explicit null both give nullopt, which keeps "not given" apart from 0 or
// false: a rule with "wParam": 0 fits only zero, one without the key fits any value. A value of
// the wrong type throws.
template <typename T> std::optional<T> optionalField(const json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) {
        return std::nullopt;
    }
    return object[key].get<T>();
}

// Two lower-case digits per byte, high half first: 0xA5 becomes "a5".
std::string hex(const unsigned char* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

} // namespace

// All replies are parsed here, so a field of the wrong type throws before a window or mutex
// exists.
StandIn::StandIn(json script, std::vector<std::string> argv, std::string commandLine)
    : m_script(std::move(script)), m_argv(std::move(argv)), m_commandLine(std::move(commandLine)) {
    std::string logPath = m_script.value("log", "");
    if (logPath.empty() && std::getenv("KYSTANDIN_LOG") != nullptr) {
        logPath = std::getenv("KYSTANDIN_LOG");
    }
    // Standard error is duplicated, so the destructor can close the descriptor it holds without
    // closing the process's own stderr. O_APPEND makes each write land at the current end of a log
    // that several processes share.
    m_logFd =
        logPath.empty() ? ::dup(2) : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_defaultReply = m_script.value("defaultReply", 0);
    // Script order is kept, because match() takes the first rule that fits.
    for (const json& r : m_script.value("replies", json::array())) {
        Rule rule;
        rule.message = optionalField<std::uint32_t>(r, "message");
        rule.dwData = optionalField<std::uint64_t>(r, "dwData");
        rule.wParam = optionalField<std::uint64_t>(r, "wParam");
        // The remaining fields default to doing nothing: an empty rule {} fits every message,
        // answers 0 at once and sends nothing.
        rule.reply = r.value("reply", std::int64_t{0});
        rule.delayMs = r.value("delayMs", 0);
        rule.exit = r.value("exit", false);
        rule.exitCode = r.value("exitCode", 0);
        rule.exitDelayMs = r.value("exitDelayMs", 0);
        rule.setEnabled = optionalField<bool>(r, "setEnabled");
        for (const json& s : r.value("send", json::array())) {
            Outgoing out;
            out.className = s.value("class", "");
            out.message = s.value("message", std::uint32_t{0});
            out.wParam = s.value("wParam", std::uint64_t{0});
            out.lParam = s.value("lParam", std::int64_t{0});
            out.post = s.value("post", false);
            out.dwData = optionalField<std::uint64_t>(s, "dwData");
            out.text = s.value("text", "");
            out.after = s.value("after", false);
            rule.outgoing.push_back(out);
        }
        m_rules.push_back(std::move(rule));
    }
}

StandIn::~StandIn() {
    if (m_logFd >= 0) {
        ::close(m_logFd);
    }
}

void StandIn::log(json entry) {
    // The entry is taken by value, so the pid can be added without touching the caller's object.
    entry["pid"] = ::getpid();
    // Indent -1 keeps the JSON on one line. The replace handler substitutes bytes that are not
    // valid UTF-8, which text from another program may contain; the default handler would throw on
    // them.
    const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // One write per line, so that stand-ins sharing a log never mix their lines.
    (void)::write(m_logFd, line.data(), line.size());
}

// The order matters to whoever watches: the start is logged before the optional delay, windows
// appear only after mutexes and shared memory are in place, and the event is set once the windows
// and timers exist.
void StandIn::start() {
    log({{"event", "start"},
         {"argv", m_argv},
         {"commandLine", m_commandLine},
         {"show", platform::ownShowCommand()}});
    if (const int delay = m_script.value("startDelayMs", 0); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    for (const json& name : m_script.value("mutexes", json::array())) {
        bool existed = false;
        auto mutex = platform::NamedMutex::create(name.get<std::string>(), existed);
        log({{"event", "mutex"}, {"name", name}, {"existed", existed}, {"created", mutex != nullptr}});
        // Only a mutex this process created is kept, which holds it until the object is destroyed.
        // One that already existed is logged and let go at the end of the iteration.
        if (mutex && !existed) {
            m_mutexes.push_back(std::move(mutex));
        }
    }
    for (const json& block : m_script.value("sharedMemory", json::array())) {
        bool existed = false;
        const std::string name = block.value("name", "");
        auto memory = platform::SharedMemory::create(name, block.value("size", std::size_t{4}), existed);
        const std::string bytes = block.value("hex", "");
        // Each pair of digits fills one byte: "0aff" writes 0x0a to byte 0 and 0xff to byte 1. An
        // odd last digit and digits beyond the end of the block are ignored, and the loop does not
        // run when the block could not be created.
        for (std::size_t i = 0; memory && i + 1 < bytes.size() && i / 2 < memory->size(); i += 2) {
            memory->data()[i / 2] = static_cast<unsigned char>(std::stoi(bytes.substr(i, 2), nullptr, 16));
        }
        log({{"event", "sharedMemory"},
             {"name", name},
             {"existed", existed},
             {"created", memory != nullptr}});
        // Unlike a mutex, a block is kept even when it already existed.
        if (memory) {
            m_sharedMemory.push_back(std::move(memory));
        }
    }
    for (const json& block : m_script.value("readSharedMemory", json::array())) {
        logSharedMemory(block.value("name", ""), block.value("bytes", std::size_t{0}));
    }
    json windows = m_script.value("windows", json::array());
    // Short form of a script: a top-level "class" and "title" describe a single window, used only
    // when "windows" is absent or empty.
    if (windows.empty() && m_script.contains("class")) {
        windows.push_back({{"class", m_script["class"]}, {"title", m_script.value("title", "")}});
    }
    for (const json& w : windows) {
        ipc::Window::Options options;
        options.className = w.value("class", "");
        options.title = w.value("title", "");
        options.enabled = w.value("enabled", true);
        options.visible = w.value("visible", true);
        // "owner" is an index into the windows made so far. The second window may name 0; naming
        // itself or a later one leaves it without an owner.
        if (w.contains("owner") && w["owner"].get<std::size_t>() < m_windows.size()) {
            options.owner = m_windows[w["owner"].get<std::size_t>()]->handle();
        }
        // Taken before the push, so it is the position the new window will have; the handler
        // captures it by value and passes it to handle().
        const std::size_t index = m_windows.size();
        m_windows.push_back(std::make_unique<ipc::Window>(
            options, [this, index](const ipc::Message& message) { return handle(index, message); }));
        // The vector holds pointers, so this address stays good for the show handler while later
        // windows make the vector grow.
        ipc::Window* window = m_windows.back().get();
        window->setShowHandler([this, window](const ipc::ShowRequest& request) {
            log({{"event", "show"},
                 {"window", window->handle()},
                 {"showCommand", request.showCommand},
                 {"foreground", request.foreground},
                 {"force", request.force}});
            if (request.showCommand == ipc::SW_HIDE) {
                window->setVisible(false);
            } else if (request.showCommand == ipc::SW_SHOWMINNOACTIVE ||
                       request.showCommand == ipc::SW_MINIMIZE ||
                       request.showCommand == ipc::SW_SHOWMINIMIZED) {
                // The minimising commands leave the visible flag as it was.
                window->setMinimized(true);
            } else if (request.showCommand != -1 || request.foreground) {
                // Command -1 counts as a show only when the foreground is asked for as well; -1
                // alone changes nothing and is merely logged.
                window->setVisible(true);
                window->setMinimized(false);
            }
        });
        log({{"event", "window"},
             {"class", options.className},
             {"title", options.title},
             {"handle", window->handle()}});
    }
    const int exitAfter = m_script.value("exitAfterMs", 0);
    const json later = m_script.value("laterMutexes", json::array());
    if (m_windows.empty() && (exitAfter > 0 || !later.empty())) {
        // Timers belong to a window: a script without one gets a hidden window of the
        // stand-in's own class, which no program looks for.
        ipc::Window::Options options;
        options.className = "KyStandInTimers";
        options.visible = false;
        m_timerWindow = std::make_unique<ipc::Window>(
            options, [this](const ipc::Message& message) { return handle(0, message); });
    }
    // This is 0 when there is neither a window nor a timer to set, and in that case neither block
    // below uses it.
    const ipc::WindowHandle main = timerWindow();
    std::size_t i = 0;
    for (const json& mutex : later) {
        // Entries are added in step with i, since onTimer() finds the name again from the timer
        // id.
        m_laterMutexes.emplace_back(mutex.value("name", ""), mutex.value("afterMs", 0));
        ipc::MessageLoop::setTimer(main, kMutexTimerBase + i++,
                                   std::chrono::milliseconds(mutex.value("afterMs", 0)));
    }
    if (exitAfter > 0) {
        ipc::MessageLoop::setTimer(main, kExitTimer, std::chrono::milliseconds(exitAfter));
    }
    if (m_script.contains("setEvent")) {
        // The event is opened, not created: if nobody has made it, this step does nothing.
        if (auto event = platform::NamedEvent::open(m_script["setEvent"].get<std::string>())) {
            event->set();
        }
    }
    log({{"event", "ready"}});
}

// What another program published under that name, as this program finds it at start (the
// viewer reads the login record the client wrote for it before starting it).
void StandIn::logSharedMemory(const std::string& name, std::size_t bytes) {
    json entry = {{"event", "sharedMemoryRead"}, {"name", name}};
    auto memory = platform::SharedMemory::open(name, false);
    entry["found"] = memory != nullptr;
    if (memory) {
        // Zero bytes means the whole block, and a larger request is cut to its size: 16 asked of a
        // 4-byte block reads 4. The logged "size" is always that of the whole block, even when
        // "hex" covers less.
        const std::size_t size = bytes == 0 ? memory->size() : std::min(bytes, memory->size());
        entry["size"] = memory->size();
        entry["hex"] = hex(memory->data(), size);
    }
    log(entry);
}

int StandIn::run() {
    start();
    const int code = ipc::MessageLoop::run();
    log({{"event", "exit"}, {"code", code}});
    // The windows go while the rest of the object is still alive, because their handlers use it.
    m_windows.clear();
    m_timerWindow.reset();
    return code;
}

// A condition left out of a rule fits anything, and the first fit wins, so specific rules must
// stand before general ones in the script. The returned pointer stays valid because the rules do
// not change after construction.
const StandIn::Rule* StandIn::match(const ipc::Message& message) const {
    for (const Rule& rule : m_rules) {
        if (rule.message && *rule.message != message.message) {
            continue;
        }
        if (rule.wParam && *rule.wParam != message.wParam) {
            continue;
        }
        // A rule with dwData can fit only a message that carries copy data.
        if (rule.dwData && (message.copyData == nullptr || *rule.dwData != message.copyData->dwData)) {
            continue;
        }
        return &rule;
    }
    return nullptr;
}

platform::ipc::WindowHandle StandIn::timerWindow() const {
    if (!m_windows.empty()) {
        return m_windows.front()->handle();
    }
    return m_timerWindow ? m_timerWindow->handle() : 0;
}

void StandIn::onTimer(std::uintptr_t id) {
    const ipc::WindowHandle main = timerWindow();
    if (id == kExitTimer) {
        // Killed first, so that the timer acts once.
        ipc::MessageLoop::killTimer(main, id);
        // An exit asked for by a rule brings its own code; the plain exitAfterMs timer uses the
        // script's "exitCode".
        ipc::MessageLoop::quit(m_exiting ? m_exitCode : m_script.value("exitCode", 0));
        return;
    }
    const std::size_t index = id - kMutexTimerBase;
    ipc::MessageLoop::killTimer(main, id);
    // The bound also covers ids between the two constants: the unsigned subtraction wraps to a
    // huge index, which fails this test.
    if (index < m_laterMutexes.size()) {
        bool existed = false;
        auto mutex = platform::NamedMutex::create(m_laterMutexes[index].first, existed);
        log({{"event", "mutex"},
             {"name", m_laterMutexes[index].first},
             {"existed", existed},
             {"created", mutex != nullptr}});
        if (mutex && !existed) {
            m_mutexes.push_back(std::move(mutex));
        }
    }
}

std::int64_t StandIn::handle(std::size_t window, const ipc::Message& message) {
    // The sender is checked as well as the number, so another program sending 0xBFFF gets an
    // ordinary logged reply.
    if (message.message == kDeferredMessage && message.senderPid == ::getpid()) {
        std::vector<Outgoing> deferred;
        // The list is emptied before anything is sent, so entries queued during delivery start a
        // new list instead of changing the one being walked.
        deferred.swap(m_deferred);
        for (const Outgoing& out : deferred) {
            deliver(out);
        }
        return 0;
    }
    if (message.message == ipc::WM_TIMER && message.wParam >= kExitTimer) {
        onTimer(static_cast<std::uintptr_t>(message.wParam));
        return 0;
    }
    json entry = {{"event", "message"},
                  {"window", message.window},
                  {"index", window},
                  {"kind", message.sent ? "sent" : "posted"},
                  {"message", message.message},
                  {"wParam", message.wParam},
                  {"lParam", message.lParam},
                  {"sender", message.senderPid}};
    if (message.copyData != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(message.copyData->lpData);
        entry["dwData"] = message.copyData->dwData;
        entry["cbData"] = message.copyData->cbData;
        entry["hex"] = bytes != nullptr ? hex(bytes, message.copyData->cbData) : "";
        entry["text"] = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes)) : "";
    }
    const Rule* rule = match(message);
    const std::int64_t reply = rule != nullptr ? rule->reply : m_defaultReply;
    entry["reply"] = reply;
    // Logged before the delay and the follow-up messages, so the log shows the request ahead of
    // what it sets off.
    log(entry);
    if (rule == nullptr) {
        return reply;
    }
    if (rule->delayMs > 0) {
        // Sleeps on the thread that handles the message, so the answer to a sent message is held
        // back for as long.
        std::this_thread::sleep_for(std::chrono::milliseconds(rule->delayMs));
    }
    if (rule->setEnabled) {
        m_windows[window]->setEnabled(*rule->setEnabled);
    }
    for (const Outgoing& out : rule->outgoing) {
        if (out.after) {
            m_deferred.push_back(out);
        } else {
            deliver(out);
        }
    }
    // Entries of several messages may share the list; the first posted message then delivers them
    // all and the next finds nothing left.
    if (!m_deferred.empty()) {
        ipc::postMessage(m_windows.front()->handle(), kDeferredMessage, 0, 0);
    }
    if (rule->exit) {
        // Both fields are set before the timer starts, as onTimer() reads them to choose the exit
        // code.
        m_exiting = true;
        m_exitCode = rule->exitCode;
        if (rule->exitDelayMs > 0) {
            ipc::MessageLoop::setTimer(m_windows.front()->handle(), kExitTimer,
                                       std::chrono::milliseconds(rule->exitDelayMs));
        } else {
            ipc::MessageLoop::quit(rule->exitCode);
        }
    }
    return reply;
}

void StandIn::deliver(const Outgoing& out) {
    json entry = {
        {"event", "send-back"}, {"class", out.className}, {"message", out.message}, {"post", out.post}};
    // The class is looked up at each delivery, so the target may have started long after this
    // program did. A missing target is logged and is not an error.
    const ipc::WindowHandle target = ipc::findWindow(out.className);
    if (target == 0) {
        entry["status"] = "no window";
        log(entry);
        return;
    }
    // Tested before dwData, so a posted entry goes out as a plain message and its text is not
    // used.
    if (out.post) {
        entry["status"] = ipc::postMessage(target, out.message, out.wParam, out.lParam) ? "posted" : "failed";
        log(entry);
        return;
    }
    ipc::SendResult result;
    if (out.dwData) {
        // The terminator is part of the payload: "ok" travels as 3 bytes.
        const std::string data = out.text + '\0';
        result = ipc::sendCopyData(target, *out.dwData, data.data(), static_cast<std::uint32_t>(data.size()),
                                   out.wParam);
    } else {
        result = ipc::sendMessage(target, out.message, out.wParam, out.lParam);
    }
    entry["status"] = result.status == ipc::SendStatus::Replied ? "replied" : "failed";
    entry["result"] = result.result;
    log(entry);
}
