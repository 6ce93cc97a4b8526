// Another program's search request applied to the search bar: the request text's KEY|VALUE
// items fill the bar's fields and the request record, which the main window and the study
// list read when the request is run.
#include <algorithm>
#include <string>
#include <vector>

#include "mainframe/CivilDay.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/RequestOption.h"
#include "mainframe/RequestText.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchDocument.h"
#include "server/ZubRequester.h"

namespace {

// Walks the items of a request in their order and puts those it knows into the bar's fields, the
// request record or both. applyRequest passes them one by one to applyRequestItem, which hands
// patient ids and accession numbers to methods of their own; a false result ends the walk, since
// that item then stands for the whole search. Two values travel along by reference: the number of
// extra-key rows used, and whether a date, name, patient id or accession number was filled in. The
// dates are widened after the walk, because that needs the dates and flags the items left behind.
constexpr std::size_t kDateLength = 8;

bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&key](const char* name) { return key == name; });
}

/// The extra-key row a request key names: by short code first, then by long name.
const ExtraKeyInfo* extraKeyOfRequest(const std::string& key) {
    // All short codes are tried before the first long name, so a short code in a late row wins
    // over an equal long name in an earlier one. A row with a null name ends the table, and a null
    // code is passed over.
    for (const bool longName : {false, true}) {
        for (const ExtraKeyInfo* row = getExtraKeyTable(); row->name != nullptr; ++row) {
            const char* name = longName ? row->requestLongKey : row->requestKey;
            if (name != nullptr && key == name)
                return row;
        }
    }
    return nullptr;
}

} // namespace

void SearchBar::setFromDateText(const std::string& text) {
    setItemText(kDateFrom, text);
}

void SearchBar::setToDateText(const std::string& text) {
    setItemText(kDateTo, text);
}

bool SearchBar::applyRequest(RequestOption& request, bool firstPass) {
    setDateKind("STUDY_DATE");
    int extraKeys = 0;
    bool filled = false;
    for (const request_text::Item& item : request_text::items(request.m_text)) {
        request.m_accessionWarning1 = m_request.accessionWarning1;
        request.m_accessionWarning2 = m_request.accessionWarning2;
        if (!applyRequestItem(request, item.key, item.value, firstPass, extraKeys, filled))
            break;
    }
    widenRequestDates(request);
    return filled;
}

bool SearchBar::applyRequestItem(RequestOption& request, const std::string& key, const std::string& value,
                                 bool firstPass, int& extraKeys, bool& filled) {
    const bool fullDate = value.size() == kDateLength;
    if (isOneOf(key, {"DATE", "STUDYDATE"})) {
        if (fullDate) {
            request.m_dateText = value;
            request.m_fromDate = request.m_toDate = civil::numberOfText(value);
            if (!m_request.showAllStudy) {
                setFromDateText(request_text::withSlashes(value));
                setToDateText(request_text::withSlashes(value));
            }
            filled = true;
        }
        // Kept for a value of any length: "202403" lands here unchanged without touching the date
        // fields, and a longer text gives m_studyDate8 its first 8 characters.
        request.m_dateRaw = value;
        request.m_studyDate8 = value.substr(0, kDateLength);
    } else if (isOneOf(key, {"FROM_DATE", "DATE_FROM", "TO_DATE", "DATE_TO"})) {
        if (fullDate) {
            const bool from = key.find("FROM") != std::string::npos;
            (from ? request.m_fromDate : request.m_toDate) = civil::numberOfText(value);
            if (!m_request.showAllStudy)
                setItemText(from ? kDateFrom : kDateTo, request_text::withSlashes(value));
            filled = true;
        }
    } else if (isOneOf(key, {"ID", "PATIENT_ID"})) {
        return applyRequestPatientId(request, value, filled);
    } else if (key == "OPENAS") {
        request.m_openMode = value;
    } else if (isOneOf(key, {"NAME", "PATIENT_NAME"})) {
        setItemText(kPatientName, value);
        filled = filled || !value.empty();
    } else if (isOneOf(key, {"ASS_NO", "ACC_NO", "ACCESSION_NO"})) {
        return value.empty() || applyRequestAccession(request, value, firstPass, filled);
    } else if (key == "MODALITY") {
        if (m_modalityBoxes)
            m_modalityBoxes->setCheckedModalities(value);
        request.m_modality = value;
        request.m_modalityRaw = value;
    } else if (key == "SR") {
        request.m_series = value;
    } else if (key == "IM") {
        request.m_image = value;
    } else if (key == "STAGE") {
        request.m_stage = value;
    } else if (key == "JUDGE") {
        request.m_judge = value;
    } else if (key == "REPORT") {
        request.m_report = value;
    } else if (key == "OP") {
        request.m_option = value;
    } else if (isOneOf(key, {"RESTORE", "NOCL", "LASTVIEW"})) {
        bool& flag = key == "RESTORE" ? request.m_restore
                     : key == "NOCL"  ? request.m_noSearch
                                      : request.m_lastView;
        flag = value == "1";
    } else if (extraKeys < 2) {
        // extraKeys is both the count and the index of the next row, so a third known key is
        // ignored. A key missing from the table uses up no row, but a known one does even when
        // setExtraKey finds that the bar does not offer it.
        if (const ExtraKeyInfo* row = extraKeyOfRequest(key)) {
            setExtraKey(extraKeys, row->name, value, row->multiValue);
            ++extraKeys;
        }
    }
    return true;
}

