/*
 * Decides which rows of the study list answer another program's request, opens them and returns a
 * reply code. openRequestedStudies() collects hits by accession number or date, weighs them
 * against the excepted modalities and the open limit, and then warns, brings the main window
 * forward or passes the hits to openHits(). A request for the last view goes to openLatestStudy()
 * instead, which selects one row. Rows and window are reached only through RequestedStudyList,
 * whose rows can change while studies are being opened.
 */
#include "lists/RequestedStudies.h"

#include <algorithm>
#include <boost/format.hpp>
#include <map>
#include <utility>
#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "mainframe/RequestOption.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace requested {

namespace {

constexpr const char* kLineEnd = "\r\n";

enum Mode { kWarn = 1, kFrontOnly = 2, kFirst = 3, kLast = 4, kNewest = 5 };

std::string format(const std::string& pattern, std::initializer_list<std::string> values) {
    boost::format text(pattern);
    // By default boost::format throws when the number of values differs from the number of
    // placeholders. With this off, a message text that lacks its placeholder can still be shown.
    text.exceptions(boost::io::no_error_bits);
    for (const std::string& value : values)
        text % value;
    return text.str();
}

void warn(const std::string& text) {
    platform::messageBox(text, {}, platform::kMbOk | platform::kMbIconWarning);
}

/// The hit with the greatest study date, then time; the earliest of equals, the first when
/// none has a date or time.
int newestOf(const RequestedStudyList& list, const std::vector<int>& hits) {
    // The hits must not be empty, as front() is read unchecked; the caller has returned before
    // this when nothing was found.
    int newest = hits.front();
    unsigned date = 0;
    unsigned time = 0;
    for (const int row : hits) {
        const StudyInfo& study = list.rowStudy(row);
        if (study.getStudyDateNumber() > date ||
            (study.getStudyDateNumber() == date && study.getStudyTimeNumber() > time)) {
            newest = row;
            date = study.getStudyDateNumber();
            time = study.getStudyTimeNumber();
        }
    }
    return newest;
}

// Returns row numbers in ascending order, so the front and back are the first and last hits in the
// list. byAccession tells the caller whether the hits came from the accession number or from the
// date range.
std::vector<int> hitsOf(const RequestedStudyList& list, const RequestOption& request, bool& byAccession) {
    const std::string& accession =
        request.m_reapply || request.m_accessionOnly ? request.m_accession : request.m_otherAccession;
    std::vector<int> hits;
    // An empty number must not be compared, or it would match the studies that have no accession
    // number.
    if (!accession.empty()) {
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.rowStudy(row).getValue(StudyColumn::AccessionNo) == accession)
                hits.push_back(row);
        }
    }
    byAccession = !hits.empty();
    if (byAccession)
        return hits;
    // An accession number that matches nothing falls back to the date range.
    for (int row = 0; row < list.rowCount(); ++row) {
        const int date = static_cast<int>(list.rowStudy(row).getStudyDateNumber());
        // A limit of 0 is open and both limits are inclusive: 0 and 500 admit date numbers up to
        // and including 500.
        if ((request.m_toDate == 0 || date <= request.m_toDate) &&
            (request.m_fromDate == 0 || date >= request.m_fromDate))
            hits.push_back(row);
    }
    return hits;
}

bool isExcepted(const RequestedStudyList& list, const RequestOption& request) {
    std::vector<std::string> entries;
    util::split(entries, list.exceptionModalities(), ",");
    for (const std::string& entry : entries) {
        // "*" excepts a request that names some modality; it does not apply to one with an empty
        // modality.
        if (entry == request.m_modality || (entry == "*" && !request.m_modality.empty()))
            return true;
    }
    return false;
}

/// The row that shows the study now: a box or the viewer hand-off between two opens serves
/// messages, and a re-search heard there refills the list. -1 when the study left it.
int currentRow(const RequestedStudyList& list, const StudyInfo* study, int likely) {
    // Studies are compared by address, so the same object must be in the row. The likely row saves
    // the scan when nothing moved, and its bound check covers a list that has become shorter.
    if (likely < list.rowCount() && &list.rowStudy(likely) == study)
        return likely;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (&list.rowStudy(row) == study)
            return row;
    }
    return -1;
}

