/*
 * Checks a store of translated statements against the plain translator, with a run of requests on
 * one shared store. The order of the requests matters: they repeat a text, switch its dialect and
 * back, overrun the entry limit, then exceed the byte limit with one text. After each of these the
 * answer must still equal a fresh translation.
 */
#include "platform/db/internal/TranslatedStatements.h"
#include "platform/db/TsqlTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace translated_statements_test {

using platform::db::Dialect;
using platform::db::translateTsql;
using platform::db::internal::TranslatedStatements;

const char* const kTop = "SELECT TOP 1 a FROM t ORDER BY [b]";

// Every answer is the translation of the text asked for, in the dialect asked for, whether it
// was kept, replaced on a dialect change, or forgotten when the room ran out.
TEST(TranslatedStatementsTest, AnswersTheTranslationOfTheTextAndDialectAskedFor) {
    TranslatedStatements statements;
    struct Ask {
        std::string tsql;
        Dialect dialect;
    };
    std::vector<Ask> asks = {{kTop, Dialect::SQLite},
                             {kTop, Dialect::SQLite},
                             {kTop, Dialect::PostgreSQL},
                             {kTop, Dialect::SQLite}};
    // Two more distinct texts than kMaxEntries, so the store cannot hold them all and the next
    // request for kTop comes after the limit was passed.
    for (std::size_t i = 0; i < TranslatedStatements::kMaxEntries + 2; ++i)
        asks.push_back({"SELECT TOP " + std::to_string(i + 1) + " a FROM t", Dialect::PostgreSQL});
    asks.push_back({kTop, Dialect::PostgreSQL});
    // The leading blanks alone fill kMaxBytes, so this text is larger than the whole byte limit.
    asks.push_back({std::string(TranslatedStatements::kMaxBytes, ' ') + kTop, Dialect::SQLite});
    asks.push_back({kTop, Dialect::SQLite});
    for (const Ask& ask : asks) {
        const auto statement = statements.get(ask.tsql, ask.dialect);
        ASSERT_NE(statement, nullptr);
        EXPECT_EQ(statement->text, translateTsql(ask.tsql, ask.dialect)) << ask.tsql.substr(0, 40);
        ASSERT_NE(statement->names, nullptr);
    }
}

TEST(TranslatedStatementsTest, TranslatesARepeatedTextOnce) {
    TranslatedStatements statements;
    const auto first = statements.get(kTop, Dialect::SQLite);
    // Compares the returned pointers, not the texts: an equal pointer shows that the kept
    // statement was handed out again.
    EXPECT_EQ(statements.get(kTop, Dialect::SQLite), first);
    EXPECT_NE(statements.get(kTop, Dialect::PostgreSQL), first);
}

} // namespace translated_statements_test
