#include "mainframe/SearchBar.h"

#include <boost/format.hpp>
#include <cstdlib>

#include "appbase/KyApp.h"
#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/db/SqlEscape.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchDocument.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

namespace {

constexpr unsigned kMsgNoCondition = 1346;
constexpr std::uint32_t kRightStaffStudy = 0x400;

bool hasWildcard(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

/// One clause for a field: alone as it is, several joined and put in parentheses.
std::string fieldClause(const std::vector<std::string>& clauses, const char* joiner) {
    if (clauses.size() == 1)
        return clauses.front();
    return "(" + util::join(clauses, joiner) + ")";
}

/// The pieces of a field's text, cut at every blank; empty pieces stay (two blanks in a row).
std::vector<std::string> blankPieces(const std::string& text) {
    std::vector<std::string> pieces;
    util::split(pieces, text, " ");
    return pieces;
}

/// A date typed as eight digits as a condition date: invalid when no such day exists.
ConditionDate conditionDate(const std::string& digits) {
    const int year = std::atoi(digits.substr(0, 4).c_str());
    const int month = std::atoi(digits.substr(4, 2).c_str());
    const int day = std::atoi(digits.substr(6, 2).c_str());
    ConditionDate date = ConditionDate::of(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The range of the OLE date the searches were written for: years 100 to 9999.
    const bool exists = month > 0 && day > 0 && year >= 100 && year <= 9999 && date.date.ok();
    date.status = exists ? ConditionDate::Valid : ConditionDate::Invalid;
    return date;
}

} // namespace

/// The columns and clause forms of one kind of WHERE text: the local study table's, or the
/// image server's (whose every clause begins with " AND ").
struct SearchBar::ColumnSet {
    bool server;
    const char* dateFrom[2]; ///< by date kind
    const char* dateTo[2];
    const char* patientId;
    const char* patientName;
    const char* accessionNo;
};

namespace {

const char* const kServerName =
    "((PatientInfo.Patient_Name %1% '%2%') OR (PatientInfo.Patient_Kana %1% '%2%') OR "
    "(PatientInfo.Patient_Alphabet %1% '%2%') OR (PatientInfo.Patient_Name_Unicode %1% '%2%'))";
const char* const kServerNameThai =
    "((PatientInfo.Patient_Name %1% '%2%'   COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Kana %1% '%2%'   "
    "COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Alphabet %1% '%2%'   COLLATE  Thai_100_bin) OR "
    "(PatientInfo.Patient_Name_Unicode %1% '%2%'   COLLATE  Thai_100_bin))";

} // namespace

struct SearchBar::HospitalRules {
    std::string code;
    std::vector<std::string> validCodes;
    int targetLength = 0;
    bool cut = false;
};

SearchBar::SearchBar() = default;
SearchBar::~SearchBar() = default;

void SearchBar::loadSettings(const IniFile* local, const IniFile* user) {
    m_hidTarget.clear();
    m_pidLength = 0;
    if (local != nullptr) {
        if (local->getBool("FILTER", "HID", false))
            m_hidTarget = local->getValue("FILTER", "HID_TARGET", "");
        m_pidLength = local->getInt("RECV_REQUEST", "PIDLENGTH", 0, 0, 0);
    }
    m_seriesSearch = user != nullptr && user->getBool("SEARCH", "SERIES_SEARCH", false);
    m_findAll = user != nullptr && user->getBool("SEARCH", "FINDALL", false);
}

void SearchBar::setModalityBoxes(std::unique_ptr<ModalityCheckBoxList> boxes, QWidget* parent) {
    m_modalityBoxes = std::move(boxes);
    m_boxParent = parent;
}

void SearchBar::updateData() {
    m_dateKind = fields.dateKindSelection;
}

// ---- readers ---------------------------------------------------------------------------------

std::string SearchBar::getItemText(int id) const {
    const auto it = fields.texts.find(id);
    return it != fields.texts.end() ? it->second : std::string();
}

std::string SearchBar::dateText(int id, bool withSlashes) const {
    if (!fields.exists(id))
        return std::string();
    std::string date = util::parseDisplayDateTime(getItemText(id));
    date.erase(std::remove(date.begin(), date.end(), '/'), date.end());
    if (withSlashes && date.size() == 8)
        date = date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
    return date;
}

std::string SearchBar::getFromDate(bool withSlashes) const {
    return dateText(kDateFrom, withSlashes);
}
std::string SearchBar::getToDate(bool withSlashes) const {
    return dateText(kDateTo, withSlashes);
}
std::string SearchBar::getPatientIdText() const {
    return getItemText(kPatientId);
}

std::string SearchBar::getExtraValue(int index) const {
    const int list = index == 0 ? kExtraList1 : kExtraList2;
    const int edit = index == 0 ? kExtraValue1 : kExtraValue2;
    if (fields.isVisible(list))
        return getItemText(list);
    if (fields.isVisible(edit))
        return getItemText(edit);
    return std::string();
}

std::string SearchBar::getExtraKeyName(int index) const {
    const ExtraKeyInfo* row = fields.extraKeys.at(static_cast<std::size_t>(index));
    const int list = index == 0 ? kExtraKey1 : kExtraKey2;
    return fields.exists(list) && row != nullptr ? row->name : std::string();
}

bool SearchBar::isExtraKeyBlocked() const {
    if (m_document == nullptr)
        return false;
    const auto chosenQuerying = [](const std::optional<std::vector<QueryTarget>>& targets,
                                   const std::string& chosenNames) {
        if (!targets)
            return false;
        std::vector<std::string> chosen;
        util::split(chosen, chosenNames, ",");
        for (const QueryTarget& target : *targets) {
            if (target.query && std::find(chosen.begin(), chosen.end(), target.name) != chosen.end())
                return true;
        }
        return false;
    };
    return chosenQuerying(m_sources.dicomPeers, m_document->getDicomServerNames()) ||
           chosenQuerying(m_sources.qidoServers, m_document->getQidoServerNames());
}

// ---- small helpers ---------------------------------------------------------------------------

void SearchBar::setDateKind(const std::string& name) {
    m_dateKind = name == "UPDATE_DATE" ? 1 : 0;
    fields.dateKindSelection = m_dateKind;
}

void SearchBar::onSelChangeDateKind() {
    updateData();
}

bool SearchBar::setControlText(int id, const std::string& text, bool barsToBlanks) {
    if (!fields.exists(id))
        return false;
    std::string value = text;
    if (barsToBlanks)
        std::replace(value.begin(), value.end(), '|', ' ');
    fields.texts[id] = value;
    return true;
}

void SearchBar::layoutControls(int clientWidth) {
    const auto place = fields.rects.find(kModalityPlace);
    if (m_modalityBoxes && fields.exists(kModalityPlace) && place != fields.rects.end()) {
        place->second.right = clientWidth - 5;
        m_modalityBoxes->layoutCheckBoxes(m_boxParent, place->second);
    }
    int x = clientWidth - 1;
    for (const int id : {kExit, kDetailSearch, kSearchByPatient, kSearch, kClear}) {
        const auto button = fields.rects.find(id);
        if (!fields.isVisible(id) || button == fields.rects.end())
            continue;
        platform::gfx::RECT& rect = button->second;
        const int width = rect.right - rect.left;
        rect.left = x - width - 4;
        rect.right = rect.left + width;
        x = rect.left;
    }
}

void SearchBar::clearExtraConditions() {
    m_localExtraCondition.clear();
    m_serverExtraCondition.clear();
}

void SearchBar::setExtraConditions(const std::string& local, const std::string& server) {
    m_localExtraCondition = local;
    m_serverExtraCondition = server;
}

// ---- validation ------------------------------------------------------------------------------

bool SearchBar::validateConditions() {
    updateData();
    if (m_findAll)
        return true;
    if (!getFromDate(false).empty() || !getToDate(false).empty() || !getPatientIdText().empty() ||
        !getItemText(kPatientName).empty() || !getItemText(kAccessionNo).empty())
        return true;
    platform::messageBox(util::getMessage(kMsgNoCondition), {}, platform::kMbOk);
    return false;
}

// ---- WHERE texts -----------------------------------------------------------------------------

SearchBar::HospitalRules SearchBar::readHospitalRules(const IniFile* rules) const {
    HospitalRules hospital;
    hospital.code = m_hidTarget;
    int pidLength = 0;
    if (rules != nullptr) {
        if (hospital.code.empty())
            hospital.code = rules->getValue("HOSPITAL_RULE", "HOSPITAL_ID", "");
        if (hospital.code.empty())
            util::split(hospital.validCodes, rules->getValue("HOSPITAL_RULE", "VALID_HOSPITAL", ""), "/");
        pidLength = rules->getInt("HOSPITAL_RULE", "PID_LENGTH", 0, 0, 0);
        hospital.cut = rules->getBool("HOSPITAL_RULE", "PID_CUT", false);
    }
    hospital.targetLength = pidLength - static_cast<int>(hospital.code.size());
    return hospital;
}

std::vector<std::string> SearchBar::patientIdClauses(const ColumnSet& columns,
                                                     const HospitalRules& rules) const {
    std::vector<std::string> clauses;
    const int target = rules.targetLength;
    for (std::string piece : blankPieces(getPatientIdText())) {
        const int typed = static_cast<int>(piece.size());
        bool like = false;
        if (!rules.code.empty()) {
            if (typed == 0) {
                piece = rules.code + "*";
                like = true;
            } else {
                if (target > 0 && typed < target)
                    piece.insert(0, static_cast<std::size_t>(target - typed), '0');
                // Behind a hospital code "*" and "?" are compared as they are.
                piece = rules.code + piece;
            }
        } else if (typed == 0) {
            continue;
        } else if (hasWildcard(piece)) {
            like = true;
        } else {
            if (target > 0 && typed < target)
                piece.insert(0, static_cast<std::size_t>(target - typed), '0');
            else if (rules.cut && target > 0 && typed > target)
                piece = piece.substr(piece.size() - static_cast<std::size_t>(target));
            if (!rules.validCodes.empty()) {
                // The typed length decides whether a code can be in the piece.
                const bool accepted = std::any_of(rules.validCodes.begin(), rules.validCodes.end(),
                                                  [&](const std::string& code) {
                                                      return typed >= static_cast<int>(code.size()) &&
                                                             piece.compare(0, code.size(), code) == 0;
                                                  });
                if (!accepted) {
                    piece.insert(0, "*");
                    like = true;
                }
            }
        }
        clauses.push_back(
            (boost::format(columns.patientId) % (like ? "LIKE" : "=") % escapeSQLString(piece, -1, like))
                .str());
    }
    if (clauses.empty() && columns.server && !rules.code.empty())
        clauses.push_back(
            (boost::format(columns.patientId) % "LIKE" % escapeSQLString(rules.code + "*", -1, true)).str());
    return clauses;
}

std::vector<std::string> SearchBar::extraKeyClauses(const ColumnSet& columns, int index) const {
    std::vector<std::string> clauses;
    const std::string value = getExtraValue(index);
    const int list = index == 0 ? kExtraKey1 : kExtraKey2;
    const ExtraKeyInfo* row = fields.extraKeys.at(static_cast<std::size_t>(index));
    if (value.empty() || !fields.isVisible(list) || row == nullptr)
        return clauses;
    const std::string name = row->name;
    if (columns.server && ((name == "institution" && !m_sources.serverHasInstitutionName) ||
                           (name == "reqPhysician" && !m_sources.serverHasRequestingPhysician)))
        return clauses;
    const char* format = columns.server ? row->serverFormat : row->localFormat;
    if (*format == '\0')
        return clauses; // the image server has no column for the key
    for (const std::string& piece : blankPieces(value)) {
        if (piece.empty())
            continue;
        const bool like = hasWildcard(piece) || !row->multiValue;
        const std::string token = hasWildcard(piece) || row->multiValue ? piece : "*" + piece + "*";
        clauses.push_back(
            (boost::format(format) % (like ? "LIKE" : "=") % escapeSQLString(token, -1, like)).str());
    }
    if (clauses.empty())
        return clauses;
    return {fieldClause(clauses, row->multiValue ? " OR " : " AND ")};
}

std::vector<std::string> SearchBar::serverOnlyClauses() const {
    std::vector<std::string> clauses;
    const IniFile* common = m_app != nullptr ? m_app->getIniFile(0) : nullptr;
    // Staff patients stay hidden from users without the right to see them.
    if (common != nullptr && common->getBool("OPTION", "STAFFSTUDY", false) &&
        !m_app->hasRight(kRightStaffStudy)) {
        std::vector<std::string> ids;
        for (const std::string& id : util::tokenizeNoEmpty(common->getValue("OPTION", "STAFFID", ""), "/"))
            ids.push_back("'" + escapeSQLQuotes(id) + "'");
        if (!ids.empty())
            clauses.push_back("PatientInfo.Patient_ID NOT IN(" + util::join(ids, ",") + ")");
    }
    if (m_app == nullptr || !m_app->isLoggedIn() || m_sources.mainServer == nullptr)
        return clauses;
    const std::string user = m_app->getLoginInfo()->getUserID(false);
    IniFileManager authorize;
    if (!getAuthorizeProfile(m_sources.mainServer, authorize))
        return clauses;
    const std::string column = authorize.getValue("FILTER", "COLUMN", "");
    if (column.empty())
        return clauses;
    std::vector<std::string> keys;
    authorize.getKeyNames(keys, "FILTER", "DATA:");
    std::vector<std::string> granted;
    for (const std::string& key : keys) {
        const std::string value = key.substr(5);
        const std::vector<std::string> users = util::tokenize(authorize.getValue("FILTER", key, ""), ",");
        if (!value.empty() && std::find(users.begin(), users.end(), user) != users.end())
            granted.push_back("'" + escapeSQLString(value, -1, false) + "'");
    }
    clauses.push_back(
        granted.empty()
            ? (boost::format("(%1%='' OR %1% IS NULL)") % column).str()
            : (boost::format("(%1% IN (%2%,'') OR %1% IS NULL)") % column % util::join(granted, ",")).str());
    return clauses;
}

bool SearchBar::buildClauses(const ColumnSet& columns, const IniFile* rules, bool withPatientIds,
                             std::vector<std::string>& clauses) {
    updateData();
    // A field whose table row cannot be formatted drops its clauses; the rest still count.
    const auto addField = [&](const char* field, const std::function<std::vector<std::string>()>& build,
                              const char* joiner) {
        try {
            const std::vector<std::string> fieldClauses = build();
            if (!fieldClauses.empty())
                clauses.push_back(fieldClause(fieldClauses, joiner));
        } catch (const boost::io::format_error& error) {
            if (LogWriter* log = m_app != nullptr ? m_app->getLogger() : nullptr)
                log->writeFormat(2, "search condition: the %s clause is left out: %s", field, error.what());
        }
    };

    const bool escapeServerDate = columns.server;
    for (const auto& [date, forms] :
         {std::pair{getFromDate(false), columns.dateFrom}, std::pair{getToDate(false), columns.dateTo}}) {
        if (date.empty())
            continue;
        if (m_dateKind != 0 && m_dateKind != 1)
            return false;
        const std::string literal =
            escapeServerDate ? escapeSQLQuotes(date) : escapeSQLString(date, -1, false);
        clauses.push_back((boost::format(forms[m_dateKind]) % literal).str());
    }
    if (withPatientIds) {
        const HospitalRules hospital = readHospitalRules(rules);
        addField(
            "patient ID", [&] { return patientIdClauses(columns, hospital); }, " OR ");
    }
    const char* nameForm = columns.server && util::getLanguage() == 4 ? kServerNameThai : columns.patientName;
    addField(
        "patient name",
        [&] {
            std::vector<std::string> result;
            for (const std::string& piece : blankPieces(getItemText(kPatientName))) {
                if (!piece.empty())
                    result.push_back(
                        (boost::format(nameForm) % "LIKE" %
                         escapeSQLString(hasWildcard(piece) ? piece : "*" + piece + "*", -1, true))
                            .str());
            }
            return result;
        },
        " AND ");
    addField(
        "accession number",
        [&] {
            std::vector<std::string> result;
            for (const std::string& piece : blankPieces(getItemText(kAccessionNo))) {
                if (piece.empty())
                    continue;
                const bool like = hasWildcard(piece);
                result.push_back((boost::format(columns.accessionNo) % (like ? "LIKE" : "=") %
                                  escapeSQLString(piece, -1, like))
                                     .str());
            }
            return result;
        },
        " OR ");
    if (!isExtraKeyBlocked()) {
        for (int index = 0; index < 2; ++index)
            addField(
                "extra key", [&] { return extraKeyClauses(columns, index); }, " AND ");
    }
    if (m_modalityBoxes) {
        const std::string modalities = columns.server ? m_modalityBoxes->makeServerCondition(m_seriesSearch)
                                                      : m_modalityBoxes->makeLocalCondition(m_seriesSearch);
        if (!modalities.empty())
            clauses.push_back("(" + modalities + ")");
    }
    return true;
}

bool SearchBar::makeLocalCondition(std::string& where) {
    static const ColumnSet kLocal{
        false,
        {"Study_Date >= '%s'", "Entry_Date >= '%s 00:00:00'"},
        {"Study_Date <= '%s'", "Entry_Date <= '%s 23:59:59.997'"},
        "Patient_ID %s '%s'",
        "((Patient_Name %1% '%2%') OR (Patient_Kana %1% '%2%') OR (Patient_Alphabet %1% '%2%'))",
        "Accession_Number %s '%s'"};
    where.clear();
    std::vector<std::string> clauses;
    if (!buildClauses(kLocal, m_app != nullptr ? m_app->getIniFile(0) : nullptr, true, clauses))
        return false;
    where = util::join(clauses, " AND ");
    return true;
}

bool SearchBar::makeServerCondition(ZubRequester* requester, std::string& where, int variant) {
    static const ColumnSet kServer{
        true,
        {"(StudyInfo.Study_Date >= '%s')", "(StudyInfo.Update_Date >= '%s 00:00:00')"},
        {"(StudyInfo.Study_Date <= '%s')", "(StudyInfo.Update_Date <= '%s 23:59:59.997')"},
        "PatientInfo.Patient_ID %s '%s'",
        kServerName,
        "BaseInfo.Accession_Number %s '%s'"};
    where.clear();
    const IniFile* rules = nullptr;
    if (requester != nullptr && requester->isSubServer()) {
        rules = requester->getProfile();
        if (rules == nullptr)
            return false;
    } else if (m_app != nullptr) {
        rules = m_app->getIniFile(0);
    }
    std::vector<std::string> clauses;
    const bool built = buildClauses(kServer, rules, variant == 0, clauses);
    if (built) {
        for (std::string& clause : serverOnlyClauses())
            clauses.push_back(std::move(clause));
    }
    for (const std::string& clause : clauses)
        where += " AND " + clause;
    return built;
}

bool SearchBar::hasServerCondition() {
    std::string where;
    return m_sources.mainServer != nullptr && makeServerCondition(m_sources.mainServer, where, 0) &&
           !where.empty();
}

// ---- C-FIND and QIDO-RS conditions -------------------------------------------------------------

void SearchBar::readConditionDates(ConditionDate& from, ConditionDate& to) {
    updateData();
    // Update dates have no DICOM key: the peers are searched without a date range.
    if (m_dateKind != 0)
        return;
    if (const std::string text = getFromDate(false); text.size() == 8)
        from = conditionDate(text);
    if (const std::string text = getToDate(false); text.size() == 8)
        to = conditionDate(text);
}

bool SearchBar::makeDicomCondition(QueryCondition& condition) {
    readConditionDates(condition.studyDateFrom, condition.studyDateTo);
    condition.patientId = getItemText(kPatientId);
    condition.patientName = getItemText(kPatientName);
    condition.accessionNumber = getItemText(kAccessionNo);
    condition.modality = m_modalityBoxes ? m_modalityBoxes->getCheckedModalityCodes() : std::string();
    if (fields.exists(kKeyImageNote) && fields.keyImageNoteChecked) {
        condition.useConceptCode = true;
        condition.conceptCodeValue = getItemText(kKeyImageCode);
        condition.conceptCodeMeaning = getItemText(kKeyImageName);
    } else {
        condition.useConceptCode = false;
    }
    return true;
}

bool SearchBar::makeQidoCondition(QIDOQueryCondition& condition) {
    readConditionDates(condition.studyDateFrom, condition.studyDateTo);
    condition.accessionNumber = getItemText(kAccessionNo);
    condition.patientId = getItemText(kPatientId);
    condition.patientName = getItemText(kPatientName);
    std::string codes = m_modalityBoxes ? m_modalityBoxes->getCheckedModalityCodes() : std::string();
    std::replace(codes.begin(), codes.end(), '\\', ',');
    condition.modalities = codes;
    return true;
}

// ---- the search --------------------------------------------------------------------------------

void SearchBar::handOverToServer(ZubRequester& requester) {
    std::string where;
    const auto withExtra = [this](std::string& text) {
        if (!m_serverExtraCondition.empty())
            text += " AND " + m_serverExtraCondition;
    };
    if (makeServerCondition(&requester, where, 0)) {
        withExtra(where);
        m_document->setServerCondition(requester, where);
    }
    if (makeServerCondition(&requester, where, 1)) {
        withExtra(where);
        m_document->setServerSecondCondition(requester, where);
    }
    m_document->setServerPatientIds(requester, util::tokenizeNoEmpty(getPatientIdText(), " "));
}

bool SearchBar::search() {
    if (m_document == nullptr || !validateConditions())
        return false;
    // A date under no known date kind would leave the local database and the image servers
    // without any condition: refuse the search before anything is cleared.
    updateData();
    if ((m_dateKind != 0 && m_dateKind != 1) && (!getFromDate(false).empty() || !getToDate(false).empty())) {
        if (LogWriter* log = m_app != nullptr ? m_app->getLogger() : nullptr)
            log->writeFormat(2, "search refused: a date is given without a date kind (%d)", m_dateKind);
        return false;
    }
    m_document->clearConditions();
    if (m_document->isLocalQuery() && m_sources.hasLocalDb) {
        std::string where;
        makeLocalCondition(where);
        where += !where.empty() && !m_localExtraCondition.empty() ? " AND " + m_localExtraCondition
                                                                  : m_localExtraCondition;
        m_document->setLocalCondition(where);
    }
    if (m_document->isServerQuery() && m_sources.mainServer != nullptr)
        handOverToServer(*m_sources.mainServer);
    for (ZubRequester* requester : m_sources.subServers) {
        if (requester != nullptr && m_document->isHistoryServer(*requester) && !requester->isOffline())
            handOverToServer(*requester);
    }
    if (m_sources.dicomPeers) {
        QueryCondition condition;
        makeDicomCondition(condition);
        m_document->setDicomCondition(condition);
    }
    if (m_sources.qidoServers) {
        QIDOQueryCondition condition;
        makeQidoCondition(condition);
        m_document->setQidoCondition(condition);
    }
    return m_document->doSearch();
}