void openHits(RequestedStudyList& list, const RequestOption& request, const std::vector<int>& hits) {
    // The studies are taken before the first open (the caller's hold keeps them alive): the
    // rows may show other studies by the time a later one is opened.
    std::vector<std::pair<const StudyInfo*, bool>> rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows.emplace_back(&list.rowStudy(row), std::find(hits.begin(), hits.end(), row) != hits.end());
    bool first = true;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const auto [study, hit] = rows[at];
        // at was the study's row when the pairs were taken, so it is the best first guess.
        const int row = currentRow(list, study, static_cast<int>(at));
        if (!hit) {
            if (row >= 0)
                list.setRowState(row, false, false);
            continue;
        }
        if (row >= 0)
            list.setRowState(row, true, first);
        // The study is shown even when its row has gone; only the selection is skipped then. The
        // first hit takes the focus and later ones are passed as following.
        list.showImage(*study, !first, request);
        // Looked up again because showImage() may have let the list be refilled, and the earlier
        // index could now belong to another study.
        if (const int shown = currentRow(list, study, row < 0 ? 0 : row); shown >= 0)
            list.updateRow(shown);
        first = false;
    }
}

} // namespace

OpenLimits OpenLimits::read(const IniFile* local) {
    OpenLimits limits;
    if (local == nullptr)
        return limits;
    limits.maxOpen = local->getInt("RECV_REQUEST", "MULTISTUDYMAX", 0);
    static const std::map<std::string, int> kModes = {
        {"true", kFrontOnly}, {"first", kFirst}, {"last", kLast}, {"new", kNewest}};
    const auto mode = kModes.find(local->getValue("RECV_REQUEST", "MULTISTUDYDONTERROR", ""));
    // A negative maximum gives mode 0 whatever the word says. Otherwise an unknown or missing word
    // means kWarn: -1 with "first" gives 0, 3 with "first" gives 3, and 3 with no word gives 1.
    limits.mode = limits.maxOpen < 0 ? 0 : mode != kModes.end() ? mode->second : kWarn;
    return limits;
}

int openRequestedStudies(RequestedStudyList& list, const RequestOption& request, int maxOpen, int mode) {
    // This path ignores maxOpen, mode and the excepted modalities.
    if (request.m_lastView)
        return openLatestStudy(list);
    if (list.rowCount() == 0)
        return kReplyNoStudy;
    bool byAccession = false;
    std::vector<int> hits = hitsOf(list, request, byAccession);
    if (hits.empty())
        return kReplyNoStudy;
    const bool notExcepted = !isExcepted(list, request);
    const bool accessionRequest = request.m_openFound;
    // An excepted accession request with opening switched off is answered without a warning and
    // without bringing the window forward.
    if (accessionRequest && !notExcepted && maxOpen == 0)
        return kReplyHandled;
    // A limit of 2 lets 2 hits pass and stops at 3. An accession request that is not excepted
    // skips this test, because the stricter checks further down demand exactly one hit.
    if (maxOpen >= 0 && static_cast<int>(hits.size()) > maxOpen && !(accessionRequest && notExcepted)) {
        switch (mode) {
        case kWarn:
            list.bringMainWindowToFront();
            warn(util::getMessage(msg::kSeveralHits));
            return kReplyHandled;
        case kFrontOnly:
            list.bringMainWindowToFront();
            return kReplyHandled;
        // This mode and the next two cut the hits to a single one, not to the limit: 5 hits under
        // a limit of 3 leave 1. They do not return, so with maxOpen 0 the later check still
        // prevents opening.
        case kFirst:
            hits = {hits.front()};
            break;
        case kLast:
            hits = {hits.back()};
            break;
        case kNewest:
            hits = {newestOf(list, hits)};
            break;
        default:
            break;
        }
    }
    if (accessionRequest && notExcepted) {
        // Hits from the date range do not count as an answer to an accession request. Either
        // warning flag suppresses the box, but the window still comes forward.
        if (!byAccession) {
            list.bringMainWindowToFront();
            if (!request.m_accessionWarning1 && !request.m_accessionWarning2)
                warn(format(util::getMessage(msg::kNoAccession), {describeRequest(request)}));
            return kReplyHandled;
        }
        if (hits.size() >= 2) {
            list.bringMainWindowToFront();
            warn(format(util::getMessage(msg::kSeveralAccessionHits), {describeRequest(request)}));
            return kReplyHandled;
        }
    }
    // At 0 even a single hit stays unopened, and the user is shown the list instead.
    if (maxOpen == 0) {
        list.bringMainWindowToFront();
        return kReplyHandled;
    }
    openHits(list, request, hits);
    return kReplyHandled;
}

