/*
 * Defines the columns of the series list in a full and a compact form and hands them out as two
 * tables. The constant rows are only the source: buildListColumns() turns them into modifiable
 * columns the first time a table is requested. Both tables are then shared by the whole process,
 * so a title set through setColumnTitles() shows wherever they are used.
 */
#include <vector>

#include "records/SeriesInfo.h"

namespace {

// clang-format off
constexpr ListColumnSource kSeriesColumns[] = {
    {0, kNoColumnTitle, nullptr, "Index", -1, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, 101, nullptr, "SERIES_IUID", 0, kCompareText, kAlignLeft, 70, "0020000EUI", false},
    {0, 102, nullptr, "SERIES_NUMBER", 1, kCompareAge, kAlignLeft, 80, "00200011IS", false},
    {0, 103, nullptr, "MODALITY", 16, kCompareText, kAlignLeft, 80, "00080060CS", false},
    {0, 104, nullptr, "BUI", 2, kCompareText, kAlignLeft, 80, "00180015CS", false},
    {0, 105, nullptr, "PROTOCOL_NAME", 4, kCompareText, kAlignLeft, 80, "00181030LO", false},
    {0, 106, nullptr, "SERIES_DESCRIPTION", 8, kCompareText, kAlignLeft, 80, "0008103ELO", false},
    {0, 107, nullptr, "SERIES_TIME", 10, kCompareText, kAlignLeft, 80, "00080031TM", false},
    {0, 108, nullptr, "SLICE_THICKNESS", 14, kCompareDecimal, kAlignRight, 50, "00180050DS", false},
    {0, 109, nullptr, "IMAGE_COUNT", 15, kCompareInteger, kAlignRight, 50, "00201209IS", false},
    {0, 46, nullptr, "CREATE_DATETIME", 6, kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 47, nullptr, "UPDATE_DATETIME", 7, kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 3027, nullptr, "SOP_EXISTS_STATUS", 18, kCompareText, kAlignLeft, 80, nullptr, false},
    {0, 110, nullptr, "ANNOTATION_MARK", 19, kCompareText, kAlignCentre, 50, "", false},
};

// Compared with the full table this one adds the Mark row, leaves out SERIES_TIME and gives the
// UID and number rows literal titles instead of title numbers. Rows that appear in both tables
// carry the same column number and comparison kind, so keep them in step when changing either.
constexpr ListColumnSource kCompactSeriesColumns[] = {
    {0, kNoColumnTitle, nullptr, "Index", -1, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, kNoColumnTitle, nullptr, "Mark", -1, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, kNoColumnTitle, "UID", "SERIES_IUID", 0, kCompareText, kAlignLeft, 70, "0020000EUI", false},
    {0, kNoColumnTitle, "No", "SERIES_NUMBER", 1, kCompareAge, kAlignLeft, 80, "00200011IS", false},
    {0, 850, nullptr, "MODALITY", 16, kCompareText, kAlignLeft, 80, "00080060CS", false},
    {0, 851, nullptr, "BUI", 2, kCompareText, kAlignLeft, 80, "00180015CS", false},
    {0, 852, nullptr, "PROTOCOL_NAME", 4, kCompareText, kAlignLeft, 80, "00181030LO", false},
    {0, 853, nullptr, "SERIES_DESCRIPTION", 8, kCompareText, kAlignLeft, 80, "0008103ELO", false},
    {0, 854, nullptr, "SLICE_THICKNESS", 14, kCompareDecimal, kAlignRight, 50, "00180050DS", false},
    {0, 855, nullptr, "IMAGE_COUNT", 15, kCompareInteger, kAlignRight, 50, "00201209IS", false},
    {0, 46, nullptr, "CREATE_DATETIME", 6, kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 47, nullptr, "UPDATE_DATETIME", 7, kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 3027, nullptr, "SOP_EXISTS_STATUS", 18, kCompareText, kAlignLeft, 80, nullptr, false},
    {0, 856, nullptr, "ANNOTATION_MARK", 19, kCompareText, kAlignCentre, 50, "", false},
};
// clang-format on

} // namespace

// The static vector is built once, on the first call, and C++ makes that initialisation
// thread-safe. The caller gets a pointer into it and must not free it; the pointer carries no
// length and would dangle if the vector were ever resized.
ListColumn* SeriesInfo::getColumnTable() {
    static std::vector<ListColumn> table = buildListColumns(kSeriesColumns);
    return table.data();
}

// This has its own static vector, so changes to its columns do not touch the full table.
ListColumn* SeriesInfo::getCompactColumnTable() {
    static std::vector<ListColumn> table = buildListColumns(kCompactSeriesColumns);
    return table.data();
}

// Going through the getters builds a table that was not requested yet, so titles can be set before
// the first list is shown. Both calls are needed because the tables share no columns.
void SeriesInfo::setColumnTitles(const std::map<std::string, std::string>& titles) {
    applyListColumnTitles(getColumnTable(), titles);
    applyListColumnTitles(getCompactColumnTable(), titles);
}
