// The background worker, the invoker registry and the delivery of handles to the message loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "measure/BkgndWorker.h"
#include "measure/Invoker.h"
#include "measure/InvokerPoster.h"
#include "platform/ipc/MessageLoop.h"

using namespace std::chrono_literals;

namespace {

/// Work that runs until released or cancelled, polling the cancel flag, and records how it ended.
class PollingWork : public BkgndWorker::IListener {
public:
    // Ends on whichever comes first, release set by the test or the worker's cancel flag, looked
    // up about every 100 microseconds. The result is stored in both cases, so a cancelled run
    // still hands &marker on to done.
    void run(BkgndWorker::RunContext* context) override {
        ++runs;
        argument = context->argument;
        while (!release && !(worker && worker->isCancelled()))
            std::this_thread::sleep_for(100us);
        context->result = &marker;
    }
    void done(BkgndWorker::DoneContext* context) override {
        ++dones;
        cancelled = context->cancelled;
        sawResult = context->result == &marker;
    }

    // Read by run on the worker's thread without a lock, so the tests set it before start. While
    // it is null, release is the one way to end the loop.
    BkgndWorker* worker = nullptr;
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::atomic<int> dones{0};
    std::atomic<int> cancelled{-1};
    std::atomic<bool> sawResult{false};
    // Not atomic: run writes it on the worker's thread and the test reads it after wait has
    // reported the end.
    int argument = -1;
    int marker = 0;
};

} // namespace

TEST(BkgndWorker, StartsOneThreadAtATimeAndReportsItsEnd) {
    PollingWork work;
    BkgndWorker worker(&work);
    work.worker = &worker;
    EXPECT_TRUE(worker.wait(0)) << "no thread yet";
    EXPECT_FALSE(worker.isRunning());

    ASSERT_TRUE(worker.start(7));
    EXPECT_TRUE(worker.isRunning());
    EXPECT_FALSE(worker.start(8)) << "the previous run still runs";
    EXPECT_FALSE(worker.wait(20)) << "time-out while running";
    work.release = true;
    ASSERT_TRUE(worker.wait(BkgndWorker::kInfinite));
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(work.dones, 1);
    EXPECT_EQ(work.argument, 7);
    EXPECT_EQ(work.cancelled, 0);
    EXPECT_TRUE(work.sawResult) << "done gets the run's result";

    // Ended: a new start runs again, with the cancel flag cleared.
    worker.cancel();
    // With release still true from the first run, the second would leave its loop at once and the
    // cancel below could come too late for done to see it.
    work.release = false;
    ASSERT_TRUE(worker.start(9));
    EXPECT_EQ(worker.isCancelled(), 0);
    worker.cancel();
    ASSERT_TRUE(worker.wait(1000));
    EXPECT_EQ(work.runs, 2);
    EXPECT_EQ(work.cancelled, 1) << "done sees the cancel";
}

TEST(BkgndWorker, DestructionCancelsAndWaitsQuickly) {
    PollingWork work;
    {
        BkgndWorker worker(&work);
        work.worker = &worker;
        ASSERT_TRUE(worker.start(0));
        // Gives the thread time to enter its polling loop. release stays false in this test, so
        // the destructor's cancel is what ends the run.
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(work.dones, 1) << "the destructor waited for the work";
    EXPECT_EQ(work.cancelled, 1);

    // Cancel latency: from cancel to the end of the wait.
    BkgndWorker worker(&work);
    // work.worker still points at the worker destroyed with the block above, so it must be set
    // again before run can read it.
    work.worker = &worker;
    ASSERT_TRUE(worker.start(0));
    std::this_thread::sleep_for(2ms);
    const auto before = std::chrono::steady_clock::now();
    worker.cancel();
    ASSERT_TRUE(worker.wait(BkgndWorker::kInfinite));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);
}

