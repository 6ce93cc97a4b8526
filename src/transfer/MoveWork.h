#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/DicomNetSettings.h"
#include "transfer/ServiceProgress.h"

class CTagDic;
class DIMSE;
class LogWriter;
class SCPInfo;
class StudyInfo;
class StudyInfoList;
class TransferProgress;
class TreeItem;
class ZubRequester;

/// The DICOM transfer: sends the studies one after another to one destination on a worker
/// thread (C-STORE by this client, or C-MOVE asked of the peer a study was found on), stops at
/// the first failure and keeps its text. The worker reports only through the progress, which
/// must queue and never wait for the user interface, so cancelAndWait can join it from there.
class MoveWork {
public:
    /// Records one user action in the server's operation log.
    using ActionLog =
        std::function<void(const TreeItem* study, const std::string& exam, const std::string& action,
                           const std::string& note, ZubRequester* requester)>;

    /// What the transfer needs of the application.
    struct Environment {
        LogWriter* logger = nullptr;
        const CTagDic* dictionary = nullptr;
        /// The client's own AE title, maximum PDU length and dump switch.
        DicomNetSettings own;
        /// Records the forward of image-server studies; empty records nothing.
        ActionLog actionLog;
    };

    MoveWork(StudyInfoList* studies, SCPInfo* destination, Environment environment);
    /// Cancels and joins a worker that still runs.
    virtual ~MoveWork();
    MoveWork(const MoveWork&) = delete;
    MoveWork& operator=(const MoveWork&) = delete;

    /// Where the worker reports (not owned; null for nowhere); set before start.
    void reportTo(TransferProgress* progress) { m_progress = progress; }
    /// The bar runs from 0 to 100 per study.
    int progressRange() const;
    /// Starts the worker (once).
    void start();
    /// Starts the worker and waits for its end: true when every study arrived.
    bool run();
    /// Joins a worker that ended.
    void join();
    /// Abort: no further study, the running association stopped at once, the worker joined.
    void cancelAndWait();
    /// Abort's first half, from any thread: the flag set and the running association stopped.
    void requestCancel();

    bool storeStudy(StudyInfo& study);
    bool moveStudy(StudyInfo& study);
    /// The worker's body: every study in list order.
    void runTransfer();

    const std::string& errorText() const { return m_errorText; }
    int studiesDone() const { return m_studiesDone; }
    bool isCancelled() const { return m_cancel; }

private:
    /// Loads the series and images of a copy of an image-server or local study; false with the
    /// error text set.
    bool loadCopy(StudyInfo& copy, int sourceKind);
    /// The association the worker runs now, so that an abort can stop it.
    void setActive(DIMSE* association);
    void recordForward(StudyInfo& copy, const StudyInfo& original);
    void failWith(const std::string& text);
    /// What a service user is handed: its steps shown under the message's text within the
    /// present study's part of the bar, and the cancel flag.
    ServiceProgress progressUnder(unsigned messageId);

    StudyInfoList* m_studies;
    SCPInfo* m_destination;
    Environment m_env;
    TransferProgress* m_progress = nullptr;
    std::thread m_worker;
    std::string m_errorText;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_studiesDone{0};
    bool m_allSucceeded = false;
    std::mutex m_activeLock;
    DIMSE* m_active = nullptr;
};
