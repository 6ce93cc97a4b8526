#include "shell/ProgressDlg.h"

namespace {

/// How long an unseen dialog waits for a report before it looks again.
constexpr std::chrono::milliseconds kPumpInterval{20};

} // namespace

ProgressDlg::ProgressDlg(std::unique_ptr<ProgressView> view) : m_view(std::move(view)) {}

ProgressDlg::~ProgressDlg() {
    m_cancel = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void ProgressDlg::setTask(const std::string& title, int itemCount, void* context, ItemCallback callback) {
    m_title = title;
    m_itemCount = itemCount;
    m_context = context;
    m_callback = std::move(callback);
}

int ProgressDlg::doModal() {
    m_ended = false;
    m_stopIndex = -1;
    m_position = 0;
    if (m_view) {
        m_view->open(*this, m_title, m_itemCount > 0 ? m_itemCount : 0);
    }
    m_worker = std::thread(&ProgressDlg::work, this);
    while (!serve()) {
        if (m_view) {
            m_view->pump(kPumpInterval);
        } else {
            std::unique_lock<std::mutex> guard(m_lock);
            m_posted.wait_for(guard, kPumpInterval, [this] { return !m_queue.empty(); });
        }
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_view) {
        m_view->close(m_result);
    }
    return m_result;
}

void ProgressDlg::requestCancel() {
    m_cancel = true;
    if (m_worker.joinable()) {
        // The running item finishes; its report and the end follow through the queue.
        m_worker.join();
    } else {
        end(kIdCancel);
    }
}

void ProgressDlg::postPosition(int position) {
    post(Report::Position, position);
}

void ProgressDlg::work() {
    bool ok = true;
    for (int i = 0; i < m_itemCount; ++i) {
        if (m_cancel || !m_callback || !m_callback(i, m_context)) {
            m_stopIndex = i;
            ok = false;
            break;
        }
        post(Report::ItemDone, i);
    }
    if (ok && m_cancel) {
        m_stopIndex = m_itemCount - 1;
        ok = false;
    }
    post(Report::Ended, ok ? 1 : 0);
}

void ProgressDlg::post(Report report, long value) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back({report, value});
    }
    // Positions wait for the dialog's next look (at most a pump interval away): waking it for
    // each item would cost a thread switch per file of a large import. The end wakes it at once.
    if (report == Report::Ended) {
        m_posted.notify_one();
    }
}

bool ProgressDlg::serve() {
    std::deque<Posted> reports;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        reports.swap(m_queue);
    }
    for (const Posted& posted : reports) {
        if (m_ended) {
            break;
        }
        switch (posted.report) {
        case Report::ItemDone:
        case Report::Position:
            m_position = static_cast<int>(posted.value);
            if (m_view) {
                m_view->setPosition(m_position);
            }
            break;
        case Report::Ended:
            end(posted.value != 0 ? kIdOk : kIdCancel);
            break;
        }
    }
    return m_ended;
}

void ProgressDlg::end(int result) {
    m_result = result;
    m_ended = true;
}
