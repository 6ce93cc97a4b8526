// Where a study came from, and the display columns every source derives from the raw ones.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "records/columns/RecordText.h"
#include "records/study/ModalityInfo.h"
#include "records/study/StudyDeferredValues.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySiteMaps.h"
#include "records/study/StudySourceNames.h"

namespace {

/// The judgement texts by state 1 to 4.
const unsigned kJudgementMessages[] = {918, 920, 921, 919};

// A name function that was not installed gives an empty name instead of a call through null.
template <typename Source> std::string sourceName(std::string (*name)(const Source&), const Source& source) {
    return name ? name(source) : std::string();
}

/// Sets the column to the non-empty texts of the columns first to last joined with ", ": a
/// single one is the column's own text, viewed where it lies (most studies name one physician);
/// more are put together first.
void setJoinedNonEmpty(StudyInfo& study, StudyColumn target, StudyColumn first, StudyColumn last) {
    // Most columns of the range are empty: they are passed over by their places alone.
    int column = columnIndex(first);
    // One past the last column, so the range tested below is half open.
    const int end = columnIndex(last) + 1;
    while (column < end && study.columnsEmpty(column, 1))
        ++column;
    // Written even when there is nothing to join, so that an earlier text does not stay in the
    // target.
    if (column == end) {
        study.setValue(target, std::string_view());
        return;
    }
    // The first column with text. If it is the third of seven, the test below asks whether the 4
    // columns after it (7 - 2 - 1) are empty; if it is the last, there is nothing left to ask.
    const int only = column;
    if (only + 1 == end || study.columnsEmpty(only + 1, end - only - 1)) {
        study.setValueSameAs(columnIndex(target), only);
        return;
    }
    std::string joined(study.getValue(only));
    // Empty columns add no separator: "A", "" and "B" give "A, B".
    for (column = only + 1; column < end; ++column) {
        if (const ColumnText text = study.getValue(column); !text.empty()) {
            joined += ", ";
            joined += text;
        }
    }
    study.setValue(target, joined);
}

} // namespace

// A null requester clears the link but leaves the server name as it was; setSCPInfo and
// setDicomWeb do the same, while setLocalDB empties the name. The name matters beyond display:
// StudyInfoList sorts and folds studies by it.
void StudyInfo::setRequester(ZubRequester* requester) {
    m_requester = requester;
    if (requester)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().requesterName, *requester));
}

void StudyInfo::setLocalDB(LocalDB* db) {
    m_localDb = db;
    setValue(StudyColumn::ServerName,
             db ? sourceName(StudySourceNames::instance().localDbName, *db) : std::string());
}

void StudyInfo::setSCPInfo(SCPInfo* peer) {
    m_scpInfo = peer;
    if (peer)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().peerName, *peer));
}

void StudyInfo::setDicomWeb(DicomWeb* server) {
    m_dicomWeb = server;
    if (server)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().dicomWebLabel, *server));
}

namespace {

// Shared by all studies. While it is null, isDicomWebSeriesOnly answers false for each of them.
StudyInfo::DicomWebSeriesOnlyRule g_dicomWebSeriesOnly = nullptr;

} // namespace

void StudyInfo::installDicomWebSeriesOnlyRule(DicomWebSeriesOnlyRule rule) {
    g_dicomWebSeriesOnly = rule;
}

bool StudyInfo::isDicomWebSeriesOnly() const {
    // The link and the rule are both tested before the call, which dereferences the one and calls
    // the other.
    return getSourceKind() == kSourceDicomWeb && m_dicomWeb && g_dicomWebSeriesOnly &&
           g_dicomWebSeriesOnly(*m_dicomWeb);
}

// All three columns are written on each call, so a part the decoder leaves untouched replaces an
// older name with empty text.
void StudyInfo::setPatientName(const MultibyteCtrl& ctrl, const std::string& value) {
    std::string ideographic;
    std::string alphabetic;
    std::string phonetic;
    ctrl.decodePersonName(value, ideographic, alphabetic, phonetic);
    setValue(StudyColumn::Name, std::move(ideographic));
    setValue(StudyColumn::Alphabet, std::move(alphabetic));
    setValue(StudyColumn::Kana, std::move(phonetic));
}

// Returns whether the state was applied. A state outside 1 to 4 is stored as 0, yet compared as
// given: after a reset, 0 returns false at once, while -1 clears the three columns again, which
// buildDerivedValues relies on.
bool StudyInfo::setReadJudge(int state) {
    if (state == m_readJudgement)
        return false;
    if (state >= 1 && state <= 4) {
        // State 4 reads index 3, message 919: the message numbers do not rise with the state.
        setValue(StudyColumn::ReadJudge, util::getMessage(kJudgementMessages[state - 1]));
        m_readJudgement = state;
    } else {
        setValue(StudyColumn::ReadJudge, "");
        setValue(StudyColumn::ReadDescription, "");
        setValue(StudyColumn::ReadUser, "");
        m_readJudgement = 0;
    }
    return true;
}

