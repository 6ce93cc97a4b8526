#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ProgressDlg;

/// What shows a progress dialog: a widget, or nothing in a test. Every call comes on the
/// thread that runs ProgressDlg::doModal.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    /// The dialog starts: show its title and a bar from 0 to itemCount (0: no maximum).
    virtual void open(ProgressDlg& dialog, const std::string& title, int itemCount) = 0;
    virtual void setPosition(int position) = 0;
    /// Serves the user's input for at most timeout; a cancel calls ProgressDlg::requestCancel.
    virtual void pump(std::chrono::milliseconds timeout) = 0;
    /// The dialog ended with this result.
    virtual void close(int result) = 0;
};

/// Makes the view of each progress dialog; an empty maker runs the dialogs unseen.
using ProgressViewMaker = std::function<std::unique_ptr<ProgressView>()>;

/// A modal dialog that runs a numbered list of work items on one worker thread and shows their
/// progress. The worker reports only by queueing calls that doModal serves on its own thread,
/// so an item never waits for the user interface.
class ProgressDlg {
public:
    /// Runs item i with the context; false stops the work.
    using ItemCallback = std::function<bool(int item, void* context)>;

    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit ProgressDlg(std::unique_ptr<ProgressView> view = nullptr);
    virtual ~ProgressDlg();
    ProgressDlg(const ProgressDlg&) = delete;
    ProgressDlg& operator=(const ProgressDlg&) = delete;

    void setTask(const std::string& title, int itemCount, void* context, ItemCallback callback);
    /// Starts the worker and serves its reports until it ended: IDOK when every item ran,
    /// IDCANCEL when one failed or the user cancelled.
    int doModal();
    /// Asks the worker to start no further item and waits until it has ended; without a
    /// worker the dialog ends at once.
    virtual void requestCancel();
    /// From an item: moves the bar to a position of its own choosing.
    void postPosition(int position);

    bool isCancelRequested() const { return m_cancel.load(); }
    /// The item at which the work stopped, -1 while none did.
    int stopIndex() const { return m_stopIndex; }
    /// The bar's position: the last item reported done.
    int position() const { return m_position; }

private:
    enum class Report { ItemDone, Ended, Position };
    struct Posted {
        Report report;
        long value;
    };

    void work();
    void post(Report report, long value);
    /// Serves the queued reports; true once the dialog has ended.
    bool serve();
    void end(int result);

    std::unique_ptr<ProgressView> m_view;
    std::string m_title;
    int m_itemCount = 0;
    void* m_context = nullptr;
    ItemCallback m_callback;
    int m_stopIndex = -1;
    int m_position = 0;
    int m_result = 0;
    bool m_ended = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<Posted> m_queue;
};
