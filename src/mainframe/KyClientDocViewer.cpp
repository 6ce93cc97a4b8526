// The viewer command line that opens one study (or one of its series or images), and what the
// document does after the viewer took it: the server's action log, the audit message and, with
// the reading judgement, the re-read of the study.
//
// The line is a run of options: "/Name" alone, or "/Name" with its value in double quotes. No
// value is escaped, so a value holding a double quote would end early and add options of its
// own: such a value is left out, and a patient ID holding one shows nothing.

#include <cstdio>

#include "core/settings/IniFile.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/RequestOption.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "server/PatientLinks.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace {

constexpr const char* kHospitalSection = "HOSPITAL_RULE";

/// The options of one viewer command line, in the order they are written.
class ViewerLine {
public:
    void flag(const char* name) {
        if (!m_text.empty())
            m_text += ' ';
        m_text += name;
    }
    /// Writes the option when the value is not empty; false (nothing written) when the value
    /// holds a double quote.
    bool value(const char* name, const std::string& value) {
        if (value.find('"') != std::string::npos)
            return false;
        if (!value.empty()) {
            flag(name);
            m_text += " \"" + value + '"';
        }
        return true;
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace

std::string KyClientDoc::makeViewerLine(StudyInfo* study, SeriesInfo* series, ImageInfo* image,
                                        bool following, const RequestOption* request, bool lastData) {
    if (study == nullptr)
        return {};
    const std::string patientId = study->getValue(StudyColumn::PatientId).str();
    ViewerLine line;
    if (patientId.empty() || !line.value("/PID", patientId))
        return {};
    line.value("/Study", study->getValue(StudyColumn::StudyIuid).str());
    if (series != nullptr) {
        line.value("/Series", series->getValue(SeriesColumn::SeriesIuid).str());
        line.value("/SeriesNo", series->getValue(SeriesColumn::SeriesNumber).str());
    }
    if (image != nullptr) {
        line.value("/SOP", image->getAttribute(ImageAttribute::SopInstanceUid));
        line.value("/Frame", image->getAttribute(ImageAttribute::FrameNumber));
    }
    if (!following)
        line.flag("/Add");
    if (request != nullptr) {
        line.value("/Stage", request->m_stage);
        line.value("/StudyDate", request->m_studyDate8);
        line.value("/Modality", request->m_modality);
        line.value("/Judge", request->m_judge);
        line.value("/Report", request->m_report);
        if (request->m_restore)
            line.flag("/Restore");
        line.value("/OpenAs", request->m_openMode);
    }
    if (m_subSeriesMode)
        line.flag("/SubSeries");
    if (m_anyPatients)
        line.flag("/AnyPatient");
    if (m_searched.local)
        line.flag("/Local");
    if (m_searched.server)
        line.flag("/Server");
    line.value("/History", m_searched.history);
    line.value("/Dicom", m_searched.dicom);
    line.value("/Qido", m_searched.qido);
    std::string text = line.text();
    appendHospitalOptions(text, *study);
    if (lastData)
        text += " /LastData";
    return text;
}

void KyClientDoc::appendHospitalOptions(std::string& text, StudyInfo& study) {
    const IniFile* common = commonIni();
    if (common == nullptr)
        return;
    ViewerLine line;
    const bool refPatient = common->getBool(kHospitalSection, "SEARCH_REFPATIENT", false);
    const bool withHospital =
        common->getBool(kHospitalSection, "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", false);
    std::string hospitalId = common->getValue(kHospitalSection, "SEARCH_HOSPITAL_ID", "");
    if (refPatient && withHospital)
        line.value("/HospitalID", hospitalId);
    if (const ZubRequester* requester = study.getRequester();
        requester != nullptr && !requester->getHospitalId().empty())
        hospitalId = requester->getHospitalId();
    if (refPatient) {
        const std::string clause =
            withHospital ? " AND (PatientRefInfo.Hospital_Code = '" + escapeSQLQuotes(hospitalId) + "')" : "";
        std::vector<std::string> groups;
        if (selectRefPatientIDWithPatientIDList(
                mainRequester(), {study.getValue(StudyColumn::PatientId).str()}, clause, groups) &&
            !groups.empty())
            line.value("/GroupID", groups.front());
    }
    if (!line.text().empty())
        text += ' ' + line.text();
}

bool KyClientDoc::showImage(StudyInfo* study, SeriesInfo* series, ImageInfo* image, bool following,
                            const RequestOption* request, bool lastData) {
    const std::string line = makeViewerLine(study, series, image, following, request, lastData);
    if (line.empty() || m_app == nullptr || !m_app->callShowImage(line))
        return false;
    afterShow(*study);
    return true;
}

void KyClientDoc::afterShow(StudyInfo& study) {
    if (study.getSourceKind() == kSourceImageServer) {
        const std::string exam = study.getValue(StudyColumn::ExamId).str();
        m_app->putActionLog(&study, exam, "view", exam, study.getRequester());
        const std::string audit = "show image: " + study.getValue(StudyColumn::PatientId) + " " +
                                  study.getValue(StudyColumn::ViewName) + " " +
                                  study.getValue(StudyColumn::StudyDateTime) + " " +
                                  study.getValue(StudyColumn::ModalityReceived);
        m_app->sendAudit("user", "info", "", "showimage", audit);
    }
    if (m_readJudge) {
        refreshStudy(&study);
        markAnnotatedSeries(&study);
        notifyHint(kHintCurrentStudy);
    }
}

bool KyClientDoc::showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) {
    if (m_currentStudy == nullptr)
        return false;
    SeriesInfo* series = nullptr;
    ImageInfo* image = nullptr;
    if (!seriesUid.empty()) {
        series =
            m_currentStudy->getSeries(static_cast<unsigned>(m_currentStudy->findSeriesIndex(seriesUid, "")));
        if (series == nullptr)
            return false;
        if (!sopUid.empty()) {
            image = series->getImage(static_cast<unsigned>(series->findImageIndex(sopUid, 0)));
            if (image == nullptr)
                return false;
        }
    }
    return showImage(m_currentStudy, series, image, false, nullptr, true);
}
