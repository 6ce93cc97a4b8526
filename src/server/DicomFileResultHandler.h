#pragma once

#include "server/ZubHandler.h"

class LogWriter;
class SFDicomFile;

/// Reads an answer's field into a DICOM file object (the whole file, or its header).
class DicomFileResultHandler : public ZubHandler {
public:
    DicomFileResultHandler(LogWriter* logger, SFDicomFile* target, bool headerOnly)
        : m_target(target), m_logger(logger), m_headerOnly(headerOnly) {}
    void onField(ZubStream& stream, std::int32_t length) override;

private:
    SFDicomFile* m_target;
    LogWriter* m_logger;
    bool m_headerOnly;
};
