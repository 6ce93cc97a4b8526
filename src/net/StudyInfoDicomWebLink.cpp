// The study record's questions about its DICOMweb server, answered where the server is known.

#include "net/DicomWeb.h"
#include "records/study/StudyInfo.h"

bool StudyInfo::lacksClientThumbnails() const {
    const DicomWeb* server = getDicomWeb();
    return getSourceKind() == kSourceDicomWeb && server != nullptr && server->lacksClientThumbnails();
}