int openLatestStudy(RequestedStudyList& list) {
    if (list.rowCount() == 0)
        return kReplyNoStudy;
    std::string patient;
    int kept = -1;
    unsigned date = 0;
    unsigned time = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const StudyInfo& study = list.rowStudy(row);
        const std::string id = study.getValue(StudyColumn::PatientId).str();
        if (patient.empty()) {
            patient = id;
        } else if (id != patient) {
            // No row is selected until the whole list has been checked, so a second patient found
            // late leaves the selection as it was.
            list.requestActivation();
            return kReplyNoStudy;
        }
        if (study.getStudyDateNumber() > date ||
            (study.getStudyDateNumber() == date && study.getStudyTimeNumber() > time)) {
            kept = row;
            date = study.getStudyDateNumber();
            time = study.getStudyTimeNumber();
        }
    }
    // Nothing is kept when no row has a date or time above 0. newestOf() would fall back to the
    // first hit in that case.
    if (kept < 0)
        return kReplyNoStudy;
    list.selectStudyAt(kept);
    return kReplyHandled;
}

std::string describeRequest(const RequestOption& request) {
    // Several spellings of a key share one message number. The lookup is exact, so case matters.
    static const std::map<std::string, unsigned> kLines = {
        {"ASS_NO", 2925},     {"ACC_NO", 2925},    {"ACCESSION_NO", 2925}, {"ID", 2926},
        {"PATIENT_ID", 2926}, {"MODALITY", 2929},  {"NAME", 2930},         {"PATIENT_NAME", 2930},
        {"FROM_DATE", 2931},  {"DATE_FROM", 2931}, {"TO_DATE", 2932},      {"DATE_TO", 2932},
        {"SR", 2933},         {"IM", 2934},        {"NOCL", 2935},         {"LASTVIEW", 2936},
        {"DATA", 2937},       {"SID", 2938},       {"STUDY_ID", 2938},     {"BPART", 2939},
        {"BODYPART", 2939},   {"RQSERV", 2940},    {"SERVICE", 2940},      {"RQPHYS", 2941},
        {"REQUEST", 2941},    {"RFPHYS", 2942},    {"REFFERENCE", 2942},   {"RDPHYS", 2943},
        {"READ", 2943},       {"DEV", 2944},       {"DEVICE", 2944},       {"STA", 2945},
        {"STATION", 2945},    {"INS", 2946},       {"INSTITUTION", 2946},  {"OTHER", 2947},
        {"FILMNO", 2947},     {"COM", 2948},       {"COMMENT", 2948},
    };
    std::vector<std::string> items;
    util::split(items, request.m_text, ",");
    std::string text;
    for (const std::string& item : items) {
        // The item is split at its first bar, so "ID|A|B" gives the key "ID" and the value "A|B".
        // An item without a bar adds no line.
        const std::size_t bar = item.find('|');
        if (bar == std::string::npos)
            continue;
        const std::string key = item.substr(0, bar);
        const std::string value = item.substr(bar + 1);
        std::string line;
        if (key == "DATE" || key == "STUDYDATE") {
            // When both wide texts are set they replace the item's own value; with only one of
            // them, the single-date message is used.
            const bool range = !request.m_wideFromText.empty() && !request.m_wideToText.empty();
            line = range ? format(util::getMessage(msg::kStudyDateRange),
                                  {request.m_wideFromText, request.m_wideToText})
                         : format(util::getMessage(msg::kStudyDate2928), {value});
        } else if (key == "UID") {
            line = "UID:" + value;
        } else if (const auto found = kLines.find(key); found != kLines.end()) {
            line = format(util::getMessage(found->second), {value});
        } else {
            continue;
        }
        // Adds the line end only where the message text does not already bring one. The size is
        // tested first because size() - 2 would wrap around for a shorter line.
        if (line.size() < 2 || line.compare(line.size() - 2, 2, kLineEnd) != 0)
            line += kLineEnd;
        text += line;
    }
    return text;
}

} // namespace requested
