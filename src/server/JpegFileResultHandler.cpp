/*
 * Builds the encapsulated pixel data of a DICOM object from JPEG frames that arrive one field at a
 * time. The first frame finds no pixel data, so it settles the codec kind, writes the pixel
 * description and creates the element. Later frames skip this and are appended as further
 * fragments, which makes the first frame the source of the description for the whole object.
 */
#include "server/JpegFileResultHandler.h"

#include <exception>
#include <vector>

#include "core/files/LogWriter.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/Tags.h"
#include "image/Raw2Jpg.h"
#include "server/ImageResultHandler.h"
#include "server/JpegDecode.h"
#include "server/ServerMessages.h"

void JpegFileResultHandler::onField(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    std::vector<std::uint8_t> bytes = readPayload(stream, length);
    // Holds until describePixels has created the element, so a second frame does not describe the
    // object again.
    if (!m_target->hasPixelData() && m_target->getElement(tags::kPixelData) == nullptr) {
        // Settled before describePixels, which passes the kind to the size query.
        if (m_codecKind == 5 || m_codecKind == 6)
            m_codecKind = codecKindOfStream(bytes.data(), bytes.size(), m_codecKind);
        describePixels(bytes);
    }
    // The cast gives null for a missing element and for one of another class; both fail here.
    auto* pixels = dynamic_cast<SFElementOBOW*>(m_target->getElement(tags::kPixelData));
    if (pixels == nullptr)
        throw ZubReadException(serverMessage(kMsgFrameAnalyzeFailed));
    pixels->addFragment(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void JpegFileResultHandler::describePixels(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t width = 0, height = 0, precision = 0, bitsAllocated = 0;
    int samples = 0;
    try {
        Raw2Jpg::getInstance().getSizeInfo(m_codecKind, bytes.data(), bytes.size(), width, height, precision,
                                           bitsAllocated, samples);
    } catch (const std::exception&) {
        if (m_logger)
            m_logger->write(3, "jpeg analize exception");
        throwServerMessage(kMsgFrameAnalyzeFailed);
    }
    // More than one sample is described as three interleaved RGB samples (planar configuration 0),
    // a single one as greyscale.
    if (samples > 1) {
        m_target->setUShort(tags::kSamplesPerPixel, 3);
        m_target->setString(tags::kPhotometricInterpretation, "RGB");
        m_target->setUShort(tags::kPlanarConfiguration, 0);
    } else {
        m_target->setUShort(tags::kSamplesPerPixel, 1);
        m_target->setString(tags::kPhotometricInterpretation, "MONOCHROME2");
    }
    m_target->setUShort(tags::kRows, height);
    m_target->setUShort(tags::kColumns, width);
    m_target->setUShort(tags::kBitsAllocated, bitsAllocated);
    m_target->setUShort(tags::kBitsStored, precision);
    // Bit positions count from zero: 12 stored bits give a high bit of 11.
    m_target->setUShort(tags::kHighBit, static_cast<std::uint16_t>(precision - 1));
    m_target->setUShort(tags::kPixelRepresentation, 0);
    // Encapsulated pixel data is OB whatever the sample size.
    m_target->createElement(tags::kPixelData, "OB");
}
