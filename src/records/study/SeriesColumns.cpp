/*
 * Describes the columns of the series list in two layouts, a full and a compact one, and hands
 * them out as tables that can be retitled. The constant sources are turned into ListColumn vectors
 * on first use, and these static vectors are then shared by all callers. Rows of both layouts are
 * tied together by their key texts, through which setColumnTitles finds them. The series number is
 * compared as kCompareAge, a type that SeriesInfo::compare handles itself by passing both numbers
 * to a comparison that splits at "-".
 */
#include <vector>

#include "records/study/SeriesInfo.h"

namespace {
// The series enumerators stay in a namespace of their own: a batch of the records library also
// holds the study tables, whose columns have the same names.
namespace series_columns {

using enum SeriesColumn;

// clang-format off
constexpr ListColumnSource kSeriesColumns[] = {
    {0, kNoColumnTitle, nullptr, "Index", kListDrawnColumn, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, 101, nullptr, "SERIES_IUID", columnIndex(SeriesIuid), kCompareText, kAlignLeft, 70, "0020000EUI", false},
    {0, 102, nullptr, "SERIES_NUMBER", columnIndex(SeriesNumber), kCompareAge, kAlignLeft, 80, "00200011IS", false},
    {0, 103, nullptr, "MODALITY", columnIndex(Modality), kCompareText, kAlignLeft, 80, "00080060CS", false},
    {0, 104, nullptr, "BUI", columnIndex(Bui), kCompareText, kAlignLeft, 80, "00180015CS", false},
    {0, 105, nullptr, "PROTOCOL_NAME", columnIndex(ProtocolName), kCompareText, kAlignLeft, 80, "00181030LO", false},
    {0, 106, nullptr, "SERIES_DESCRIPTION", columnIndex(SeriesDescription), kCompareText, kAlignLeft, 80, "0008103ELO", false},
    {0, 107, nullptr, "SERIES_TIME", columnIndex(SeriesTime), kCompareText, kAlignLeft, 80, "00080031TM", false},
    {0, 108, nullptr, "SLICE_THICKNESS", columnIndex(SliceThickness), kCompareDecimal, kAlignRight, 50, "00180050DS", false},
    {0, 109, nullptr, "IMAGE_COUNT", columnIndex(ImageCount), kCompareInteger, kAlignRight, 50, "00201209IS", false},
    {0, 46, nullptr, "CREATE_DATETIME", columnIndex(CreateDateTime), kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 47, nullptr, "UPDATE_DATETIME", columnIndex(UpdateDateTime), kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 3027, nullptr, "SOP_EXISTS_STATUS", columnIndex(SopExistsStatus), kCompareText, kAlignLeft, 80, nullptr, false},
    {0, 110, nullptr, "ANNOTATION_MARK", columnIndex(AnnotationMark), kCompareText, kAlignCentre, 50, "", false},
};

// Differs from the full layout by a second drawn column, "Mark", by fixed titles for the UID and
// the number, by its own title numbers 850 to 856, and by having no series time. Keys and value
// columns of the shared rows are the same as above and should be changed in both tables together.
// Drawn columns carry kListDrawnColumn where the others name a value column.
constexpr ListColumnSource kCompactSeriesColumns[] = {
    {0, kNoColumnTitle, nullptr, "Index", kListDrawnColumn, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, kNoColumnTitle, nullptr, "Mark", kListDrawnColumn, kCompareText, kAlignLeft, 20, nullptr, false},
    {0, kNoColumnTitle, "UID", "SERIES_IUID", columnIndex(SeriesIuid), kCompareText, kAlignLeft, 70, "0020000EUI", false},
    {0, kNoColumnTitle, "No", "SERIES_NUMBER", columnIndex(SeriesNumber), kCompareAge, kAlignLeft, 80, "00200011IS", false},
    {0, 850, nullptr, "MODALITY", columnIndex(Modality), kCompareText, kAlignLeft, 80, "00080060CS", false},
    {0, 851, nullptr, "BUI", columnIndex(Bui), kCompareText, kAlignLeft, 80, "00180015CS", false},
    {0, 852, nullptr, "PROTOCOL_NAME", columnIndex(ProtocolName), kCompareText, kAlignLeft, 80, "00181030LO", false},
    {0, 853, nullptr, "SERIES_DESCRIPTION", columnIndex(SeriesDescription), kCompareText, kAlignLeft, 80, "0008103ELO", false},
    {0, 854, nullptr, "SLICE_THICKNESS", columnIndex(SliceThickness), kCompareDecimal, kAlignRight, 50, "00180050DS", false},
    {0, 855, nullptr, "IMAGE_COUNT", columnIndex(ImageCount), kCompareInteger, kAlignRight, 50, "00201209IS", false},
    {0, 46, nullptr, "CREATE_DATETIME", columnIndex(CreateDateTime), kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 47, nullptr, "UPDATE_DATETIME", columnIndex(UpdateDateTime), kCompareDateTime, kAlignLeft, 120, nullptr, false},
    {0, 3027, nullptr, "SOP_EXISTS_STATUS", columnIndex(SopExistsStatus), kCompareText, kAlignLeft, 80, nullptr, false},
    {0, 856, nullptr, "ANNOTATION_MARK", columnIndex(AnnotationMark), kCompareText, kAlignCentre, 50, "", false},
};
// clang-format on

} // namespace series_columns
using series_columns::kCompactSeriesColumns;
using series_columns::kSeriesColumns;
} // namespace

// Each call returns the same table, so a change made through the pointer is seen by all users of
// the full layout. The vector is not resized here after it is built, which keeps the pointer
// valid.
ListColumn* SeriesInfo::getColumnTable() {
    static std::vector<ListColumn> table = buildListColumns(kSeriesColumns);
    return table.data();
}

// A vector of its own: changes made to this table do not reach the full one.
ListColumn* SeriesInfo::getCompactColumnTable() {
    static std::vector<ListColumn> table = buildListColumns(kCompactSeriesColumns);
    return table.data();
}

// Both tables get the same map, so a series column has the same configured title in either layout.
// A key found in one table alone, such as "SERIES_TIME", has no counterpart to retitle in the
// other. Tables not used so far are built by this call.
void SeriesInfo::setColumnTitles(const std::map<std::string, std::string>& titles) {
    applyListColumnTitles(getColumnTable(), titles);
    applyListColumnTitles(getCompactColumnTable(), titles);
}
