/*
 * Sends a list of images over one association, one C-STORE request at a time. Once the association
 * is accepted, onAssociateAC sends the first image; each response that counts as stored makes
 * onMessage call sendNext again, until the list is used up and the association is released.
 * Between responses currentIndex keeps the position, while m_buffer holds the encoded data set and
 * m_detail the reason of a failure for getStatusText.
 */
#include "lists/CStoreSCUC.h"

#include <cstdio>
#include <memory>

#include "core/files/LogWriter.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "lists/CMovingDlg.h"
#include "lists/SendPixels.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFileRetrieval.h"

namespace {

/// C-STORE statuses that PS3.4 counts as stored: coercion of data elements, elements
/// discarded, data set does not match the SOP class.
bool isStoredWithWarning(unsigned status) {
    return status == 0xB000 || status == 0xB006 || status == 0xB007;
}

// Pads to four hex digits, so that 0x110 reads 0x0110.
std::string statusText(unsigned status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", status);
    return text;
}

} // namespace

CStoreSCUC::CStoreSCUC(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
                       const std::string& calledAE, const std::string& host, int port)
    : DIMSESCU(logger, dictionary, callingAE, calledAE, host, port) {}

void CStoreSCUC::addImageContexts() {
    if (!images)
        return;
    // Each class is added with this one transfer syntax, which fixes the encoding that encodeImage
    // has to produce.
    for (const ImageInfo* image : *images)
        m_contexts.add(image->getAttribute(ImageAttribute::SopClassUid), uids::kImplicitVRLittleEndian);
}

std::string CStoreSCUC::getStatusText() {
    // The failure status gets the general cannot-send message, with the specific reason below it;
    // other states keep the base class's text.
    std::string text =
        getStatus() == kDimseFailureStatus ? util::getMessage(msg::kCannotSend) : DIMSE::getStatusText();
    if (!m_detail.empty())
        text += "\n" + m_detail;
    if (messageTimedOut())
        text += "\n" + getStatusDetail(); // the bound that ended the transfer
    return text;
}

bool CStoreSCUC::onAssociateAC(const std::uint8_t* body, std::size_t length) {
    if (!DIMSESCU::onAssociateAC(body, length))
        return false;
    setStatus(kDimseRequesting, std::string());
    return sendNext();
}

// Returns false in every case, so that a caller can record the reason and stop sending in one
// statement.
bool CStoreSCUC::failLocally(unsigned messageId) {
    m_detail = util::getMessage(messageId);
    if (m_logger)
        m_logger->write(LOG_ERROR, m_detail);
    return false;
}

bool CStoreSCUC::sendNext() {
    if (!images)
        return release();
    ImageInfo* image = nullptr;
    for (;;) {
        // Advanced before use: from -1 the first pass looks at index 0. Skipped frame records are
        // counted too, which keeps the index in step with the list size used for the progress.
        ++currentIndex;
        if (currentIndex >= static_cast<int>(images->size()))
            return release();
        image = (*images)[static_cast<std::size_t>(currentIndex)];
        // Frame records stand for frames of an image sent whole with its first record.
        if (image->getFrameNumber() == 0)
            break;
    }
    const std::string& sopClass = image->getAttribute(ImageAttribute::SopClassUid);
    const Context* context = m_contexts.find(sopClass);
    // A missing context or file ends the whole transfer, not just this image.
    if (!context)
        return failLocally(msg::kContextInvalid);
    std::unique_ptr<SFDicomFile> file = getDicomFile(m_logger, m_dictionary, *image, kDicomWholeFile);
    if (!file)
        return failLocally(msg::kNoDicom);
    const StudyInfo* study = image->getOwner();
    if (!encodeImage(*file, study ? study->getValue(StudyColumn::PatientId).str() : std::string()))
        return false;
    SFCommand command;
    command.setUShort(tags::kCommandField, kCStoreRequest);
    command.setUShort(tags::kMessageID, m_messageId);
    command.setUShort(tags::kPriority, 0);
    command.setUShort(tags::kCommandDataSetType, kDataSetPresent);
    command.setString(tags::kAffectedSOPClassUID, sopClass);
    command.setString(tags::kAffectedSOPInstanceUID, image->getAttribute(ImageAttribute::SopInstanceUid));
    if (!sendMessage(context->id, &command, &m_buffer))
        return false;
    // A false from the progress target travels back through onAssociateAC or onMessage like a
    // failed send.
    return !progressTarget || progressTarget->setProgress(currentIndex, static_cast<int>(images->size()),
                                                          util::getMessage(msg::kSending));
}

bool CStoreSCUC::encodeImage(SFDicomFile& file, const std::string& patientId) {
    if (patientIdLength > 0) {
        std::string padded = patientId;
        // Zeros go in front: ID 1234 with a length of 8 becomes 00001234. An ID already that long
        // is kept whole, never cut; the length is counted in bytes.
        if (static_cast<int>(padded.size()) < patientIdLength)
            padded.insert(0, static_cast<std::size_t>(patientIdLength) - padded.size(), '0');
        // Read before updateSpecificCharacterSet runs below, so the ID is encoded in the character
        // set the file declares at this point.
        const std::string characterSet = file.getString(tags::kSpecificCharacterSet);
        file.setString(tags::kPatientID, encodeDicomString(padded, characterSet.c_str()));
    }
    if (removeJapanese)
        file.normalizeText(false, false);
    // The buffer is shared by all images of the transfer, so what the previous one left is cleared
    // first.
    m_buffer.reset();
    file.updateSpecificCharacterSet(false);
    if (!file.prepareForTransfer(std::string()))
        return failLocally(msg::kDicomIncorrect);
    // Implicit VR Little Endian cannot carry encapsulated pixel data: the frames go decoded.
    std::string why;
    if (!decodePixelDataForSend(file, why)) {
        // The decoder's reason goes to the log only; the status text shows the general message.
        if (m_logger)
            m_logger->write(LOG_ERROR, "Cannot decode the pixel data for sending: " + why);
        return failLocally(msg::kNoCommunicationData);
    }
    if (!file.writeDataSet(m_buffer, 0))
        return failLocally(msg::kNoCommunicationData);
    return true;
}

bool CStoreSCUC::onMessage(std::uint8_t, SFCommand* command, const ExpandBuffer*) {
    if (!command || command->getUShort(tags::kCommandField) != kCStoreResponse)
        return false;
    const unsigned status = command->getUShort(tags::kStatus);
    if (status == 0)
        return sendNext();
    // With these codes the peer has kept the image, so the warning is logged and the transfer goes
    // on.
    if (isStoredWithWarning(status)) {
        if (m_logger)
            m_logger->write(LOG_WARNING, "C-STORE warning " + statusText(status) + ": " +
                                             command->getTrimmedString(tags::kErrorComment));
        return sendNext();
    }
    // The bare code, such as 0xA700, becomes the second line of the status text, under the message
    // that the failure status selects. No further image is sent.
    m_detail = statusText(status);
    setStatus(kDimseFailureStatus, std::string());
    return false;
}
