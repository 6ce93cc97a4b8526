/*
 * Appends a text to an index line, whole when it holds no comma or line break and otherwise byte
 * by byte with those replaced.
 */
#include "records/study/IndexValue.h"

namespace records {

void appendIndexValue(std::string& out, std::string_view text) {
    if (text.find_first_of(",\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            out += "^c^";
        } else if (c == '\r' || c == '\n') {
            out += "^n^";
            // Skips the LF of a CR LF pair, so the pair leaves one mark and not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
}

} // namespace records
