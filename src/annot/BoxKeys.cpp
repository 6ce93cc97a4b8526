/*
 * Writes a figure's box and fill flag to a settings section or as XML, and reads the section form
 * back.
 */
#include "annot/BoxKeys.h"

#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace {

constexpr const char* kBoxKeysRectKey = "RECT";
constexpr const char* kBoxKeysFillKey = "FILL";

} // namespace

void saveBoxKeys(IniFile& ini, const std::string& section, const platform::gfx::Rect& box, bool filled) {
    ini.setRect(section, kBoxKeysRectKey, box);
    // An unfilled box writes no key; loadBoxKeys then falls back to false, so absence and false
    // mean the same.
    if (filled)
        ini.setBool(section, kBoxKeysFillKey, true);
}

void loadBoxKeys(const IniFile& ini, const std::string& section, platform::gfx::Rect& box, bool& filled) {
    box = ini.getRect(section, kBoxKeysRectKey, {0, 0, 0, 0});
    filled = ini.getBool(section, kBoxKeysFillKey, false);
}

void writeBoxXml(ZubStream& stream, const platform::gfx::Rect& box, bool filled) {
    stream.writeXmlRect("rect", box);
    if (filled)
        stream.writeXmlBool("fill", true);
}
