/*
 * Converts between a stored one-line setting and the text of a multi-line edit.
 */
#include "dialogs/ConfigLines.h"

#include <vector>

#include "core/text/TextUtil.h"

namespace dialogs {

namespace {

constexpr char kConfigLinesLineBreak[] = "<BR>";

} // namespace

std::string editTextOfLines(const std::string& stored) {
    std::vector<std::string> lines;
    util::split(lines, stored, kConfigLinesLineBreak);
    std::string text;
    for (const std::string& line : lines)
        if (!line.empty())
            text += line + "\r\n";
    return text;
}

// Text from editTextOfLines ends in CR LF, so a round trip drops blank lines but leaves a marker
// after the last line.
std::string linesOfEditText(const std::string& text) {
    std::string stored;
    for (char c : text) {
        if (c == '\n')
            stored += kConfigLinesLineBreak;
        else if (c != '\r')
            stored += c;
    }
    return stored;
}

} // namespace dialogs
