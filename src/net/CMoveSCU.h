#pragma once

#include <string>

#include "dicom/Uids.h"
#include "net/DIMSESCU.h"

/// Asks one peer to send one study to another AE title with a Study Root C-MOVE, counting the
/// sub-operations each pending answer reports.
class CMoveSCU : public DIMSESCU {
public:
    CMoveSCU(LogWriter* logger, const CTagDic* dictionary, const std::string& studyUid,
             const std::string& callingAE, const std::string& moveDestination, const std::string& calledAE,
             const std::string& host, int port);
    ~CMoveSCU() override = default;

    std::string getStatusText() override;
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override;
    bool onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) override;
    /// Called on every pending answer after the counters are updated; false stops the move.
    virtual bool onProgress() { return true; }

    /// Adds empty Patient's Name and Patient ID to the identifier.
    void setPatientKeys(bool on) { m_patientKeys = on; }
    int getRemaining() const { return m_remaining; }
    int getCompleted() const { return m_completed; }
    int getFailed() const { return m_failed; }
    int getWarning() const { return m_warning; }

    static constexpr const char* kSOPClassUID = uids::kStudyRootQueryRetrieveInformationModelMove;

protected:
    bool fail(int status, const std::string& text);

    std::string m_studyUid;
    std::string m_moveDestination;
    bool m_patientKeys = false;
    int m_remaining = 0;
    int m_completed = 0;
    int m_failed = 0;
    int m_warning = 0;
};
