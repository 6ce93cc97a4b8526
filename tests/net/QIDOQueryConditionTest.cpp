/*
 * Checks the query string that a QIDO search condition is turned into, once character for
 * character and once as Python's URL parser reads it back. A table of conditions goes through
 * makeQueryString, the strings are collected, and one call hands them all to Python, whose results
 * are matched to the table by index. A second test assigns one condition to another and compares
 * the strings both produce. Python has to be available when the tests run.
 */
#include "net/QIDOQueryCondition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// The two expectations cover different things: query fixes the encoding and the order of the keys,
// values fixes what is left after decoding. A space, for example, is sent as "P+1" and comes back
// as "P 1".
struct QueryCase {
    const char* description;
    QIDOQueryCondition condition;
    bool fuzzy;
    const char* query;  ///< exactly as sent
    const char* values; ///< what a URL parser gives back: "key=value" joined by "|"
};

// The arguments are positional and do not follow the order of the query string: the accession
// number is third here but is sent before the name and the patient id. Dates left out stay unset.
QIDOQueryCondition makeCondition(const std::string& name, const std::string& id, const std::string& accession,
                                 const std::string& modalities, const std::string& uid,
                                 ConditionDate from = {}, ConditionDate to = {}) {
    QIDOQueryCondition condition;
    condition.patientName = name;
    condition.patientId = id;
    condition.accessionNumber = accession;
    condition.modalities = modalities;
    condition.studyInstanceUid = uid;
    condition.studyDateFrom = from;
    condition.studyDateTo = to;
    return condition;
}

std::vector<QueryCase> queryCases() {
    const ConditionDate april1 = ConditionDate::of(2024, 4, 1);
    const ConditionDate april30 = ConditionDate::of(2024, 4, 30);
    // A date marked invalid is not the same state as an unset one, yet it is expected to be
    // treated alike: with a valid last date it gives "-20240430".
    const ConditionDate invalid{ConditionDate::Invalid, {}};
    // Keys are expected in one fixed order: date, accession number, modalities, name, patient id,
    // study UID. A fuzzy search puts asterisks around the name and adds fuzzymatching=true right
    // after it; the first case shows that without a name fuzzy adds nothing.
    return {
        {"nothing set", {}, true, "", ""},
        {"first date only", makeCondition("", "", "", "", "", april1), false, "00080020=20240401-",
         "00080020=20240401-"},
        {"last date only", makeCondition("", "", "", "", "", {}, april30), false, "00080020=-20240430",
         "00080020=-20240430"},
        {"same first and last date", makeCondition("", "", "", "", "", april1, april1), false,
         "00080020=20240401", "00080020=20240401"},
        {"date range", makeCondition("", "", "", "", "", april1, april30), false,
         "00080020=20240401-20240430", "00080020=20240401-20240430"},
        {"invalid first date is no condition", makeCondition("", "", "", "", "", invalid, april30), false,
         "00080020=-20240430", "00080020=-20240430"},
        {"accession before patient id", makeCondition("", "P001", "A9", "", ""), false,
         "00080050=A9&00100020=P001", "00080050=A9|00100020=P001"},
        {"modalities joined by comma", makeCondition("", "", "", "CT,MR", ""), false, "00080061=CT%2CMR",
         "00080061=CT,MR"},
        {"plain name", makeCondition("Yamada^Taro", "", "", "", ""), false, "00100010=Yamada%5ETaro",
         "00100010=Yamada^Taro"},
        {"fuzzy name in the middle", makeCondition("Yamada", "P 1", "", "", "1.2.3"), true,
         "00100010=*Yamada*&fuzzymatching=true&00100020=P+1&0020000D=1.2.3",
         "00100010=*Yamada*|fuzzymatching=true|00100020=P 1|0020000D=1.2.3"},
        {"japanese name encoded once", makeCondition("山田", "", "", "", ""), true,
         "00100010=*%E5%B1%B1%E7%94%B0*&fuzzymatching=true", "00100010=*山田*|fuzzymatching=true"},
        {"reserved characters in values", makeCondition("O'Brien&Co", "A=B", "#1", "", ""), false,
         "00080050=%231&00100010=O%27Brien%26Co&00100020=A%3DB",
         "00080050=#1|00100010=O'Brien&Co|00100020=A=B"},
        {"every piece in order", makeCondition("N", "I", "A", "CT", "1.2", april1, april30), false,
         "00080020=20240401-20240430&00080050=A&00080061=CT&00100010=N&00100020=I&0020000D=1.2",
         "00080020=20240401-20240430|00080050=A|00080061=CT|00100010=N|00100020=I|0020000D=1.2"},
    };
}

} // namespace

// Strings are decoded as ASCII before parsing, so a raw byte of the Japanese name left unencoded
// would fail there. Blank values are kept, so a key sent without a value would show up.
TEST(QIDOQueryConditionTest, QueryStringsReadBackByPython) {
    const std::vector<QueryCase> cases = queryCases();
    std::vector<std::string> queries;
    for (const QueryCase& c : cases) {
        // The text put in beforehand shows that the call replaces its output rather than appending
        // to it, even when the condition is empty.
        std::string query = "left over";
        c.condition.makeQueryString(c.fuzzy, query);
        EXPECT_EQ(query, c.query) << c.description;
        queries.push_back(query);
    }
    // The standard library's parser is the reference for what a server reads from the string.
    const std::vector<std::string> parsed =
        kytest::pythonForEach("import urllib.parse\n"
                              "pairs = urllib.parse.parse_qsl(b.decode('ascii'), keep_blank_values=True)\n"
                              "out = '|'.join(k + '=' + v for k, v in pairs).encode('utf-8').hex()",
                              queries);
    // Results come back in the order of the inputs, which is what lets one index serve both lists.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(kytest::fromHex(parsed[i]), cases[i].values) << cases[i].description;
}

// All seven members are set, because one left at its default would compare equal even if the
// assignment missed it.
TEST(QIDOQueryConditionTest, CopyKeepsEveryMember) {
    QIDOQueryCondition condition = makeCondition("N", "I", "A", "CT", "1.2", ConditionDate::of(2024, 4, 1),
                                                 ConditionDate::of(2024, 4, 2));
    QIDOQueryCondition copy;
    copy = condition;
    // Self-assignment must leave the members intact.
    copy = copy;
    std::string original;
    std::string copied;
    condition.makeQueryString(true, original);
    copy.makeQueryString(true, copied);
    EXPECT_EQ(copied, original);
    // Without this, two empty strings would pass as an equal copy.
    EXPECT_FALSE(copied.empty());
}
