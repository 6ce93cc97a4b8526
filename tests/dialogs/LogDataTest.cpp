// Operation log rows from answers written by an independent Python writer of the record stream
// (nine, ten and eleven fields a row), and the log list's free-text filter and sort.

#include <gtest/gtest.h>

#include <memory>

#include "DialogTestSupport.h"
#include "core/streams/MemZubStream.h"
#include "dialogs/LogData.h"
#include "dialogs/LogListCtrl.h"
#include "dialogs/LogViewDlg.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"

namespace log_data_test {

using dialogs::LogData;
using dialogs::LogDataHandler;

/// The record stream of one result, written by Python from rows of fields (CP932).
std::string pythonAnswer(const std::string& rowsLiteral) {
    // length() writes seven bits a byte, highest group first, with the top bit set on each byte
    // but the last: 200 becomes 81 48. The rows are pasted into the script as Python source, so
    // the caller passes a valid list of lists. The stream comes back as hex, because printed text
    // could not carry its raw bytes.
    const kytest::RunResult written = kytest::runPython(R"(
import sys
def length(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7f) | 0x80)
        n >>= 7
    return bytes(out)
def rec(tag, payload=b''):
    return bytes([tag]) + length(len(payload)) + payload
rows = )" + rowsLiteral + R"(
out = rec(1)
for row in rows:
    out += rec(3) + b''.join(rec(5, f.encode('cp932')) for f in row) + rec(4)
print((out + b'\x02').hex())
)");
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(written.exitCode, 0) << written.err;
    std::string hex = written.out;
    // print() ends its line with a newline, which is not a hex digit.
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
        hex.pop_back();
    return kytest::fromHex(hex);
}

// Owns the rows that the handler hands over as raw pointers, and frees them also when parse throws
// or an ASSERT leaves the test early. Pass it by reference: a copy would delete the same rows
// twice.
struct Rows {
    std::vector<LogData*> items;
    ~Rows() {
        for (LogData* row : items)
            delete row;
    }
};

// An exception passes through to the test, and the rows finished before it stay in rows, where the
// failure tests count them.
void parse(const std::string& answer, Rows& rows, const ZubRequester* requester) {
    MemZubStream stream;
    stream.attach(answer.data(), answer.size());
    LogDataHandler handler(rows.items, requester);
    handler.parse(stream);
}

class LogDataTest : public ::testing::Test {
protected:
    // The name becomes the server column of a row that has no tenth field.
    LogDataTest() {
        util::loadMessageTable("en");
        requester.setName("本院");
    }
    ZubRequester requester{nullptr};
};

TEST_F(LogDataTest, NineAndTenFieldsFillTheColumns) {
    Rows rows;
    // The first row has nine fields, the second ten, the third two. The dates come both with and
    // without slashes and have to end up in the same form.
    parse(pythonAnswer("[['20240301 101500', '0012', '山田^太郎', '20240229', 'CT', 'u1', 'WS01', 'login',"
                       " 'a, \"b\"'],"
                       " ['2024/03/02 080000', 'P2', '', '', 'MR', 'u2', 'WS02', 'view', 'x', '分院'],"
                       " ['20240303', 'P3']]"),
          rows, &requester);
    ASSERT_EQ(rows.items.size(), 3u);
    const LogData& first = *rows.items[0];
    EXPECT_EQ(first.getValue(LogData::kDateTime), "2024/03/01 10:15:00");
    EXPECT_EQ(first.getValue(LogData::kPatientId), "0012");
    EXPECT_EQ(first.getValue(LogData::kPatientName), "山田^太郎");
    EXPECT_EQ(first.getValue(LogData::kStudyDate), "2024/02/29");
    EXPECT_EQ(first.getValue(LogData::kAction), "login");
    EXPECT_EQ(first.getValue(LogData::kNote), "a, \"b\"");
    EXPECT_EQ(first.detail, "a, \"b\"");
    EXPECT_EQ(first.getValue(LogData::kServerName), "本院");
    EXPECT_EQ(rows.items[1]->getValue(LogData::kDateTime), "2024/03/02 08:00:00");
    EXPECT_EQ(rows.items[1]->getValue(LogData::kStudyDate), "");
    EXPECT_EQ(rows.items[1]->getValue(LogData::kServerName), "分院") << "a tenth field names the server";
    // A row that ends early keeps the fields it brought and leaves the rest empty.
    EXPECT_EQ(rows.items[2]->getValue(LogData::kPatientId), "P3");
    EXPECT_EQ(rows.items[2]->getValue(LogData::kAction), "");
    EXPECT_EQ(rows.items[2]->detail, "");
}

TEST_F(LogDataTest, AnEleventhFieldFailsKeepingTheRowsBefore) {
    Rows rows;
    const std::string answer =
        pythonAnswer("[['20240301 101500', 'P1', 'N', '', 'CT', 'u', 'w', 'login', 'd'],"
                     " ['20240301 101501', 'P2', 'N', '', 'CT', 'u', 'w', 'login', 'd', 's',"
                     " 'extra']]");
    try {
        parse(answer, rows, &requester);
        FAIL() << "no error";
    } catch (const ZubReadException& e) {
        EXPECT_EQ(std::string(e.what()), util::getMessage(951));
    }
    // P2 had ten good fields when the eleventh came, yet it is not in the list: a row counts once
    // it is complete.
    ASSERT_EQ(rows.items.size(), 1u);
    EXPECT_EQ(rows.items[0]->getValue(LogData::kPatientId), "P1");
}

