// The current study and its series: loading a study's series from the source it came from, the
// sub-series switch, the re-reading of one study and the marks of annotated series.
//
// A study counts as loaded once it has series; loading a loaded study does nothing, so the
// exclusion, the sub-series split and the representative images apply once per load.

#include <algorithm>
#include <set>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "localdb/LocalDB.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/KyClientDoc.h"
#include "net/DicomNetSettings.h"
#include "net/DicomWeb.h"
#include "net/SCPInfo.h"
#include "profiles/SubseriesSettings.h"
#include "records/study/ImageInfo.h"
#include "records/study/ModalityInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/AnalysisQueries.h"
#include "server/SeriesImageQuery.h"
#include "server/StudySearch.h"
#include "shell/KyClientApp.h"

namespace {

/// The DICOM peer's query levels below the study: series, and images (whose SOP classes are
/// then known).
constexpr int kSeriesQueryLevel = 1;
constexpr int kImageQueryLevel = 2;

} // namespace

// Reports whether the study has series to show afterwards. The order matters: loadFromSource fills
// in the children and drops excluded SOP classes, the sub-series profile then works on what is
// left, and chooseTopImages comes last because it depends on the final image count of each series.
bool KyClientDoc::loadSeries(StudyInfo* study) {
    if (study == nullptr)
        return false;
    if (study->getChildCount() != 0)
        return true;
    // Clearing also keeps a later call possible: leftover children would make the check above take
    // the study for loaded.
    if (!loadFromSource(*study)) {
        // What a failing source delivered before it failed is not shown.
        study->clearChildren(false);
        return false;
    }
    study->applySubseriesProfile(m_subSeriesMode, m_app != nullptr ? m_app->getSystemProfile() : nullptr);
    chooseTopImages(*study);
    return true;
}

// Any source kind without a case of its own leaves the switch and is loaded as an image server
// study. On false the study may hold part of an answer, which loadSeries clears.
bool KyClientDoc::loadFromSource(StudyInfo& study) {
    switch (study.getSourceKind()) {
    case kSourceLocalDatabase: {
        LocalDB* local = study.getLocalDB();
        if (local == nullptr || !local->searchSeriesImage(&study, false, "", ""))
            return false;
        excludeSopClass(&study);
        return true;
    }
    case kSourceDicomPeer: {
        SCPInfo* peer = study.getSCPInfo();
        if (peer == nullptr || m_app == nullptr)
            return false;
        const IniFile* local = localIni();
        // Without a local ini file the peer is asked with default-constructed settings.
        const DicomNetSettings own =
            local != nullptr ? DicomNetSettings::load(*local, logger()) : DicomNetSettings{};
        // This only warns; findSeries is still called, and its result decides whether the load
        // succeeds.
        if (peer->queryLevel != kSeriesQueryLevel && peer->queryLevel != kImageQueryLevel) {
            // The peer is asked for nothing below its studies: say why the study stays empty.
            if (LogWriter* log = logger())
                log->writeFormat(LOG_WARNING,
                                 "DICOM peer %s is queried for studies only (its query level is study): "
                                 "study %s lists no series",
                                 peer->name.c_str(), study.getValue(StudyColumn::StudyIuid).str().c_str());
        }
        if (!peer->findSeries(&study, logger(), m_app->getTagDic(), own.aeTitle, own.maxPduLength,
                              own.dumpPdu))
            return false;
        // Only an image-level query tells the SOP classes.
        if (peer->queryLevel == kImageQueryLevel)
            excludeSopClass(&study);
        return true;
    }
    case kSourceDicomWeb: {
        DicomWeb* server = study.getDicomWeb();
        if (server == nullptr || !server->loadSeries(&study, logger(), false))
            return false;
        excludeSopClass(&study);
        return true;
    }
    default:
        break;
    }
    const IniFile* common = commonIni();
    if (common == nullptr || m_app == nullptr)
        return false;
    const bool reseries = common->getBool("OPTION", "RESERIES", false);
    if (!selectSeriesImage(m_app->getTagDic(), &study, false, reseries, "", nullptr)) {
        // A failed load posts the connection notice only when saveServerStatus returns true.
        if (m_app->saveServerStatus())
            postConnectionNotice(*m_app, m_mainWindow);
        return false;
    }
    // The marks give no result, so a failed annotation query does not fail the load.
    markAnnotatedSeries(&study);
    excludeSopClass(&study);
    return true;
}

