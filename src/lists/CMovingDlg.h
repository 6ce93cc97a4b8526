#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/DicomNetSettings.h"

class CTagDic;
class DIMSE;
class StudyCommandHost;
class LogWriter;
class SCPInfo;
class StudyInfo;
class StudyInfoList;

/// The DICOM transfer progress dialog's work, without widgets: sends the studies one after
/// another to one destination on a worker thread (C-STORE by this client, or C-MOVE asked of
/// the peer a study was found on), stops at the first failure and keeps its text. The worker
/// reports only through the posts, which must queue and never wait for the user interface, so
/// cancelAndWait can join it from there.
class CMovingDlg {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    /// What the transfer needs of the application.
    struct Environment {
        LogWriter* logger = nullptr;
        const CTagDic* dictionary = nullptr;
        /// The client's own AE title, maximum PDU length and dump switch.
        DicomNetSettings own;
        /// Records the forward of image-server studies; null records nothing.
        StudyCommandHost* commands = nullptr;
    };

    /// The worker's reports, called on the worker thread.
    struct Posts {
        /// The bar moved: its new position and the status text.
        std::function<void(int barPosition, const std::string& text)> progress;
        /// The worker ended; the dialog ends through onTransferDone.
        std::function<void(bool allSucceeded)> done;
    };

    CMovingDlg(StudyInfoList* studies, SCPInfo* destination, Environment environment);
    /// Cancels and joins a worker that still runs.
    virtual ~CMovingDlg();
    CMovingDlg(const CMovingDlg&) = delete;
    CMovingDlg& operator=(const CMovingDlg&) = delete;

    void setPosts(Posts posts) { m_posts = std::move(posts); }
    /// The bar runs from 0 to 100 per study.
    int progressRange() const;
    /// Starts the worker (once).
    void start();
    /// Without widgets: starts the worker, waits for its end and ends as the dialog would.
    int doModal();

    /// The worker's end: the dialog's result (IDOK when every study arrived).
    int onTransferDone(bool allSucceeded);
    /// Abort: no further study, the running association stopped at once, the worker joined;
    /// IDCANCEL.
    int cancelAndWait();
    /// Abort's first half, from any thread: the flag set and the running association stopped.
    void requestCancel();

    /// From the service users on the worker: false once the user cancelled.
    bool setProgress(int position, int total, const std::string& text);
    bool storeStudy(StudyInfo& study);
    bool moveStudy(StudyInfo& study);
    /// The worker's body: every study in list order.
    void runTransfer();

    const std::string& errorText() const { return m_errorText; }
    int studiesDone() const { return m_studiesDone; }
    bool isCancelled() const { return m_cancel; }
    /// The dialog's window title and first status text.
    static std::string title();
    static std::string preparingText();

private:
    /// Loads the series and images of a copy of an image-server or local study; false with the
    /// error text set.
    bool loadCopy(StudyInfo& copy, int sourceKind);
    /// The association the worker runs now, so that an abort can stop it.
    void setActive(DIMSE* association);
    void recordForward(StudyInfo& copy, const StudyInfo& original);
    void failWith(const std::string& text);

    StudyInfoList* m_studies;
    SCPInfo* m_destination;
    Environment m_env;
    Posts m_posts;
    std::thread m_worker;
    std::string m_errorText;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_studiesDone{0};
    std::mutex m_activeLock;
    DIMSE* m_active = nullptr;
    std::mutex m_doneLock;
    std::condition_variable m_doneSignal;
    bool m_workerEnded = false;
    bool m_allSucceeded = false;
};
