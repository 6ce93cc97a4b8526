/*
 * Swaps SQL template names, one function name and WHERE texts for their shared-schema forms. Each
 * conversion asks isCommonDBRequest first and hands back its input unchanged when the mode is off.
 * Converting a WHERE text twice would double its quotes again, so it must pass through once.
 */
#include "server/CommonDB.h"

#include <array>
#include <utility>

#include "core/system/SystemHelpers.h"

namespace {

using Pair = std::pair<const char*, const char*>;

// The whole request text must equal the left side: a request with anything after "where=" keeps
// its plain template.
constexpr std::array kTemplates{
    Pair{"file=SelectStudy26.sql&where=", "file=SelectStudyCommon.sql&where="},
    Pair{"file=SelectStudy20Count.sql&where=", "file=SelectStudyCountCommon.sql&where="},
    Pair{"file=SelectKyLogTraditional.sql&where=", "file=SelectKyLogTraditionalCommon.sql&where="},
    Pair{"file=SelectRefPatient.sql&where=", "file=SelectRefPatientCommon.sql&where="},
};

// In this order: the quote doubling comes last, over the whole text.
constexpr std::array kWhereRewrites{
    Pair{"PatientInfo.Patient_ID", "CP.P_ID"},
    Pair{"PatientInfo.Patient_Name", "CP.P_NAME"},
    Pair{"PatientInfo.Patient_Kana", "CP.P_NAME_KANA"},
    Pair{"PatientInfo.Patient_Alphabet", "CP.P_NAME_ALPHA"},
    Pair{"PatientInfo.Patient_Birth_Date", "CP.P_BIRTH_DATE"},
    Pair{"PatientInfo.Patient_Sex", "CP.P_SEX"},
    Pair{"StudyInfo.", "SI."},
    Pair{"BaseInfo.", "BI."},
    Pair{"'", "''"},
};

// The search resumes after the inserted text; otherwise replacing ' by '' would match its own
// output and never end.
void replaceEvery(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool isCommonDBRequest(bool applies) {
    return applies && util::isUseCommonDB();
}

std::string getSqlTemplate(const std::string& request, bool applies) {
    if (isCommonDBRequest(applies))
        for (const auto& [plain, common] : kTemplates)
            if (request == plain)
                return common;
    return request;
}

std::string getSqlFunctionName(const std::string& function, bool applies) {
    return isCommonDBRequest(applies) && function == "sqlminus" ? "sqlminus_common" : function;
}

std::string convertWhereForCommonDB(const std::string& where, bool applies) {
    std::string text = where;
    // For example, PatientInfo.Patient_Sex = 'M' becomes CP.P_SEX = ''M''.
    if (isCommonDBRequest(applies))
        for (const auto& [from, to] : kWhereRewrites)
            replaceEvery(text, from, to);
    return text;
}