// release is never set, so every run ends by a cancel, given by the test or by the destructor. Two
// starts in each of 500 cycles make the 1000 runs and 1000 dones at the end: a run cancelled
// before its thread gets going must still go through both run and done.
TEST(BkgndWorker, SurvivesManyStartCancelRestartAndDestroyCycles) {
    PollingWork work;
    for (int cycle = 0; cycle < 500; ++cycle) {
        BkgndWorker worker(&work);
        work.worker = &worker;
        ASSERT_TRUE(worker.start(cycle));
        worker.cancel();
        ASSERT_TRUE(worker.wait(BkgndWorker::kInfinite));
        ASSERT_TRUE(worker.start(cycle)) << "restart after the cancelled run";
        if (cycle % 2)
            worker.cancel();
        // Destroyed while (possibly) running.
    }
    EXPECT_EQ(work.runs, 1000);
    EXPECT_EQ(work.dones, 1000);
}

namespace {

/// A target that counts calls and an invoker that says when it is deleted.
struct Target {
    int calls = 0;
    void* last = nullptr;
    int call(void* parameter) {
        ++calls;
        last = parameter;
        return 5;
    }
};

class CountedInvoker : public Invoker<Target, &Target::call> {
public:
    CountedInvoker(Target* target, int* deleted) : Invoker(target), m_deleted(deleted) {}
    ~CountedInvoker() override { ++*m_deleted; }

private:
    // Points at the test's own counter, which must outlive the invoker because the destructor
    // writes to it.
    int* m_deleted;
};

} // namespace

TEST(InvokerRegistry, RegistersInvokesAndDeletesByHandle) {
    const std::size_t before = registeredInvokerCount();
    Target target;
    int deleted = 0;
    auto* invoker = new CountedInvoker(&target, &deleted);
    EXPECT_EQ(invoker->invoke(nullptr), 5);
    const HINVOKER handle = registerInvoker(invoker);
    // The handle is the address of the IInvoker base, hence the cast to the base before the one to
    // void*; the address of the derived object need not be the same.
    EXPECT_EQ(reinterpret_cast<void*>(handle), static_cast<void*>(static_cast<IInvoker*>(invoker)));
    EXPECT_EQ(registerInvoker(invoker), handle) << "registering again keeps the one entry";
    EXPECT_EQ(registeredInvokerCount(), before + 1);
    int parameter = 0;
    EXPECT_TRUE(invokeRegistered(handle, &parameter));
    EXPECT_EQ(target.calls, 2);
    EXPECT_EQ(target.last, &parameter);

    unregisterInvoker(reinterpret_cast<HINVOKER>(&target)); // never registered: ignored
    EXPECT_EQ(deleted, 0);
    unregisterInvoker(handle);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(registeredInvokerCount(), before);
    EXPECT_FALSE(invokeRegistered(handle, nullptr)) << "gone: not called";
    EXPECT_EQ(target.calls, 2);
    unregisterInvoker(handle);
    EXPECT_EQ(deleted, 1);
}

TEST(InvokerPoster, DeliversHandlesFromAWorkerThreadToTheLoop) {
    Target target;
    int deleted = 0;
    const HINVOKER live = registerInvoker(new CountedInvoker(&target, &deleted));
    const HINVOKER gone = registerInvoker(new CountedInvoker(&target, &deleted));
    InvokerPoster poster;
    std::thread worker([&] {
        EXPECT_TRUE(poster.post(live));
        EXPECT_TRUE(poster.post(gone));
    });
    // After the join both handles are queued and nothing has served them, so gone is taken out of
    // the registry while its message still waits.
    worker.join();
    unregisterInvoker(gone); // unregistered before the loop serves it
    EXPECT_EQ(target.calls, 0) << "nothing runs outside the loop";
    platform::ipc::MessageLoop::processPending();
    // Both invokers share the target, so a single call shows that live was served and gone was
    // dropped.
    EXPECT_EQ(target.calls, 1);
    unregisterInvoker(live);
    EXPECT_EQ(deleted, 2);
}
