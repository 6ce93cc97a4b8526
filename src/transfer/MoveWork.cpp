/*
 * Brings the studies of a list to one DICOM destination on a worker thread, choosing the way by
 * each study's source. Image-server and local studies are cloned, loaded and sent by C-STORE,
 * DICOMweb studies are sent without a clone, and for a study on a DICOM peer that peer is asked to
 * send it by C-MOVE. setActive() makes the running association known, so that requestCancel() can
 * stop it from another thread. The error text has no lock and is meant to be read after the join.
 */
#include "transfer/MoveWork.h"

#include <memory>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "localdb/LocalDB.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/SeriesImageQuery.h"
#include "transfer/CMoveSCUC.h"
#include "transfer/CStoreSCUC.h"
#include "transfer/MessageText.h"
#include "transfer/TransferProgress.h"

namespace {

constexpr int kBarPerStudy = 100;

/// True when a record of the list is a whole image (not a further frame of one).
bool hasWholeImage(const ImageInfoList& images) {
    for (const ImageInfo* image : images)
        if (image->getFrameNumber() == 0)
            return true;
    return false;
}

} // namespace

// The list and the destination are kept as pointers and must outlive the worker.
MoveWork::MoveWork(StudyInfoList* studies, SCPInfo* destination, Environment environment)
    : m_studies(studies), m_destination(destination), m_env(std::move(environment)) {}

// Destroying a std::thread that is still joinable ends the program, so a worker not yet joined is
// cancelled and joined here.
MoveWork::~MoveWork() {
    if (m_worker.joinable())
        cancelAndWait();
}

int MoveWork::progressRange() const {
    // An int holds the range of any list a user can select; no 16-bit wrap.
    return kBarPerStudy * static_cast<int>(m_studies ? m_studies->size() : 0);
}

void MoveWork::start() {
    if (m_worker.joinable())
        return;
    m_worker = std::thread(&MoveWork::runTransfer, this);
}

bool MoveWork::run() {
    start();
    // The join also makes m_allSucceeded, a plain bool written by the worker, ready to read.
    join();
    return m_allSucceeded;
}

void MoveWork::join() {
    if (m_worker.joinable())
        m_worker.join();
}

void MoveWork::requestCancel() {
    // The flag is set before the lock is taken, and setActive() tests it under the same lock.
    // Whichever gets the lock first, the association is stopped: either it is found here or
    // setActive() sees the flag.
    m_cancel = true;
    std::lock_guard<std::mutex> guard(m_activeLock);
    // The association is a local object of the worker. Holding the lock during stop() keeps it
    // alive, because the worker must pass setActive(nullptr) before destroying it.
    if (m_active)
        m_active->stop();
}

void MoveWork::cancelAndWait() {
    requestCancel();
    join();
    // The caller shows the error text: an abort between two studies would leave it empty.
    if (m_errorText.empty())
        m_errorText = util::getMessage(msg::kProcessHasBeenDiscontinued);
}

void MoveWork::setActive(DIMSE* association) {
    std::lock_guard<std::mutex> guard(m_activeLock);
    m_active = association;
    // An abort that came before the association was known stops it before it connects.
    if (association && m_cancel)
        association->stop();
}

ServiceProgress MoveWork::progressUnder(unsigned messageId) {
    ServiceProgress progress;
    progress.cancel = &m_cancel;
    progress.report = [this, messageId](int position, int total) {
        // With one study done, image 30 of 120 gives 25 percent and a bar position of 125. The
        // product is formed in long long so that a large position cannot overflow, and a total of
        // 0 gives 0 instead of a division by zero.
        const int percent =
            total <= 0 ? 0 : static_cast<int>(static_cast<long long>(position) * kBarPerStudy / total);
        if (m_progress)
            m_progress->step(0, m_studiesDone * kBarPerStudy + percent, util::getMessage(messageId));
    };
    return progress;
}

void MoveWork::failWith(const std::string& text) {
    m_errorText = transfer::messageWith(msg::kFailedToCommunicate, {text});
    if (m_env.logger)
        m_env.logger->write(LOG_ERROR, m_errorText);
}

