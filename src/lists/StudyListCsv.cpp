/*
 * Builds the CSV text of a list control in memory. The title line and the rows go through the same
 * line builder, so they share columns, separators and quoting.
 */
#include "lists/StudyListCsv.h"

#include "controls/CListCtrlEx.h"

namespace {

/// Column 0 is the row number column; the file starts with the column after it.
constexpr int kFirstColumn = 1;

} // namespace

// For the value a"b the result is "a""b", or ="a""b" with the equals form. Commas and line breaks
// need no escape inside the quotes.
std::string StudyListCsv::field(const std::string& value, bool equalsForm) {
    std::string quoted = equalsForm ? "=\"" : "\"";
    for (const char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string StudyListCsv::text(const CListCtrlEx& list, bool equalsForm) {
    const int columns = static_cast<int>(list.columns().size());
    std::string out;
    auto appendLine = [&](auto cellOf) {
        for (int column = kFirstColumn; column < columns; ++column) {
            if (column > kFirstColumn) {
                out += ',';
            }
            out += field(cellOf(column), equalsForm);
        }
        out += "\r\n";
    };
    appendLine([&](int column) { return list.headerTitle(column); });
    for (int row = 0; row < list.getItemCount(); ++row) {
        appendLine([&](int column) { return list.getItemText(row, column); });
    }
    return out;
}
