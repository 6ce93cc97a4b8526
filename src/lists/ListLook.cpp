/*
 * Reads the list colours from the user's settings and applies background and font to a list
 * control. load() must run before applyTo() for the user's background to show. A colour with a
 * part above 255 is replaced by its default with a warning, while other texts are left to the
 * settings reader.
 */
#include "lists/ListLook.h"

#include <vector>

#include "controls/CListCtrlEx.h"
#include "core/desktop/FontDescription.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/ui/Fonts.h"

namespace gfx = platform::gfx;

namespace {

constexpr char kListLookSection[] = "SEARCH";
constexpr int kMaxColorPart = 255;

/// A colour text of the form r,g,b whose parts are whole numbers, one of them above 255.
bool hasPartAboveRange(const std::string& text) {
    std::vector<std::string> parts;
    util::split(parts, text, ",");
    if (parts.size() != 3) {
        return false;
    }
    bool above = false;
    for (std::string part : parts) {
        part = util::trim(part);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        // The length test comes before std::stoi, which would throw on a number too long for int.
        // The loop goes on after a hit because a later part that is no number still makes the
        // answer false: 300,0,0 is above range, 300,0,x is not.
        above = above || part.size() > 3 || std::stoi(part) > kMaxColorPart;
    }
    return above;
}

gfx::ColorRef readColor(const IniFile& ini, const char* key, gfx::ColorRef def, LogWriter* log) {
    const std::string text = ini.getString(kListLookSection, key, "");
    if (hasPartAboveRange(text)) {
        if (log) {
            log->write(LOG_WARNING, std::string("List colour out of range, default used: ") +
                                        kListLookSection + " " + key + "=" + text);
        }
        return def;
    }
    return ini.getColor(kListLookSection, key, def);
}

} // namespace

void ListLook::load(const IniFile& user, LogWriter* log) {
    // A fresh object supplies the defaults, so loading again does not fall back to colours from an
    // earlier load.
    const ListLook defaults;
    text = readColor(user, "LISTCOLOR:TEXT", defaults.text, log);
    selectedText = readColor(user, "LISTCOLOR:TEXTSEL", defaults.selectedText, log);
    back = readColor(user, "LISTCOLOR:BACK", defaults.back, log);
    oddBack = readColor(user, "LISTCOLOR:BACKODD", defaults.oddBack, log);
    selectedBack = readColor(user, "LISTCOLOR:BACKSEL", defaults.selectedBack, log);
}

void ListLook::applyTo(CListCtrlEx& list, const IniFile& user, const char* fontKey) const {
    Font made{};
    const std::string description =
        user.getString(kListLookSection, fontKey, util::getMessage(msg::kDefaultFont));
    // When no font can be made from the description, the list keeps its present font and still
    // gets the background colour.
    if (createFont(made, description)) {
        list.setFont(platform::ui::toQFont(made.logFont));
    }
    list.setBackgroundColor(back);
}
