#pragma once

#include <string>
#include <vector>

#include "mainframe/SearchKeys.h"

class IniFile;
class KyApp;
class LogWriter;
class ZubRequester;

/// The hospital rules of patient IDs, from [HOSPITAL_RULE] of a server's settings.
struct HospitalRules {
    std::string code;                    ///< hospital-ID prefix put in front of every ID
    std::vector<std::string> validCodes; ///< valid prefixes, read only when no code is set
    int targetLength = 0;                ///< "PID_LENGTH" less the code's length
    bool cut = false;                    ///< "PID_CUT"

    /// The rules of the settings (none for null); a non-empty bar prefix replaces "HOSPITAL_ID".
    static HospitalRules read(const IniFile* settings, const std::string& barPrefix);
};

/// What only the image server's WHERE text carries: the columns older servers lack, the staff
/// patients hidden from the user and the user's column filter.
struct ServerFilters {
    bool hasRequestingPhysician = true;
    bool hasInstitutionName = true;
    std::vector<std::string> staffIds;      ///< patient IDs the text excludes
    std::string filterColumn;               ///< [FILTER] "COLUMN" of "KyAuthorize.ini"; empty: no filter
    std::vector<std::string> grantedValues; ///< the column's values granted to the user

    /// Staff IDs from the common settings (unless the user has the right to see them) and the
    /// column filter of the logged-in user from the main server's "KyAuthorize.ini".
    /// Staff IDs and their switch come from the server's own settings.
    static ServerFilters read(KyApp* app, const IniFile* serverSettings, ZubRequester* mainServer);
};

/// Writes the WHERE text of one column set from the search keys: the local study table's
/// clauses joined by " AND ", or the image server's, each beginning with " AND ". Typed values
/// enter only through escapeSQLString between single quotes; "*" and "?" become "%" and "_".
class WhereWriter {
public:
    /// The log that hears of a clause left out; may be null.
    WhereWriter(const SearchKeys& keys, LogWriter* log) : m_keys(keys), m_log(log) {}

    /// Extra keys are left out when a chosen peer cannot take them.
    void setExtraKeysBlocked(bool blocked) { m_extraKeysBlocked = blocked; }

    /// False (text empty) when a date is given under no known date kind.
    bool writeLocal(const HospitalRules& hospital, std::string& where) const;
    /// Without patient IDs the patient-ID clause is left out. False as writeLocal.
    bool writeServer(const HospitalRules& hospital, const ServerFilters& filters, bool withPatientIds,
                     std::string& where) const;

private:
    struct ColumnSet;
    static const ColumnSet& localColumns();
    static const ColumnSet& serverColumns();
    bool writeClauses(const ColumnSet& columns, const HospitalRules& hospital, const ServerFilters* filters,
                      bool withPatientIds, std::vector<std::string>& clauses) const;
    bool addDates(const ColumnSet& columns, std::vector<std::string>& clauses) const;
    std::vector<std::string> patientIdClauses(const ColumnSet& columns, const HospitalRules& hospital) const;
    std::vector<std::string> nameClauses(const ColumnSet& columns) const;
    std::vector<std::string> accessionClauses(const ColumnSet& columns) const;
    std::vector<std::string> extraKeyClauses(const ColumnSet& columns, const ServerFilters* filters,
                                             int index) const;
    std::string modalityCondition(const ColumnSet& columns) const;

    const SearchKeys& m_keys;
    LogWriter* m_log;
    bool m_extraKeysBlocked = false;
};

/// The SQL terms of the checked modality boxes, for the local study table or the image server,
/// on the study or (seriesSearch) on the series rows; empty when nothing is checked.
std::string modalityWhere(const std::vector<std::vector<std::string>>& modalities, bool server,
                          bool seriesSearch);
