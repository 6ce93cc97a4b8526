#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

/// One worker thread that runs a listener's work and then its completion, both on that thread.
/// The owner starts it, may ask it to cancel (the work polls isCancelled between its steps),
/// waits for it and destroys it; destruction cancels and waits, so the listener is never used
/// after its worker is gone. At most one thread runs per worker: start refuses while one runs.
class BkgndWorker {
public:
    /// What the work receives: the start argument, and the place for its result object.
    struct RunContext {
        int argument = 0;
        void* result = nullptr;
    };
    /// What the completion receives: the work's result and the cancel flag as the work ended.
    struct DoneContext {
        void* result = nullptr;
        int cancelled = 0;
    };
    class IListener {
    public:
        virtual void run(RunContext* context) = 0;
        virtual void done(DoneContext* context) = 0;
        virtual ~IListener() = default;
    };

    /// wait's time-out that never ends.
    static constexpr int kInfinite = -1;

    explicit BkgndWorker(IListener* listener);
    virtual ~BkgndWorker();
    BkgndWorker(const BkgndWorker&) = delete;
    BkgndWorker& operator=(const BkgndWorker&) = delete;

    /// Starts a new thread with the argument after a previous one has ended; false while one
    /// runs or when no thread can be created. The threads run at the process's own priority
    /// with the default stack.
    bool start(int argument);
    /// Asks the work to stop at its next check; does not wait.
    void cancel();
    int isCancelled() const;
    /// A thread was started and has not finished.
    bool isRunning() const;
    /// True when no thread was started or it finished within the time (kInfinite: no limit).
    bool wait(int milliseconds);

protected:
    virtual void runListener(RunContext& context);
    virtual void notifyDone(DoneContext& context);
    /// The thread's body: the work, then the completion. Returns the result as a number.
    virtual std::intptr_t threadMain(int argument);

private:
    IListener* m_listener;
    std::thread m_thread;
    std::atomic<int> m_cancel{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    bool m_finished = true; ///< guarded by m_mutex
};
