/*
 * Takes a form-style POST body apart once, in the constructor, and answers lookups from the
 * result. Splitting comes first, percent-decoding second and conversion to UTF-8 last, so an
 * encoded %26 or %3D stays inside its value. Parameters are kept in body order in two lists, one
 * converted and one with the decoded bytes unconverted; a lookup returns the first exact match.
 */
#include "FormRequest.h"

namespace zub {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Decodes in a single pass, so decoded text is not decoded again: "%2541" gives "%41". A percent
// sign without two hex digits after it is copied unchanged, as in "%4" or "%zz".
std::string FormRequest::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormRequest::FormRequest(const std::string& body, const TextCodec& codec) {
    std::string text = body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    static const std::string kCommand = "MfcISAPICommand=";
    if (text.compare(0, kCommand.size(), kCommand) != 0)
        return;
    m_valid = true;
    // Without a "&" the rest of the text is the function name and there are no parameters; substr
    // cuts the oversized count to the text's end.
    const auto functionEnd = text.find('&', kCommand.size());
    m_function = codec.toUtf8(percentDecode(text.substr(kCommand.size(), functionEnd - kCommand.size())));
    if (functionEnd == std::string::npos)
        return;
    const std::string rest = text.substr(functionEnd + 1);
    m_parameterText = codec.toUtf8(percentDecode(rest));
    std::size_t start = 0;
    // Empty pieces are skipped and a name without "=" gets an empty value: "a=1&&b" stores a with
    // "1" and b with "".
    while (start <= rest.size()) {
        auto end = rest.find('&', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string piece = rest.substr(start, end - start);
        const auto eq = piece.find('=');
        const std::string name = percentDecode(piece.substr(0, eq));
        const std::string value =
            eq == std::string::npos ? std::string() : percentDecode(piece.substr(eq + 1));
        if (!piece.empty()) {
            m_rawParameters.emplace_back(name, value);
            m_parameters.emplace_back(codec.toUtf8(name), codec.toUtf8(value));
        }
        start = end + 1;
    }
}

std::string FormRequest::get(const std::string& name, const std::string& fallback) const {
    for (const auto& [key, value] : m_parameters)
        if (key == name)
            return value;
    return fallback;
}

bool FormRequest::has(const std::string& name) const {
    for (const auto& parameter : m_parameters)
        if (parameter.first == name)
            return true;
    return false;
}

std::string FormRequest::getRaw(const std::string& name) const {
    for (const auto& [key, value] : m_rawParameters)
        if (key == name)
            return value;
    return {};
}

} // namespace zub
