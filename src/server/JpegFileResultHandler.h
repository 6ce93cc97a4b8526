#pragma once

#include <vector>

#include "server/ZubHandler.h"

class LogWriter;
class SFDicomFile;

/// Adds one answered JPEG frame to a DICOM object as an encapsulated fragment; the first frame
/// also sets the pixel description. Codec kind: 1 8-bit JPEG, 2 12-bit JPEG, 5 JPEG 2000, 6
/// JPEG-LS; for 5 and 6 the stream itself decides between the two.
class JpegFileResultHandler : public ZubHandler {
public:
    JpegFileResultHandler(LogWriter* logger, SFDicomFile* target, int codecKind)
        : m_target(target), m_logger(logger), m_codecKind(codecKind) {}
    void onField(ZubStream& stream, std::int32_t length) override;
    /// The kind the frames turned out to be (after the first frame).
    int getCodecKind() const { return m_codecKind; }

private:
    void describePixels(const std::vector<std::uint8_t>& bytes);

    SFDicomFile* m_target;
    LogWriter* m_logger;
    int m_codecKind;
};
