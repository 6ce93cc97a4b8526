/*
 * Walks a study's image list and prepares each whole image for sending. nextInstance moves
 * m_currentIndex forward, and encodeDataSet and onSent then work with that index, so they need a
 * successful nextInstance first. The images must be set before addImageContexts, which otherwise
 * adds nothing.
 */
#include "transfer/CStoreSCUC.h"

#include "core/files/LogWriter.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFileRetrieval.h"
#include "transfer/SendPixels.h"

void CStoreSCUC::addImageContexts() {
    if (!m_images)
        return;
    for (const ImageInfo* image : *m_images)
        m_contexts.add(image->getAttribute(ImageAttribute::SopClassUid), uids::kImplicitVRLittleEndian);
}

bool CStoreSCUC::nextInstance(Instance& instance) {
    if (!m_images)
        return false;
    for (;;) {
        // The index starts at -1 and advances before it is read. With frame numbers 0, 1, 2, 0 the
        // instances come from indexes 0 and 3.
        ++m_currentIndex;
        if (m_currentIndex >= static_cast<int>(m_images->size()))
            return false;
        const ImageInfo* image = (*m_images)[static_cast<std::size_t>(m_currentIndex)];
        // Frame records stand for frames of an image sent whole with its first record.
        if (image->getFrameNumber() != 0)
            continue;
        instance.sopClass = image->getAttribute(ImageAttribute::SopClassUid);
        instance.sopInstance = image->getAttribute(ImageAttribute::SopInstanceUid);
        return true;
    }
}

bool CStoreSCUC::encodeDataSet(ExpandBuffer& dataSet) {
    ImageInfo& image = *(*m_images)[static_cast<std::size_t>(m_currentIndex)];
    std::unique_ptr<SFDicomFile> file = getDicomFile(m_logger, m_dictionary, image, kDicomWholeFile);
    if (!file)
        return failLocally(msg::kNoDicom);
    const StudyInfo* study = image.getOwner();
    return encodeImage(*file, study ? study->getValue(StudyColumn::PatientId).str() : std::string(), dataSet);
}

bool CStoreSCUC::encodeImage(SFDicomFile& file, const std::string& patientId, ExpandBuffer& dataSet) {
    if (m_patientIdLength > 0) {
        std::string padded = patientId;
        // Lengths count bytes: with a length of 8, "1234" becomes "00001234", and a longer ID
        // stays whole.
        if (static_cast<int>(padded.size()) < m_patientIdLength)
            padded.insert(0, static_cast<std::size_t>(m_patientIdLength) - padded.size(), '0');
        // The ID is encoded in the file's own character set, read before the steps below update
        // it.
        const std::string characterSet = file.getString(tags::kSpecificCharacterSet);
        file.setString(tags::kPatientID, encodeDicomString(padded, characterSet.c_str()));
    }
    if (m_removeJapanese)
        file.normalizeText(false, false);
    // Comes after both text edits, so that the character set is settled on the final text.
    file.updateSpecificCharacterSet(false);
    if (!file.prepareForTransfer(std::string()))
        return failLocally(msg::kDicomIncorrect);
    // Implicit VR Little Endian cannot carry encapsulated pixel data: the frames go decoded.
    std::string why;
    if (!decodePixelDataForSend(file, why)) {
        if (m_logger)
            m_logger->write(LOG_ERROR, "Cannot decode the pixel data for sending: " + why);
        return failLocally(msg::kNoCommunicationData);
    }
    if (!file.writeDataSet(dataSet, 0))
        return failLocally(msg::kNoCommunicationData);
    return true;
}

bool CStoreSCUC::onSent() {
    // The index counts from 0 over all records, skipped frame records included: the first of three
    // reports 0 of 3.
    return m_progress.step(m_currentIndex, static_cast<int>(m_images->size()));
}
