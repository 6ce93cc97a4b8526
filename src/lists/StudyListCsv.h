#pragma once

#include <string>

class CListCtrlEx;

/// The study list as the user sees it (visible columns after the row number, rows in their
/// current order and filtering) as CSV text: a title line, then one line per row, each line
/// ended by CR LF. Every field is quoted, its inner quotes doubled; with the equals form
/// ("=\"...\"") a spreadsheet keeps the text as it is instead of reading it as a number.
class StudyListCsv {
public:
    static std::string text(const CListCtrlEx& list, bool equalsForm);
    static std::string field(const std::string& value, bool equalsForm);
};