void StudyInfo::setRequestStatusText() {
    // The code is compared as text, so "01" or an unknown code leaves the status text empty.
    const ColumnText code = getValue(StudyColumn::RequestStatusCode);
    if (code == "1")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kNormal));
    else if (code == "2")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kQuasiEmergency));
    else if (code == "3")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kEmergency));
    else
        setValue(StudyColumn::RequestStatus, "");
}

void StudyInfo::setEntryDate(std::string_view text) {
    // Made where the record keeps the column; an invalid date leaves it empty.
    const int column = columnIndex(StudyColumn::Entry);
    StudyDeferredValues::EntryTime time;
    char* const room = beginText(column, StudyDeferredValues::kEntryRoom);
    endText(column, room, StudyDeferredValues::showEntryInto(text, room, time));
    // Comes last because showEntryInto is what fills time, along with the text.
    setEntryDateTime(time.when, time.valid);
}

void StudyInfo::buildDerivedValues() {
    ownTexts();
    deriveDisplayNames();

    // Values shown as they were received are the received texts themselves, not copies.
    StudyColumn comment = StudyColumn::ExtendedComment;
    if (getValue(comment).empty())
        comment = StudyColumn::CommentText;
    // For an image server record the description is no substitute: when both comment columns are
    // empty, so is the shown comment.
    if (getValue(comment).empty() && m_sourceKind != kSourceImageServer)
        comment = StudyColumn::StudyDescription;
    setValueSameAs(StudyColumn::Comment1, comment);

    // The shown birth date, the ages and the entry are made at their first read
    // (StudyDeferredValues): the search and its merge read none of them.
    deferShownDates();
    deriveDateTime();
    deriveBodyMeasures();
    deriveRadiopharmaceuticalValues();
    setRequestStatusText();

    // Reset first, or setReadJudge could take the state for unchanged and return early: with 2
    // still stored and "2" received again, the column would keep the bare number instead of its
    // message.
    m_readJudgement = 0;
    // Read before setReadJudge runs, since that replaces the number in this same column with a
    // message text or clears it.
    const long long judgement = records::lenientInt(getValue(StudyColumn::ReadJudge));
    if (judgement >= 1 && judgement <= 4)
        setReadJudge(static_cast<int>(judgement));
    else
        setReadJudge(-1);

    // Lent to both showModality calls, so the first result is stored before the second call can
    // reuse the string.
    std::string modality;
    setValueFrom(StudyColumn::Modality,
                 showModality(getValue(StudyColumn::ModalityReceived), getValue(StudyColumn::Bui), modality),
                 StudyColumn::ModalityReceived);
    // A DICOMweb record keeps its own list of modalities, put through showModality. For other
    // kinds the column repeats Modality, which therefore has to be set first.
    if (m_sourceKind == kSourceDicomWeb)
        setValueFrom(
            StudyColumn::ModalitiesInStudy,
            showModality(getValue(StudyColumn::ModalitiesInStudy), getValue(StudyColumn::Bui), modality),
            StudyColumn::ModalitiesInStudy);
    else
        setValueSameAs(StudyColumn::ModalitiesInStudy, StudyColumn::Modality);

    const StudySiteMaps& maps = StudySiteMaps::current();
    // The received title stays in its own column. The folding in StudyInfoList tests that one, so
    // the site's mapping does not change which studies are folded.
    setValueFrom(StudyColumn::AeTitle, maps.mapAETitle(getValue(StudyColumn::AeTitleReceived)),
                 StudyColumn::AeTitleReceived);
    setValueFrom(StudyColumn::InstitutionName,
                 maps.mapInstitutionName(getValue(StudyColumn::InstitutionNameReceived)),
                 StudyColumn::InstitutionNameReceived);
    setJoinedNonEmpty(*this, StudyColumn::ReadingPhysician, StudyColumn::ReadingPhysician1,
                      StudyColumn::ReadingPhysician7);
    setJoinedNonEmpty(*this, StudyColumn::PerformingPhysician, StudyColumn::PerformingPhysician1,
                      StudyColumn::PerformingPhysician2);

    // A study without an exam ID shows its study UID in that place.
    if (getValue(StudyColumn::ExamId).empty())
        setValueSameAs(StudyColumn::ExamId, StudyColumn::StudyIuid);

    const ColumnText sopExists = getValue(StudyColumn::SopExistsCode);
    // Only an empty code and exactly "0" mean no; any other text, even "00", gives yes.
    setValue(StudyColumn::SopExistsStatus,
             util::getMessage(sopExists.empty() || sopExists == "0" ? msg::kNo : msg::kYes));
    // May be null like the other name functions; the group is then set to empty text.
    const auto bodyPartNames = StudySourceNames::instance().bodyPartGroupNames;
    setValue(StudyColumn::BodyPartGroup,
             bodyPartNames ? bodyPartNames(getValue(StudyColumn::BodyPartGroupMask).str()) : std::string());
    noteTextsWritten();
}
