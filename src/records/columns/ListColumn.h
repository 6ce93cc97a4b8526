#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

/// One row of a list column table (study, series): which record column a list column shows,
/// how it orders, its default look and its title. A table ends with a row whose key is null.
struct ListColumn {
    /// Program modes whose column-list editor offers the row (bit set).
    int modes = 0;
    /// Title in the language current when the table was built; settings may replace it.
    std::string title;
    /// Name by which the settings refer to the column; null in the end row.
    const char* key = nullptr;
    /// Record column, or -1 for a column the list draws itself.
    int column = 0;
    int compareType = 0;
    /// 0 left, 1 right, 2 centre.
    int align = 0;
    int width = 0;
    /// DICOM attributes shown, "ggggeeeeVR" entries joined by ","; null when none.
    const char* dicomTags = nullptr;
    bool flag = false;
};

/// A row as a table is written down: the title by message id (or a fixed text), looked up in
/// the current language when the table is built.
struct ListColumnSource {
    int modes;
    int titleId; ///< kNoColumnTitle: fixedTitle, or an empty title when that is null
    const char* fixedTitle;
    const char* key;
    int column;
    int compareType;
    int align;
    int width;
    const char* dicomTags;
    bool flag;
};

inline constexpr int kNoColumnTitle = -1;
/// The record column of a row that the list draws itself.
inline constexpr int kListDrawnColumn = -1;

/// The rows with their titles, followed by the end row.
std::vector<ListColumn> buildListColumns(const ListColumnSource* sources, std::size_t count);
template <std::size_t N> std::vector<ListColumn> buildListColumns(const ListColumnSource (&sources)[N]) {
    return buildListColumns(sources, N);
}

/// Alignments of a list column.
enum ListAlign : int { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2 };

/// Replaces the title of every row whose key the map holds; other keys are ignored.
void applyListColumnTitles(ListColumn* table, const std::map<std::string, std::string>& titles);
/// The first row of a table with the key, or null.
const ListColumn* findListColumn(const ListColumn* table, const std::string& key);