bool SearchBar::applyRequestPatientId(RequestOption& request, std::string value, bool& filled) {
    std::vector<ZubRequester*> withHospital;
    std::copy_if(m_sources.subServers.begin(), m_sources.subServers.end(), std::back_inserter(withHospital),
                 [](const ZubRequester* r) { return r != nullptr && !r->getHospitalId().empty(); });
    if (!withHospital.empty() && m_document != nullptr) {
        // The first sub-server whose hospital id begins the value, and is shorter than it, owns
        // the patient. With hospital id "H1" the value "H100023" becomes "00023"; a bare "H1"
        // finds no owner, so cutting never empties the id.
        const auto owner =
            std::find_if(withHospital.begin(), withHospital.end(), [&value](const ZubRequester* r) {
                const std::string hospital = r->getHospitalId();
                return hospital.size() < value.size() && value.compare(0, hospital.size(), hospital) == 0;
            });
        if (owner != withHospital.end()) {
            value.erase(0, (*owner)->getHospitalId().size());
            m_document->setServerQuery(false, (*owner)->getName());
        } else {
            m_document->setServerQuery(true, std::string());
        }
    }
    // Fitting comes after the hospital id is cut off, so the length applies to what is left.
    if (m_pidLength > 0 && !value.empty())
        value = request_text::fitToLength(value, static_cast<std::size_t>(m_pidLength));
    const bool onlyPatient = m_request.requestOnlyPid && !m_request.onlyAccession &&
                             !m_request.accessionOtherFilter && !m_request.accessionFilter;
    // Must come before the id is written, since clearing empties the patient field too.
    if (onlyPatient)
        clearConditions(false);
    request.m_patientId = value;
    setControlText(kPatientId, value, true);
    filled = filled || !value.empty();
    // An id that is to be searched alone ends the walk; an empty one lets the later items be read.
    return !(onlyPatient && !value.empty());
}

bool SearchBar::applyRequestAccession(RequestOption& request, const std::string& value, bool firstPass,
                                      bool& filled) {
    // Later passes leave the accession number out: its field is emptied and the request goes on
    // with its other conditions.
    if (!firstPass) {
        setItemText(kAccessionNo, std::string());
        return true;
    }
    // Here the number goes into the request record only: neither the bar's field nor filled
    // changes, and the items after it are still read.
    if (m_request.accessionOtherFilter && !m_request.onlyAccession) {
        request.m_otherAccession = value;
        request.m_openFound = true;
        request.m_accession = value;
        return true;
    }
    const bool replacesAll = m_request.onlyAccession || m_request.accessionFilter;
    if (replacesAll) {
        clearConditions(false);
        // Zero dates also keep widenRequestDates from doing anything after a number that replaces
        // all other conditions.
        request.m_fromDate = request.m_toDate = 0;
        request.m_openFound = true;
        (m_request.onlyAccession ? request.m_accessionOnly : request.m_reapply) = true;
    }
    setControlText(kAccessionNo, value, true);
    request.m_accession = value;
    filled = true;
    return !replacesAll;
}

void SearchBar::widenRequestDates(RequestOption& request) {
    const int minus = m_request.addSearchDateMinus;
    const int plus = m_request.addSearchDatePlus;
    // Needs both ends and the text of a full DATE item, as the walk sets m_dateText only there; a
    // range given by FROM_DATE and TO_DATE alone does not set it. One positive margin is enough.
    if (!request.m_openFound || !m_request.addSearchDate || request.m_toDate == 0 ||
        request.m_fromDate == 0 || request.m_dateText.empty() || (minus <= 0 && plus <= 0))
        return;
    const auto days = request_text::widenedDays(request.m_dateText, minus, plus);
    if (!days)
        return;
    const auto [from, to] = *days;
    request.m_fromDate = civil::toNumber(from);
    request.m_toDate = civil::toNumber(to);
    if (!m_request.showAllStudy) {
        setFromDateText(civil::format(from, "/"));
        setToDateText(civil::format(to, "/"));
    }
    request.m_wideFromText = civil::format(from, "");
    request.m_wideToText = civil::format(to, "");
}
