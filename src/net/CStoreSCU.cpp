/*
 * Sends instances as a chain with one request outstanding at a time. The accepted association
 * calls sendNext(), and a success or warning answer in onMessage() calls it again, until
 * nextInstance() has nothing left and the release begins. The subclass supplies the instances and
 * their bytes, while m_detail collects the reason shown to the user.
 */
#include "net/CStoreSCU.h"

#include <cstdio>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/Tags.h"
#include "net/SFCommand.h"

namespace {

/// C-STORE statuses that PS3.4 counts as stored: coercion of data elements, elements
/// discarded, data set does not match the SOP class.
bool isStoredWithWarning(unsigned status) {
    return status == 0xB000 || status == 0xB006 || status == 0xB007;
}

std::string statusText(unsigned status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", status);
    return text;
}

} // namespace

CStoreSCU::CStoreSCU(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
                     const std::string& calledAE, const std::string& host, int port)
    : DIMSESCU(logger, dictionary, callingAE, calledAE, host, port) {}

std::string CStoreSCU::getStatusText() {
    std::string text =
        getStatus() == kDimseFailureStatus ? util::getMessage(msg::kCannotSend) : DIMSE::getStatusText();
    if (!m_detail.empty())
        text += "\n" + m_detail;
    // failReceive() has already put the bound in seconds into the status detail, so appending that
    // detail tells the user which limit ended the transfer.
    if (messageTimedOut())
        text += "\n" + getStatusDetail(); // the bound that ended the transfer
    return text;
}

bool CStoreSCU::onAssociateAC(const std::uint8_t* body, std::size_t length) {
    if (!DIMSESCU::onAssociateAC(body, length))
        return false;
    setStatus(kDimseRequesting, std::string());
    return sendNext();
}

bool CStoreSCU::failLocally(unsigned messageId) {
    m_detail = util::getMessage(messageId);
    if (m_logger)
        m_logger->write(LOG_ERROR, m_detail);
    return false;
}

bool CStoreSCU::sendNext() {
    Instance instance;
    // This must come first: it selects the instance that encodeDataSet() later encodes, and it
    // yields the SOP class for the context lookup.
    if (!nextInstance(instance))
        return release();
    const Context* context = m_contexts.find(instance.sopClass);
    if (!context)
        return failLocally(msg::kContextInvalid);
    // The buffer is shared by successive instances, so the bytes of the previous one have to go
    // before encoding.
    m_buffer.reset();
    if (!encodeDataSet(m_buffer))
        return false;
    SFCommand command;
    command.setUShort(tags::kCommandField, kCStoreRequest);
    command.setUShort(tags::kMessageID, m_messageId);
    command.setUShort(tags::kPriority, 0);
    command.setUShort(tags::kCommandDataSetType, kDataSetPresent);
    command.setString(tags::kAffectedSOPClassUID, instance.sopClass);
    command.setString(tags::kAffectedSOPInstanceUID, instance.sopInstance);
    if (!sendMessage(context->id, &command, &m_buffer))
        return false;
    return onSent();
}

bool CStoreSCU::onMessage(std::uint8_t, SFCommand* command, const ExpandBuffer*) {
    if (!command || command->getUShort(tags::kCommandField) != kCStoreResponse)
        return false;
    const unsigned status = command->getUShort(tags::kStatus);
    if (status == 0)
        return sendNext();
    if (isStoredWithWarning(status)) {
        if (m_logger)
            m_logger->write(LOG_WARNING, "C-STORE warning " + statusText(status) + ": " +
                                             command->getTrimmedString(tags::kErrorComment));
        return sendNext();
    }
    // One refused instance ends the run, and those after it are not sent. For status 0xA700
    // getStatusText() gives the cannot-send message followed by "0xA700".
    m_detail = statusText(status);
    setStatus(kDimseFailureStatus, std::string());
    return false;
}
