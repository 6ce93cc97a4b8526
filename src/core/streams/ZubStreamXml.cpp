// The XML leaf writers of ZubStream, kept apart from the binary helpers they share no code with.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/geometry/dPoint.h"
#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

namespace {

// GCC rejects such an attribute on a function definition, hence the separate declaration. With it,
// the compiler checks each call's arguments against the format string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    // With a null buffer and size 0 nothing is written; the call returns the length without the
    // terminator. For "%d,%d" with 3 and -12 that is 5. A negative result, meaning an error, gives
    // an empty string.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// One element per line; the whole line goes to the stream in one write.
void writeElement(ZubStream& stream, const char* name, const std::string& value) {
    // A std::string must not be built from a null pointer, so a null name gives the tags "<>" and
    // "</>". The name is not escaped, so callers must pass one that is valid as an element name.
    const std::string tag = name != nullptr ? name : "";
    const std::string line = "<" + tag + ">" + value + "</" + tag + ">\n";
    stream.write(line.data(), line.size());
}

} // namespace

void ZubStream::writeXmlText(const char* name, const char* text) {
    // Only the value is escaped, and that happens before the conversion to UTF-8, so xmlEscape
    // sees the text in its original encoding.
    writeElement(*this, name, util::ansiToUtf8(util::xmlEscape(text)));
}

void ZubStream::writeXmlString(const char* name, const std::string& text) {
    writeElement(*this, name, util::ansiToUtf8(util::xmlEscape(text)));
}

void ZubStream::writeXmlColor(const char* name, std::uint32_t color) {
    // The lowest byte comes first and the top eight bits are dropped: 0x00FF8010 is written as
    // "16,128,255".
    writeElement(*this, name, formatted("%d,%d,%d", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
}

void ZubStream::writeXmlPoint(const char* name, const platform::gfx::Point& point) {
    writeElement(*this, name, formatted("%d,%d", point.x, point.y));
}

void ZubStream::writeXmlRect(const char* name, const platform::gfx::Rect& rect) {
    writeElement(*this, name, formatted("%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom));
}

void ZubStream::writeXmlDPoint(const char* name, const dPoint& point) {
    // The order is x, y, z, with the same explicit format for all three, whereas writeXmlDouble
    // leaves the format to the defaults of formatDouble.
    writeElement(*this, name,
                 util::formatDouble(point.x, 'f', 16) + "," + util::formatDouble(point.y, 'f', 16) + "," +
                     util::formatDouble(point.z, 'f', 16));
}

void ZubStream::writeXmlInt(const char* name, int value) {
    writeElement(*this, name, std::to_string(value));
}

void ZubStream::writeXmlDouble(const char* name, double value) {
    writeElement(*this, name, util::formatDouble(value));
}

void ZubStream::writeXmlBool(const char* name, bool value) {
    writeElement(*this, name, value ? "true" : "false");
}
