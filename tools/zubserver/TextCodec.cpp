/*
 * Ties the conversions to one code page, checked at construction and then used in both directions.
 */
#include "TextCodec.h"

#include <stdexcept>

#include "core/text/TextUtil.h"
#include "platform/os/CodePage.h"

namespace zub {

TextCodec::TextCodec(std::string codePage) : m_codePage(std::move(codePage)) {
    // Throws here, so no codec exists with a page the platform can't convert.
    if (!platform::isCodePageAvailable(m_codePage))
        throw std::runtime_error("unknown code page " + m_codePage);
}

std::string TextCodec::toUtf8(const std::string& wire) const {
    return util::ansiToUtf8(wire, m_codePage);
}

std::string TextCodec::fromUtf8(const std::string& utf8) const {
    return util::utf8ToAnsi(utf8, m_codePage);
}

std::string TextCodec::utf16le(const std::string& utf8) {
    // A failed conversion gives empty text instead of an error.
    return platform::convertCodePage(utf8, "UTF-8", "UTF-16LE").value_or(std::string());
}

} // namespace zub
