/*
 * Turns the search keys into SQL conditions for the local database or the image server with the
 * same code. writeLocal and writeServer both go through writeClauses, which collects the clauses
 * field by field; the ColumnSet handed down decides the column names and forms. HospitalRules and
 * ServerFilters are read from settings beforehand and passed in. The local text joins its clauses
 * by AND with nothing in front, whereas the server text puts AND before each one, so that it can
 * follow a condition already there.
 */
#include "mainframe/WhereWriter.h"

#include <algorithm>
#include <boost/format.hpp>
#include <functional>

#include "appbase/KyApp.h"
#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/db/SqlEscape.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/text/TextUtil.h"
#include "mainframe/ExtraKeyInfo.h"
#include "platform/db/SqlLiteral.h"
#include "server/ZubRequester.h"

namespace {

constexpr std::uint32_t kRightStaffStudy = 0x400;
constexpr int kLanguageThai = 4;

bool hasWildcard(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

/// One clause for a field: alone as it is, several joined and put in parentheses.
std::string fieldClause(const std::vector<std::string>& clauses, const char* joiner) {
    // Callers pass at least one clause; an empty vector would give "()". The parentheses keep
    // pieces joined by OR together when the field is combined with others by AND.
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

const char* const kServerName =
    "((PatientInfo.Patient_Name %1% '%2%') OR (PatientInfo.Patient_Kana %1% '%2%') OR "
    "(PatientInfo.Patient_Alphabet %1% '%2%') OR (PatientInfo.Patient_Name_Unicode %1% '%2%'))";
const char* const kServerNameThai =
    "((PatientInfo.Patient_Name %1% '%2%'   COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Kana %1% '%2%'   "
    "COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Alphabet %1% '%2%'   COLLATE  Thai_100_bin) OR "
    "(PatientInfo.Patient_Name_Unicode %1% '%2%'   COLLATE  Thai_100_bin))";

struct ModalityForms {
    const char* codeOnly;
    const char* withBodyPart;
};

// Joins the entries of all boxes by OR into one flat list without outer parentheses. Empty entries
// are skipped, and with none left the result is empty.
std::string modalityTerms(const std::vector<std::vector<std::string>>& modalities,
                          const ModalityForms& forms) {
    std::vector<std::string> terms;
    for (const std::vector<std::string>& box : modalities) {
        for (const std::string& entry : box) {
            if (entry.empty())
                continue;
            const auto [code, bodyPart] = splitModalityEntry(entry);
            terms.push_back(bodyPart.empty()
                                ? (boost::format(forms.codeOnly) % platform::db::doubledQuotes(code)).str()
                                : (boost::format(forms.withBodyPart) % platform::db::doubledQuotes(code) %
                                   platform::db::doubledQuotes(bodyPart))
                                      .str());
        }
    }
    return util::join(terms, " OR ");
}

} // namespace

/// The columns and clause forms of one kind of WHERE text.
struct WhereWriter::ColumnSet {
    bool server;
    const char* dateFrom[2]; ///< by date kind
    const char* dateTo[2];
    // This and the next two are formats that take the operator (= or LIKE) first and the escaped
    // text second.
    const char* patientId;
    const char* patientName;
    const char* accessionNo;
};

// ---- settings --------------------------------------------------------------------------------

HospitalRules HospitalRules::read(const IniFile* settings, const std::string& barPrefix) {
    // The prefix from the search bar wins over HOSPITAL_ID, and the valid codes are read only when
    // neither gives a code. Without settings only the prefix applies.
    HospitalRules hospital;
    hospital.code = barPrefix;
    int pidLength = 0;
    if (settings != nullptr) {
        if (hospital.code.empty())
            hospital.code = settings->getValue("HOSPITAL_RULE", "HOSPITAL_ID", "");
        if (hospital.code.empty())
            util::split(hospital.validCodes, settings->getValue("HOSPITAL_RULE", "VALID_HOSPITAL", ""), "/");
        pidLength = settings->getInt("HOSPITAL_RULE", "PID_LENGTH", 0, 0, 0);
        hospital.cut = settings->getBool("HOSPITAL_RULE", "PID_CUT", false);
    }
    // The length left for the number behind the code: PID_LENGTH 10 and the code 12 give 8.
    // Without PID_LENGTH the result is 0 or negative, which patientIdClauses takes as no fixed
    // length.
    hospital.targetLength = pidLength - static_cast<int>(hospital.code.size());
    return hospital;
}

ServerFilters ServerFilters::read(KyApp* app, const IniFile* serverSettings, ZubRequester* mainServer) {
    ServerFilters filters;
    // Staff patients stay hidden from users without the right to see them.
    if (serverSettings != nullptr && serverSettings->getBool("OPTION", "STAFFSTUDY", false) &&
        (app == nullptr || !app->hasRight(kRightStaffStudy)))
        filters.staffIds = util::tokenizeNoEmpty(serverSettings->getValue("OPTION", "STAFFID", ""), "/");
    if (app == nullptr || !app->isLoggedIn() || mainServer == nullptr)
        return filters;
    const std::string user = app->getLoginInfo()->getUserID(false);
    IniFileManager authorize;
    if (!getAuthorizeProfile(mainServer, authorize))
        return filters;
    filters.filterColumn = authorize.getValue("FILTER", "COLUMN", "");
    std::vector<std::string> keys;
    authorize.getKeyNames(keys, "FILTER", "DATA:");
    for (const std::string& key : keys) {
        // Skips the 5 characters of "DATA:". A key DATA:A with the value u1,u2 grants A to the
        // users u1 and u2, compared as whole names.
        const std::string value = key.substr(5);
        const std::vector<std::string> users = util::tokenize(authorize.getValue("FILTER", key, ""), ",");
        if (!value.empty() && std::find(users.begin(), users.end(), user) != users.end())
            filters.grantedValues.push_back(value);
    }
    return filters;
}

// ---- the writer ------------------------------------------------------------------------------

bool WhereWriter::writeLocal(const HospitalRules& hospital, std::string& where) const {
    where.clear();
    std::vector<std::string> clauses;
    if (!writeClauses(localColumns(), hospital, nullptr, true, clauses))
        return false;
    where = util::join(clauses, " AND ");
    return true;
}

bool WhereWriter::writeServer(const HospitalRules& hospital, const ServerFilters& filters,
                              bool withPatientIds, std::string& where) const {
    where.clear();
    std::vector<std::string> clauses;
    // A false result can come only from addDates, before it has added a clause, so the text is
    // empty then.
    const bool written = writeClauses(serverColumns(), hospital, &filters, withPatientIds, clauses);
    for (const std::string& clause : clauses)
        where += " AND " + clause;
    return written;
}

// Adds a lower and an upper limit, both inclusive and each only if its date is given. The forms
// for kind 1 compare a time stamp, hence the times of day that take in the whole last day.
bool WhereWriter::addDates(const ColumnSet& columns, std::vector<std::string>& clauses) const {
    for (const auto& [date, forms] :
         {std::pair{m_keys.fromDate, columns.dateFrom}, std::pair{m_keys.toDate, columns.dateTo}}) {
        if (date.empty())
            continue;
        // The kind picks one of two array entries below, so another value is refused; without
        // dates it is not looked at.
        if (m_keys.dateKind != 0 && m_keys.dateKind != 1)
            return false;
        const std::string literal = columns.server ? escapeSQLQuotes(date) : escapeSQLString(date, -1, false);
        clauses.push_back((boost::format(forms[m_keys.dateKind]) % literal).str());
    }
    return true;
}

// Collects the clauses in a fixed order and leaves it to the caller to join them by AND. Only an
// unknown date kind makes it return false. filters is null for the local database, which ends the
// work after the modalities.
bool WhereWriter::writeClauses(const ColumnSet& columns, const HospitalRules& hospital,
                               const ServerFilters* filters, bool withPatientIds,
                               std::vector<std::string>& clauses) const {
    // A field whose table row cannot be formatted drops its clauses; the rest still count.
    const auto addField = [&](const char* field, const std::function<std::vector<std::string>()>& build,
                              const char* joiner) {
        try {
            const std::vector<std::string> fieldClauses = build();
            if (!fieldClauses.empty())
                clauses.push_back(fieldClause(fieldClauses, joiner));
        } catch (const boost::io::format_error& error) {
            if (m_log != nullptr)
                m_log->writeFormat(2, "search condition: the %s clause is left out: %s", field, error.what());
        }
    };

    if (!addDates(columns, clauses))
        return false;
    // Several IDs or accession numbers widen the search by OR, while each further piece of a name
    // narrows it by AND.
    if (withPatientIds)
        addField(
            "patient ID", [&] { return patientIdClauses(columns, hospital); }, " OR ");
    addField(
        "patient name", [&] { return nameClauses(columns); }, " AND ");
    addField(
        "accession number", [&] { return accessionClauses(columns); }, " OR ");
    if (!m_extraKeysBlocked) {
        for (int index = 0; index < 2; ++index)
            addField(
                "extra key", [&] { return extraKeyClauses(columns, filters, index); }, " AND ");
    }
    // The terms are joined by OR, so they need parentheses beside the other clauses.
    if (const std::string modalities = modalityCondition(columns); !modalities.empty())
        clauses.push_back("(" + modalities + ")");
    if (filters == nullptr)
        return true;
    if (!filters->staffIds.empty()) {
        std::vector<std::string> ids;
        for (const std::string& id : filters->staffIds)
            ids.push_back("'" + escapeSQLQuotes(id) + "'");
        clauses.push_back("PatientInfo.Patient_ID NOT IN(" + util::join(ids, ",") + ")");
    }
    // Rows whose column is empty or NULL match in both forms; granted values add to them. With A
    // and B granted the clause is (column IN ('A','B','') OR column IS NULL).
    if (!filters->filterColumn.empty()) {
        std::vector<std::string> granted;
        for (const std::string& value : filters->grantedValues)
            granted.push_back("'" + escapeSQLString(value, -1, false) + "'");
        const std::string& column = filters->filterColumn;
        clauses.push_back(granted.empty() ? (boost::format("(%1%='' OR %1% IS NULL)") % column).str()
                                          : (boost::format("(%1% IN (%2%,'') OR %1% IS NULL)") % column %
                                             util::join(granted, ","))
                                                .str());
    }
    return true;
}

// Makes one clause per piece and completes the typed number. With the hospital code 12 and a
// target length of 8, 123 becomes 1200000123 and is compared by =. An empty piece with a code asks
// for all IDs that begin with the code; without a code it is skipped.
std::vector<std::string> WhereWriter::patientIdClauses(const ColumnSet& columns,
                                                       const HospitalRules& rules) const {
    std::vector<std::string> clauses;
    const int target = rules.targetLength;
    for (std::string piece : blankPieces(m_keys.patientIds)) {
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
            // Short numbers are filled with leading zeros. Longer ones are cut only with PID_CUT,
            // keeping the end: 9900000123 becomes 00000123 at length 8.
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
                // No valid code in front, so the ID is searched behind any prefix. With the valid
                // code 00 and length 8, a typed 5 becomes 00000005, but one character is too short
                // to hold the code, so the search is for *00000005.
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
    // When the text gave no piece at all, a server search is still kept to the hospital.
    if (clauses.empty() && columns.server && !rules.code.empty())
        clauses.push_back(
            (boost::format(columns.patientId) % "LIKE" % escapeSQLString(rules.code + "*", -1, true)).str());
    return clauses;
}

std::vector<std::string> WhereWriter::nameClauses(const ColumnSet& columns) const {
    const char* form =
        columns.server && util::getLanguage() == kLanguageThai ? kServerNameThai : columns.patientName;
    std::vector<std::string> clauses;
    for (const std::string& piece : blankPieces(m_keys.patientName)) {
        // A piece without a wildcard is found anywhere in the name, ab as *ab*; a typed ab* is
        // used as it stands.
        if (!piece.empty())
            clauses.push_back((boost::format(form) % "LIKE" %
                               escapeSQLString(hasWildcard(piece) ? piece : "*" + piece + "*", -1, true))
                                  .str());
    }
    return clauses;
}

std::vector<std::string> WhereWriter::accessionClauses(const ColumnSet& columns) const {
    std::vector<std::string> clauses;
    for (const std::string& piece : blankPieces(m_keys.accessionNumber)) {
        if (piece.empty())
            continue;
        // Unlike a name, a number without a wildcard has to match as a whole.
        const bool like = hasWildcard(piece);
        clauses.push_back(
            (boost::format(columns.accessionNo) % (like ? "LIKE" : "=") % escapeSQLString(piece, -1, like))
                .str());
    }
    return clauses;
}

std::vector<std::string> WhereWriter::extraKeyClauses(const ColumnSet& columns, const ServerFilters* filters,
                                                      int index) const {
    std::vector<std::string> clauses;
    const SearchKeys::ExtraKey& key = m_keys.extraKeys.at(static_cast<std::size_t>(index));
    if (key.value.empty() || key.row == nullptr)
        return clauses;
    const ExtraKeyInfo& row = *key.row;
    const std::string name = row.name;
    // The two flags can switch these keys off for a server search; a local search passes null
    // filters and skips the test.
    if (filters != nullptr && ((name == "institution" && !filters->hasInstitutionName) ||
                               (name == "reqPhysician" && !filters->hasRequestingPhysician)))
        return clauses;
    const char* format = columns.server ? row.serverFormat : row.localFormat;
    if (*format == '\0')
        return clauses; // the image server has no column for the key
    for (const std::string& piece : blankPieces(key.value)) {
        if (piece.empty())
            continue;
        // For the text "ab cd" a multi-value key looks for ab or cd as whole values, another key
        // for both *ab* and *cd*. A piece with a wildcard is compared by LIKE as typed in both
        // cases.
        const bool like = hasWildcard(piece) || !row.multiValue;
        const std::string token = hasWildcard(piece) || row.multiValue ? piece : "*" + piece + "*";
        clauses.push_back(
            (boost::format(format) % (like ? "LIKE" : "=") % escapeSQLString(token, -1, like)).str());
    }
    if (clauses.empty())
        return clauses;
    // Joined here by the row's own rule and returned as one clause, so the joiner given in
    // writeClauses has no effect.
    return {fieldClause(clauses, row.multiValue ? " OR " : " AND ")};
}

std::string WhereWriter::modalityCondition(const ColumnSet& columns) const {
    return modalityWhere(m_keys.modalities, columns.server, m_keys.seriesSearch);
}

// A plain search compares the modality columns directly; a series search asks through a subselect
// for studies with at least one matching series or image row. Without entries the result is empty
// in all forms, so no subselect with an empty WHERE arises.
std::string modalityWhere(const std::vector<std::vector<std::string>>& modalities, bool server,
                          bool seriesSearch) {
    if (server && !seriesSearch)
        return modalityTerms(modalities, {"StudyInfo.Modality='%s'",
                                          "(StudyInfo.Modality='%s' AND StudyInfo.Body_Part_Examined='%s')"});
    if (server) {
        const std::string terms =
            modalityTerms(modalities, {"Modality='%s'", "(Modality='%s' AND BUI='%s')"});
        return terms.empty()
                   ? terms
                   : "StudyInfo.Exam_ID IN (SELECT DISTINCT Exam_ID FROM SeriesInfo WHERE " + terms + ")";
    }
    const std::string terms =
        modalityTerms(modalities, {"Modality='%s'", "(Modality='%s' AND Body_Part_Examined='%s')"});
    if (!seriesSearch || terms.empty())
        return terms;
    return "Study_Instance_UID IN (SELECT DISTINCT Study_Instance_UID FROM LocalImage WHERE " + terms + ")";
}

const WhereWriter::ColumnSet& WhereWriter::localColumns() {
    static const WhereWriter::ColumnSet kLocal{
        false,
        {"Study_Date >= '%s'", "Entry_Date >= '%s 00:00:00'"},
        {"Study_Date <= '%s'", "Entry_Date <= '%s 23:59:59.997'"},
        "Patient_ID %s '%s'",
        "((Patient_Name %1% '%2%') OR (Patient_Kana %1% '%2%') OR (Patient_Alphabet %1% '%2%'))",
        "Accession_Number %s '%s'"};
    return kLocal;
}

// The columns carry table names, so the query has to bring in whichever of StudyInfo, PatientInfo
// and BaseInfo the clauses use.
const WhereWriter::ColumnSet& WhereWriter::serverColumns() {
    static const WhereWriter::ColumnSet kServer{
        true,
        {"(StudyInfo.Study_Date >= '%s')", "(StudyInfo.Update_Date >= '%s 00:00:00')"},
        {"(StudyInfo.Study_Date <= '%s')", "(StudyInfo.Update_Date <= '%s 23:59:59.997')"},
        "PatientInfo.Patient_ID %s '%s'",
        kServerName,
        "BaseInfo.Accession_Number %s '%s'"};
    return kServer;
}
