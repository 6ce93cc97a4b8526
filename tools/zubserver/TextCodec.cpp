#include "TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace zub {

namespace {

std::string convert(const std::string& from, const std::string& to, const std::string& text) {
    if (from == to || text.empty()) return text;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("unknown code page " + from + " or " + to);
    std::string out;
    std::string in = text;
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or cut sequence: substitute and step over one byte.
            out += '?';
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

TextCodec::TextCodec(std::string codePage) : m_codePage(std::move(codePage)) {
    convert(m_codePage, "UTF-8", "a");  // fails early for an unknown code page
}

std::string TextCodec::toUtf8(const std::string& wire) const { return convert(m_codePage, "UTF-8", wire); }

std::string TextCodec::fromUtf8(const std::string& utf8) const { return convert("UTF-8", m_codePage, utf8); }

std::string TextCodec::utf16le(const std::string& utf8) { return convert("UTF-8", "UTF-16LE", utf8); }

}  // namespace zub
