/*
 * Runs the requester side of a C-MOVE for one study. The constructor proposes the contexts, the
 * accepted association triggers the request, and the peer's answers drive the rest through
 * onMessage(). A pending answer refreshes the four counters and lets onProgress() decide whether
 * to go on, status zero starts the release, and another status ends the run as a failure. A
 * handler that returns false ends the receive loop in DIMSE, so the status has to be set before
 * that return.
 */
#include "net/CMoveSCU.h"

#include <cstdio>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "net/CFindSCU.h"

CMoveSCU::CMoveSCU(LogWriter* logger, const CTagDic* dictionary, const std::string& studyUid,
                   const std::string& callingAE, const std::string& moveDestination,
                   const std::string& calledAE, const std::string& host, int port)
    : DIMSESCU(logger, dictionary, callingAE, calledAE, host, port), m_studyUid(studyUid),
      m_moveDestination(moveDestination) {
    // Both calls name the same abstract syntax, so the list merges them into one context offering
    // two transfer syntaxes, and the peer picks one of them.
    m_contexts.add(kSOPClassUID, uids::kImplicitVRLittleEndian);
    m_contexts.add(kSOPClassUID, uids::kExplicitVRLittleEndian);
}

std::string CMoveSCU::getStatusText() {
    if (getStatus() == kDimseRequesting)
        return util::getMessage(msg::kAcquiring);
    if (getStatus() == kDimseFailureStatus)
        return util::getMessage(msg::kCannotAcquire);
    return DIMSE::getStatusText();
}

bool CMoveSCU::fail(int status, const std::string& text) {
    if (m_logger)
        m_logger->write(LOG_ERROR, text);
    setStatus(status, text);
    return false;
}

bool CMoveSCU::onAssociateAC(const std::uint8_t* body, std::size_t length) {
    if (!DIMSESCU::onAssociateAC(body, length))
        return false;
    // From here getStatusText() reports the acquiring message, until a failure, a stop or the
    // release changes the status.
    setStatus(kDimseRequesting, std::string());
    Context* context = m_contexts.find(kSOPClassUID);
    // A context the answer did not accept cannot carry the request; the run then aborts.
    if (!context || context->result != 0)
        return fail(kDimseBadResponse, "Failed to send C-MOVE request\nInvalid context");
    SFCommand command;
    command.setString(tags::kAffectedSOPClassUID, context->abstractSyntax);
    command.setUShort(tags::kCommandField, kCMoveRequest);
    command.setUShort(tags::kMessageID, m_messageId);
    command.setString(tags::kMoveDestination, m_moveDestination);
    command.setUShort(tags::kPriority, 0);
    command.setUShort(tags::kCommandDataSetType, kDataSetPresent);
    SFDicomFile identifier(m_dictionary);
    identifier.setString(tags::kQueryRetrieveLevel, "STUDY");
    if (m_patientKeys) {
        identifier.setString(tags::kPatientName, std::string());
        identifier.setString(tags::kPatientID, std::string());
    }
    identifier.setString(tags::kStudyInstanceUID, m_studyUid);
    ExpandBuffer encoded(false, 4096);
    // The identifier must be encoded in the transfer syntax the peer accepted for this very
    // context, since it travels under that context's id.
    identifier.writeDataSet(encoded, encodingOfTransferSyntax(context->acceptedTransferSyntax));
    if (sendMessage(context->id, &command, &encoded))
        return true;
    if (m_logger)
        m_logger->write(LOG_ERROR, "Failed to send C-MOVE request");
    return false;
}

bool CMoveSCU::onMessage(std::uint8_t, SFCommand* command, const ExpandBuffer*) {
    if (!command)
        return false;
    const unsigned field = command->getUShort(tags::kCommandField);
    if (field != kCMoveResponse)
        return fail(kDimseBadResponse, "Invalid C-MOVE responce\ncommand[0000,0100]=" + statusHex(field));
    const unsigned status = command->getUShort(tags::kStatus);
    // The counters are not read from this final answer; they keep the values of the last pending
    // one.
    if (status == 0x0000)
        return release();
    // 0xFF00 is the pending status. Whatever else is not zero, such as 0xA702 or 0xB000, ends the
    // move as a failure.
    if (status != 0xFF00) {
        std::string comment = command->getTrimmedString(tags::kErrorComment);
        if (comment.empty())
            comment = "no reson";
        return fail(kDimseFailureStatus, "Invalid C-MOVE responce\n" + statusHex(status) + ":" + comment);
    }
    m_remaining = command->getUShort(tags::kNumberOfRemainingSuboperations);
    m_completed = command->getUShort(tags::kNumberOfCompletedSuboperations);
    m_failed = command->getUShort(tags::kNumberOfFailedSuboperations);
    m_warning = command->getUShort(tags::kNumberOfWarningSuboperations);
    if (m_logger) {
        char text[128];
        std::snprintf(text, sizeof text, "C-MOVE responce (last=%d / finished=%d / error=%d / warning=%d)",
                      m_remaining, m_completed, m_failed, m_warning);
        m_logger->write(LOG_MESSAGE, text);
    }
    if (onProgress())
        return true;
    // A refusal by onProgress() counts as a stop by the user, not as an error, so no detail text
    // is stored.
    setStatus(kDimseStopped, std::string());
    return false;
}