bool MoveWork::storeStudy(StudyInfo& study) {
    ImageInfoList images(false);
    study.getAllImages(images, false);
    // An association that sends nothing would count as a stored study.
    if (!hasWholeImage(images)) {
        failWith(util::getMessage(msg::kNoDataSent));
        return false;
    }
    CStoreSCUC scu(m_env.logger, m_env.dictionary, m_env.own.aeTitle, m_destination->aeTitle,
                   m_destination->host, m_destination->port);
    scu.setProgress(progressUnder(msg::kSending));
    scu.setImages(images);
    scu.setEdits(m_destination->patientIdLength, m_destination->removeJapanese);
    scu.addImageContexts();
    scu.setMessageTimeoutMs(m_env.own.imageTimeoutMs);
    setActive(&scu);
    const bool stored = scu.run(0, m_env.own.maxPduLength, m_destination->connectTimeout,
                                m_destination->storeTimeout, m_env.own.dumpPdu, false);
    // Must come before scu goes out of scope, or a cancel could reach a destroyed object.
    setActive(nullptr);
    // A run that returns true is not enough; the status must also say completed for the study to
    // count as stored.
    if (stored && scu.getStatus() == kDimseCompleted)
        return true;
    failWith(scu.getStatusText());
    return false;
}

// The connection goes to the source peer, so address and timeouts are the source's; the
// destination is named to it by AE title.
bool MoveWork::moveStudy(StudyInfo& study) {
    SCPInfo* source = study.getSCPInfo();
    if (!source) {
        m_errorText = util::getMessage(msg::kWrongSettings);
        return false;
    }
    CMoveSCUC scu(m_env.logger, m_env.dictionary, study.getValue(StudyColumn::StudyIuid).str(),
                  m_env.own.aeTitle, m_destination->aeTitle, source->aeTitle, source->host, source->port);
    scu.setProgress(progressUnder(msg::kForwarding));
    // The peer the study is moved from is the one whose definition says it wants the keys.
    scu.setPatientKeys(source->patientKeys || m_destination->patientKeys);
    scu.setAnswerTimeoutMs(source->answerTimeout);
    setActive(&scu);
    const bool moved = scu.run(0, m_env.own.maxPduLength, source->connectTimeout, source->moveTimeout,
                               m_env.own.dumpPdu, false);
    setActive(nullptr);
    if (moved && scu.getStatus() == kDimseCompleted)
        return true;
    failWith(scu.getStatusText());
    return false;
}

bool MoveWork::loadCopy(StudyInfo& copy, int sourceKind) {
    bool loaded = false;
    // The series are loaded into the clone that runTransfer() made. A local study without a
    // database counts as a failed load.
    if (sourceKind == kSourceLocalDatabase) {
        LocalDB* local = copy.getLocalDB();
        loaded = local && local->searchSeriesImage(&copy, false, "", "");
    } else {
        loaded = selectSeriesImage(m_env.dictionary, &copy, false, false, "", nullptr);
    }
    // A study sent with what a failed load delivered would arrive incomplete yet as sent.
    if (!loaded) {
        // The text ends with a line break for the reason that follows it elsewhere; none does here.
        m_errorText = util::getMessage(msg::kSearchFailed);
        while (!m_errorText.empty() && (m_errorText.back() == '\n' || m_errorText.back() == '\r'))
            m_errorText.pop_back();
    }
    return loaded;
}

void MoveWork::recordForward(StudyInfo& copy, const StudyInfo& original) {
    if (!m_env.actionLog)
        return;
    const std::string note =
        util::getMessage(msg::kSendTo) + m_destination->aeTitle + "/IP=" + m_destination->host;
    m_env.actionLog(&copy, copy.getValue(StudyColumn::ExamId).str(), "forward", note,
                    original.getRequester());
}

void MoveWork::runTransfer() {
    bool allSucceeded = true;
    if (m_studies) {
        for (StudyInfo* study : *m_studies) {
            const int kind = study->getSourceKind();
            if (kind == kSourceImageServer || kind == kSourceLocalDatabase) {
                std::unique_ptr<StudyInfo> copy(study->clone(false));
                // Nothing is sent when the load failed, and the text set by loadCopy() then stays
                // as the error.
                const bool stored = loadCopy(*copy, kind) && storeStudy(*copy);
                if (kind == kSourceImageServer)
                    recordForward(*copy, *study);
                allSucceeded = stored;
            } else if (kind == kSourceDicomPeer) {
                allSucceeded = moveStudy(*study);
            } else if (kind == kSourceDicomWeb) {
                allSucceeded = storeStudy(*study);
            }
            // Leaving before the increment keeps m_studiesDone at the number of studies completed,
            // which progressUnder() uses as the start of the present study's part of the bar.
            if (m_cancel || !allSucceeded)
                break;
            ++m_studiesDone;
        }
    }
    // A cancel that arrives after the last study was sent still makes the whole transfer count as
    // not succeeded.
    if (m_cancel)
        allSucceeded = false;
    m_allSucceeded = allSucceeded;
    if (m_progress)
        m_progress->finished(allSucceeded);
}
