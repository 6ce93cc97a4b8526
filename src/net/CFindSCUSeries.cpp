/*
 * Turns each series-level answer into a series under the given study; the base class sends the
 * query and parses the answers.
 */
#include "net/CFindSCUSeries.h"

#include <memory>

#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "server/AnswerBounds.h"

CFindSCUSeries::CFindSCUSeries(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                               const std::string& callingAE, const std::string& calledAE,
                               const std::string& host, int port, StudyInfo* study)
    : CFindSCU(logger, dictionary, identifier, 2, callingAE, calledAE, host, port), m_study(study) {}

bool CFindSCUSeries::onResult(SFDicomFile& answer) {
    // Without a study the query stops at its first answer. Counting comes before the record is
    // made, so an answer past the limit adds nothing.
    if (!m_study || !takeRecords(1, answer_bounds::SeriesImageBounds{}.series, "series"))
        return false;
    auto series = std::make_unique<SeriesInfo>(m_study, false);
    ImageDicomConvUtil::toSeriesInfo(answer, *series);
    m_study->addChild(series.release());
    return true;
}
