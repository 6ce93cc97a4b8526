/*
 * Splits an ODBC connection string into attributes and looks them up, removes them or replaces
 * them. connectAttributes does the only parsing and records where each attribute begins and ends
 * in the text; the removal uses those positions to copy everything else unchanged, and
 * withConnectAttribute builds on the removal.
 */
#include "platform/db/ConnectString.h"

#include <strings.h>

#include <algorithm>

namespace platform::db {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

std::vector<ConnectAttribute> connectAttributes(const std::string& text) {
    std::vector<ConnectAttribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eq = text.find('=', pos);
        // A last piece without "=" yields no attribute, yet withoutConnectAttribute still keeps it
        // as part of the text it copies.
        if (eq == std::string::npos)
            break;
        ConnectAttribute attribute;
        attribute.begin = pos;
        attribute.name = trimmed(text.substr(pos, eq - pos));
        std::size_t start = eq + 1;
        while (start < text.size() && text[start] == ' ')
            ++start;
        std::size_t end = 0;
        if (start < text.size() && text[start] == '{') {
            // The search for ";" starts only at the closing brace, so "{a;b}" gives the value
            // "a;b". Without a closing brace the value runs to the end of the text.
            const std::size_t close = text.find('}', start);
            const std::size_t valueEnd = close == std::string::npos ? text.size() : close;
            attribute.value = text.substr(start + 1, valueEnd - start - 1);
            end = std::min(text.find(';', valueEnd), text.size());
        } else {
            // Capped at the text's size, because npos + 1 would wrap to 0 and start the loop over.
            end = std::min(text.find(';', start), text.size());
            attribute.value = trimmed(text.substr(start, end - start));
        }
        // In "A=1;B=2" the first attribute spans 0 to 4, its ";" included, and the second 4 to 7,
        // where the cap keeps the end inside the text.
        attribute.end = std::min(end + 1, text.size());
        attributes.push_back(std::move(attribute));
        pos = end + 1;
    }
    return attributes;
}

std::string connectAttribute(const std::string& connectString, const std::string& name) {
    for (const ConnectAttribute& attribute : connectAttributes(connectString))
        if (sameName(attribute.name, name))
            return attribute.value;
    return {};
}

std::string withoutConnectAttribute(const std::string& connectString, const std::string& name) {
    std::string kept;
    std::size_t from = 0;
    for (const ConnectAttribute& attribute : connectAttributes(connectString)) {
        if (!sameName(attribute.name, name))
            continue;
        // Copies the stretch between the last removed attribute and this one: taking B out of
        // "A=1;B=2;C=3" appends "A=1;" here and "C=3" after the loop.
        kept.append(connectString, from, attribute.begin - from);
        from = attribute.end;
    }
    kept.append(connectString, from, std::string::npos);
    return kept;
}

std::string withConnectAttribute(const std::string& connectString, const std::string& name,
                                 const std::string& value) {
    std::string text = withoutConnectAttribute(connectString, name);
    // Without this separator the new name would run into the value before it.
    if (!text.empty() && text.back() != ';')
        text += ';';
    return text + name + "=" + value + ";";
}

} // namespace platform::db
