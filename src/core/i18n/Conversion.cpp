#include "core/i18n/Conversion.h"

#include <cstdint>
#include <cstring>

#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/Cp932Table.h"
#include "core/i18n/SingleByteTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/Utf8.h"

namespace i18n {
namespace {

const std::string kInternal = platform::kInternalCodePage;

bool convert(std::string_view text, const std::string& from, const std::string& to, std::string& out) {
    if (platform::convertCodePage(text, from, to, out, platform::Unconvertible::Fail)) {
        return true;
    }
    if (!platform::convertCodePage(text, from, to, out, platform::Unconvertible::Substitute)) {
        out.assign(text.size(), '?'); // an encoding the system does not know
    }
    return false;
}

} // namespace

bool isAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

bool keepsAscii(platform::CodePageConverter& converter) {
    if (!converter.isValid()) {
        return false;
    }
    std::string utf8;
    for (int byte = 0; byte < 0x80; ++byte) {
        const char c = static_cast<char>(byte);
        if (!converter.convert(std::string_view(&c, 1), utf8, platform::Unconvertible::Fail) ||
            utf8 != std::string_view(&c, 1)) {
            return false;
        }
    }
    return true;
}

bool toInternal(std::string_view bytes, const std::string& encoding, std::string& out) {
    if (isAscii(bytes)) {
        out.assign(bytes);
        return true;
    }
    // The JIS routines hand every kanji value through code page 932.
    if (const Cp932Table* table = Cp932Table::find(encoding); table && table->decode(bytes, out)) {
        return true;
    }
    if (const SingleByteTable* table = SingleByteTable::find(encoding); table && table->decode(bytes, out)) {
        return true;
    }
    return convert(bytes, encoding, kInternal, out);
}

bool fromInternal(std::string_view text, const std::string& encoding, std::string& out) {
    if (isAscii(text)) {
        out.assign(text);
        return true;
    }
    if (const SingleByteTable* table = SingleByteTable::find(encoding); table && table->encode(text, out)) {
        return true;
    }
    return convert(text, kInternal, encoding, out);
}

bool utf8ToInternal(std::string_view utf8, std::string& out) {
    if (platform::isValidUtf8(utf8)) {
        out.assign(utf8);
        return true;
    }
    out = platform::sanitizeUtf8(utf8);
    return false;
}

bool internalToUtf8(std::string_view text, std::string& out) {
    return utf8ToInternal(text, out);
}

void reportConversionFault(std::string_view operation, std::string_view charset, std::size_t bytes) {
    if (logWriter == nullptr) {
        return;
    }
    std::string line = "character set: ";
    line.append(operation);
    line += " of a ";
    line += std::to_string(bytes);
    line += "-byte value in [";
    line.append(charset);
    line += "] was not clean; characters that did not convert were replaced";
    logWriter->write(LOG_WARNING, line);
}

void reportUnknownTerms(std::string_view value) {
    if (logWriter == nullptr) {
        return;
    }
    std::string line = "character set: [";
    line.append(value);
    line += "] names a term that is not known; its values are read as the default repertoire";
    logWriter->write(LOG_WARNING, line);
}

} // namespace i18n
