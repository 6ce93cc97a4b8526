/*
 * Walks the text once with a single index. The outer loop skips blanks and starts an argument; the
 * inner loop builds it until a blank outside quotes or the end of the text, so an unclosed quote
 * runs to the end.
 */
#include "platform/os/CommandLine.h"

namespace platform {

std::vector<std::string> splitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    // With three backslashes before a quote, one backslash and a literal quote are
                    // added. With two, one backslash is added and the quote stays unread, so the
                    // next round toggles quoting.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) {
                break;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, so a bare "" gives an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

} // namespace platform
