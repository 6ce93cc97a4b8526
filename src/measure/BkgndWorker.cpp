/*
 * Runs the listener on a std::thread and tracks its end in a flag under a mutex, because a
 * finished thread stays joinable until start or the destructor joins it. Cancelling only sets an
 * atomic that the work has to poll.
 */
#include "measure/BkgndWorker.h"

#include <chrono>
#include <system_error>

BkgndWorker::BkgndWorker(IListener* listener) : m_listener(listener) {}

BkgndWorker::~BkgndWorker() {
    if (m_thread.joinable()) {
        cancel();
        m_thread.join();
    }
}

bool BkgndWorker::start(int argument) {
    if (m_thread.joinable()) {
        if (isRunning())
            return false;
        // Assigning to a std::thread that is still joinable would terminate the process.
        m_thread.join();
    }
    // Cleared before the thread exists, so that the new work never sees an old cancel.
    m_cancel = 0;
    {
        // Set before the thread exists; set later, it could overwrite the end of a quick thread
        // and leave wait blocked.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = false;
    }
    try {
        m_thread = std::thread([this, argument] { threadMain(argument); });
    } catch (const std::system_error&) {
        // No thread will report an end, so the flag is put back here.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        return false;
    }
    return true;
}

void BkgndWorker::cancel() {
    m_cancel = 1;
}

int BkgndWorker::isCancelled() const {
    return m_cancel;
}

bool BkgndWorker::isRunning() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_finished;
}

bool BkgndWorker::wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto finished = [this] { return m_finished; };
    if (milliseconds < 0) {
        m_finishedChanged.wait(lock, finished);
        return true;
    }
    return m_finishedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), finished);
}

void BkgndWorker::runListener(RunContext& context) {
    if (m_listener)
        m_listener->run(&context);
}

void BkgndWorker::notifyDone(DoneContext& context) {
    if (m_listener)
        m_listener->done(&context);
}

std::intptr_t BkgndWorker::threadMain(int argument) {
    RunContext run{argument, nullptr};
    runListener(run);
    DoneContext done{run.result, m_cancel.load()};
    notifyDone(done);
    {
        // Set after the completion has run, so a successful wait covers the listener's done as
        // well.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_finishedChanged.notify_all();
    return reinterpret_cast<std::intptr_t>(done.result);
}