TEST_F(LogDataTest, AClaimedLengthWithoutItsBytesFailsWithoutTakingIt) {
    Rows rows;
    // A field that claims 2 GB less one byte and brings ten.
    const std::string answer = std::string("\x01\x00\x03\x00\x05\x87\xff\xff\xff\x7f", 10) + "0123456789";
    // The length bytes 87 ff ff ff 7f give 7 * 2^28 + (2^28 - 1) = 2147483647, while the stream
    // ends ten bytes later.
    EXPECT_THROW(parse(answer, rows, &requester), ZubReadException);
    EXPECT_TRUE(rows.items.empty());
}

TEST_F(LogDataTest, AFieldOutsideARowIsABrokenAnswer) {
    // Result begin, row begin, field, row end, then fields with no row begun.
    const struct {
        const char* name;
        // Holds zero bytes, hence the explicit sizes. The literals are split before a and b, which
        // would otherwise be read as further digits of the hex escape.
        std::string answer;
        // Rows closed by a row end before the bad field. In the second case a new result begins
        // while the row is still open, so that row is dropped and the count is 0.
        std::size_t rowsKept;
    } cases[] = {
        {"after a row end",
         std::string("\x01\x00\x03\x00\x05\x01"
                     "a\x04\x00\x05\x01"
                     "b\x02",
                     13),
         1},
        {"after a result begin",
         std::string("\x01\x00\x03\x00\x05\x01"
                     "a\x01\x00\x05\x01"
                     "b\x02",
                     13),
         0},
        {"after two rows",
         std::string("\x01\x00\x03\x00\x05\x01"
                     "a\x04\x00\x03\x00\x05\x01"
                     "b\x04\x00"
                     "\x05\x00\x05\x00\x02",
                     21),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows;
        try {
            parse(c.answer, rows, &requester);
            FAIL() << "no error";
        } catch (const ZubReadException& e) {
            EXPECT_EQ(std::string(e.what()), "unexpected tag(0x05)");
        }
        EXPECT_EQ(rows.items.size(), c.rowsKept);
    }
}

class LogListTest : public LogDataTest {
protected:
    LogListTest() {
        // The rows arrive out of time order (09, 10, 11, 08 o'clock), so a list that did not sort
        // would show.
        parse(pythonAnswer("[['20240301 090000', 'P1', 'A', '', 'CT', 'u1', 'WS', 'login', ''],"
                           " ['20240301 100000', 'P2', 'B', '', 'CT', 'u1', 'WS', 'view', 'catalog opened'],"
                           " ['20240301 110000', 'P3', 'C', '', 'CT', 'u1', 'WS', 'logout', ''],"
                           " ['20240301 080000', 'P4', 'D', '', 'CT', 'u1', 'WS', 'print', 'LOG kept']]"),
              rows, &requester);
        // The settings map is empty, so the columns and the sort given here apply; the minus makes
        // DATETIME descending.
        list.loadColumns(
            empty, "", "LISTDATA",
            "DATETIME,PATIENTID,PATIENTNAME,STUDYDATE,MODALITY,USER,PLACE,ACTION,NOTE,SERVER_NAME",
            "SORTDATA", "-DATETIME", std::vector<std::string>{});
        list.enableSort(true, false);
    }
    std::vector<std::string> shownIds() {
        std::vector<std::string> ids;
        for (int row = 0; row < list.getItemCount(); ++row)
            ids.push_back(list.getItemText(row, 1));
        return ids;
    }
    // Declared before the list, so it is destroyed after the list that was filled from it.
    Rows rows;
    IniFileMap empty;
    dialogs::LogListCtrl list{dialogs::LogViewDlg::getColumnTable(nullptr)};
};

TEST_F(LogListTest, TheSearchTextIsFoundByteForByteInAnyColumn) {
    // For "log" the hits are login, logout and the note "catalog opened"; "LOG kept" differs in
    // case and stays out. "2024/03/01 10" finds P2 because the text shown in the column is
    // searched, not the 20240301 100000 of the answer.
    const struct {
        const char* text;
        std::vector<std::string> ids;
    } cases[] = {
        {"", {"P3", "P2", "P1", "P4"}},
        {"log", {"P3", "P2", "P1"}},
        {"LOG", {"P4"}},
        {"P4", {"P4"}},
        {"2024/03/01 10", {"P2"}},
        {"none", {}},
    };
    for (const auto& c : cases) {
        list.setSearchText(c.text);
        list.refill(rows.items);
        EXPECT_EQ(shownIds(), c.ids) << c.text;
    }
    // The last search text matched nothing, so four rows show that it was cleared.
    list.clearFilters();
    list.refill(rows.items);
    EXPECT_EQ(shownIds().size(), 4u);
}

TEST_F(LogListTest, AHeaderClickSortsTheShownRows) {
    list.refill(rows.items);
    // Column 1 holds the patient IDs; their ascending order replaces newest first.
    list.sortByColumn(1, true);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(list.sortMarkOf(1), 5);
}

} // namespace log_data_test
