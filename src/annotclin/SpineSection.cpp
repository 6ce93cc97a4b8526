/*
 * Supplies what the spine chains need to read and build their parts: the key lists for arrows and
 * circles, numbered key names, a common style and the copying of selected keys between ini stores.
 * The lists build on each other, from the base keys to the arrow's and then the circle's.
 */
#include "annotclin/SpineSection.h"

#include <cstdio>

#include "core/settings/IniFile.h"

namespace spinesection {
namespace {

/// The colour of the left-ventricle volume labels that every annotation carries.
constexpr platform::gfx::ColorRef kQlvColor = platform::gfx::makeRgb(0, 220, 0);

/// What the base reader of every annotation asks for ("TEXT" is its caption's fallback).
std::vector<std::string> baseKeys() {
    return {"RATE",     "JSCALE",     "RESULTLEAVE", "RESULTPOINT",   "RESULTPOS", "COLOR",   "QLV_COLOR",
            "DRAWTYPE", "LINEWIDTH",  "W_RATE",      "FONTSIZE",      "F_RATE",    "CAPTION", "TEXT",
            "FILL",     "OBJ_CENTER", "OBJ_DEGREE",  "UNIT_DISTANCE", "UNIT_AREA"};
}

std::vector<std::string> with(std::vector<std::string> keys, std::initializer_list<const char*> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

} // namespace

const std::vector<std::string>& arrowKeys() {
    // Built once at the first call, so the returned reference stays valid until the program ends.
    static const std::vector<std::string> keys =
        with(baseKeys(), {"START", "END", "ARROW", "HASNO", "NO", "PTPOS"});
    return keys;
}

const std::vector<std::string>& circleKeys() {
    static const std::vector<std::string> keys = with(arrowKeys(), {"RECT", "ARROWLENGTH"});
    return keys;
}

std::string numbered(const char* pattern, int n) {
    char key[32];
    // Holds 31 characters and the terminator, and a longer result is cut off; "LABEL:%d" with 12
    // gives "LABEL:12".
    std::snprintf(key, sizeof key, pattern, n);
    return key;
}

AntStyle partStyle(const AntObject& chain) {
    AntStyle style;
    style.color = chain.getColor();
    style.drawType = chain.getDrawType();
    style.lineWidth = chain.getStoredLineWidth();
    style.fontSize = chain.getStoredFontSize();
    style.fill = false;
    style.qlvColor = kQlvColor;
    return style;
}

void copyKeys(IniFile& target, const IniFile& source, const std::string& section,
              const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        if (source.hasKey(section, key))
            target.setString(section, key, source.getString(section, key, ""));
}

} // namespace spinesection