// An entry with the series' modality and exact body part wins at once; otherwise the last entry of
// that modality without a body part is used. With the entries CT/"", CT/HEAD, CT/"" in that order,
// a CT series of HEAD takes the second and one of CHEST the third. A series that matches no entry
// keeps its thumbnail index.
void KyClientDoc::chooseTopImages(StudyInfo& study) {
    for (unsigned index = 0; SeriesInfo* series = study.getSeries(index); ++index) {
        if (series->getImageCount() == 0)
            continue;
        const std::string modality = series->getValue(SeriesColumn::ModalityReceived).str();
        const std::string bodyPart = series->getValue(SeriesColumn::Bui).str();
        const ModalityInfo* chosen = nullptr;
        for (const ModalityInfo* entry : *m_searchModalities) {
            if (entry->code != modality)
                continue;
            if (entry->bodyPart.empty()) {
                // A later entry without a body part replaces an earlier one.
                chosen = entry;
            } else if (entry->bodyPart == bodyPart) {
                chosen = entry;
                break;
            }
        }
        if (chosen != nullptr)
            series->setThumbnailIndex(chosen->getRepresentativeIndex(series->getImageCount()));
    }
}

// The load comes before the hint, so views that hear it find the series in place. Its result is
// ignored: a study that fails to load still becomes current, without series, and null leaves no
// current study.
void KyClientDoc::selectStudy(StudyInfo* study) {
    loadSeries(study);
    m_currentStudy = study;
    m_currentSeries = nullptr;
    notifyHint(kHintCurrentStudy);
}

void KyClientDoc::selectSeries(SeriesInfo* series) {
    m_currentSeries = series;
    notifyHint(kHintCurrentSeries);
}

void KyClientDoc::setSubSeriesMode(bool on) {
    if (on == m_subSeriesMode)
        return;
    StudyInfo* current = m_currentStudy;
    m_subSeriesMode = on;
    // The selection is dropped and announced before the children are cleared, so that no view
    // still works on a series that is about to go.
    m_currentStudy = nullptr;
    m_currentSeries = nullptr;
    notifyHint(kHintCurrentStudy);
    for (StudyInfo* study : *m_studies)
        study->clearChildren(false);
    // Only the current study is reloaded here, under the mode set above; the others, now without
    // children, load again when loadSeries next gets them.
    loadSeries(current);
    m_currentStudy = current;
    m_currentSeries = nullptr;
    notifyHint(kHintCurrentStudy);
}

// Only image server and local database studies can be read again; a study from a DICOM peer or a
// DICOMweb server gives false.
bool KyClientDoc::refreshStudy(StudyInfo* study) {
    if (study == nullptr)
        return false;
    if (study->getSourceKind() == kSourceImageServer && study->getRequester() != nullptr)
        return ::refreshStudy(study->getRequester(), study);
    if (study->getSourceKind() == kSourceLocalDatabase && m_app != nullptr && m_app->getLocalDb() != nullptr)
        return m_app->getLocalDb()->refreshStudy(study);
    return false;
}

// Runs on load and again from afterShow, once the viewer has taken a study. When the annotation
// query fails, the marks stay as they were.
void KyClientDoc::markAnnotatedSeries(StudyInfo* study) {
    if (study == nullptr || m_app == nullptr || !m_app->isAnnotationMarkOn())
        return;
    std::vector<std::string> fetched;
    if (!selectValidAnnotations(study, fetched))
        return;
    const std::set<std::string> keys(fetched.begin(), fetched.end());
    for (unsigned index = 0; SeriesInfo* series = study->getSeries(index); ++index) {
        // Reset first, so that a repeated run also removes the mark of a series whose annotations
        // are gone.
        series->setAnnotationMark(false);
        for (const ImageInfo* image : series->getImageList()) {
            // The key must have the form of the fetched strings, UID, comma, frame number: image
            // 1.2.3 with frame 4 gives "1.2.3,4". One match marks the whole series.
            const std::string key = image->getAttribute(ImageAttribute::SopInstanceUid) + "," +
                                    image->getAttribute(ImageAttribute::FrameNumber);
            if (keys.count(key) != 0) {
                series->setAnnotationMark(true);
                break;
            }
        }
    }
}
