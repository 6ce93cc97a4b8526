/*
 * Keeps placeholder values in a sorted map and fills a text in one scan that copies plain text and
 * swaps known names for their values.
 */
#include "profiles/ToolPlaceholders.h"

#include "core/text/TextUtil.h"

void ToolPlaceholders::set(const std::string& name, const std::string& value, bool replace) {
    if (replace)
        m_values[name] = value;
    else
        m_values.emplace(name, value);
}

std::string ToolPlaceholders::fill(const std::string& text, bool urlEncoded) const {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string::npos)
            break;
        out.append(text, pos, open - pos);
        const std::size_t close = text.find('%', open + 1);
        // A last "%" without a partner ends the scan; the append after the loop copies it and the
        // rest.
        if (close == std::string::npos) {
            pos = open;
            break;
        }
        const auto found = m_values.find(std::string_view(text).substr(open + 1, close - open - 1));
        if (found == m_values.end()) {
            // The closing "%" may open the next placeholder.
            out += '%';
            // With ID set to 7, "5%-%ID%" first tries the name "-", keeps that "%", then finds
            // "ID" and gives "5%-7".
            pos = open + 1;
            continue;
        }
        out += urlEncoded ? util::urlEncode(found->second) : found->second;
        pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}
