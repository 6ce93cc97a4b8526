/*
 * Turns a text into one CSV cell, either plain or as a ="..." formula. Both forms share the
 * doubling of quotes.
 */
#include "dialogs/CsvCells.h"

namespace dialogs {

namespace {

constexpr const char* kCellEnds = ",\"\r\n";

std::string doubledQuotes(const std::string& text) {
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (c == '"')
            doubled += '"';
    }
    return doubled;
}

/// RFC 4180 quoting: the cell in double quotes with its own quotes doubled.
std::string quoteCell(const std::string& cell) {
    return "\"" + doubledQuotes(cell) + "\"";
}

} // namespace

std::string csvCell(const std::string& text) {
    std::string cell = text;
    // The apostrophe goes in before the quoting, so =1,2 becomes "'=1,2".
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@'))
        cell.insert(0, "'");
    return cell.find_first_of(kCellEnds) == std::string::npos ? cell : quoteCell(cell);
}

std::string csvTextFormula(const std::string& text) {
    const std::string formula = "=\"" + doubledQuotes(text) + "\"";
    // Tests the text, not the formula, whose own quotes would always match: 007 gives ="007", a,b
    // gives "=""a,b""".
    return text.find_first_of(kCellEnds) == std::string::npos ? formula : quoteCell(formula);
}

} // namespace dialogs
