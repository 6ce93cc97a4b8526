#include "net/CFindSCUImage.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "server/AnswerBounds.h"

CFindSCUImage::CFindSCUImage(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                             const std::string& callingAE, const std::string& calledAE,
                             const std::string& host, int port, StudyInfo* study)
    : CFindSCU(logger, dictionary, identifier, 3, callingAE, calledAE, host, port), m_study(study) {}

// Answers of one series may arrive interleaved with another's; comparing with the previous
// answer only would split a series into several nodes.
bool CFindSCUImage::onResult(SFDicomFile& answer) {
    if (!m_study)
        return false;
    auto image = std::make_unique<ImageInfo>(m_study, false, 0);
    ImageDicomConvUtil::toImageInfo(answer, nullptr, *image, true);
    // Each frame becomes a record of its own: a peer's frame count is bounded with the images.
    const std::size_t records = static_cast<std::size_t>(std::max(1, image->getFrameCount()));
    if (!takeRecords(records, answer_bounds::SeriesImageBounds{}.images, "image records"))
        return false;
    const std::string& uid = image->getAttribute(ImageAttribute::SeriesInstanceUid);
    SeriesInfo*& series = m_seriesByUid[uid];
    if (!series) {
        auto created = std::make_unique<SeriesInfo>(m_study, false);
        created->setValuesFromImage(*image);
        series = created.get();
        m_study->addChild(created.release());
    }
    ImageInfo* added = image.release();
    series->addImage(added);
    for (int frame = 1; frame < added->getFrameCount(); ++frame)
        series->addImage(added->createFrame(frame));
    return true;
}
