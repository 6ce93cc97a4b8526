/*
 * Builds row texts from patterns, keeps name lists in one comma-joined string, and places a
 * remembered rectangle at a given point. Appending and looking up use the same separator, so a
 * name must not contain a comma or it would be looked up in pieces.
 */
#include "dialogs/SourceRows.h"

#include <algorithm>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"

namespace dialogs {

std::string fillPattern(const std::string& pattern, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Once the values run out, a "%s" is copied like other text: "%s/%s" with the single value
        // "A" gives "A/%s". Inserted values are not scanned again.
        if (pattern.compare(i, 2, "%s") == 0 && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool nameListed(const std::string& list, const std::string& name) {
    std::vector<std::string> names;
    if (!list.empty())
        util::split(names, list, ",");
    return std::find(names.begin(), names.end(), name) != names.end();
}

void appendName(std::string& list, const std::string& name) {
    if (!list.empty())
        list += ",";
    list += name;
}

bool hasRememberedRect(const IniFile* previous, const std::string& key) {
    if (previous == nullptr)
        return false;
    // A missing key returns the zero default, so it can't be told from a stored all-zero
    // rectangle; both count as not remembered.
    const platform::gfx::Rect saved = previous->getRect("PALETTE", key, {});
    return saved.left != 0 || saved.top != 0 || saved.right != 0 || saved.bottom != 0;
}

platform::gfx::RECT placedRect(const IniFile* previous, const std::string& key,
                               const platform::gfx::RECT& current, int x, int y) {
    platform::gfx::RECT rect = current;
    if (hasRememberedRect(previous, key)) {
        const platform::gfx::Rect saved = previous->getRect("PALETTE", key, {});
        rect = {saved.left, saved.top, saved.right, saved.bottom};
    }
    // Only the size of the rectangle survives: 10, 20, 110, 70 placed at 5, 6 becomes 5, 6, 105,
    // 56.
    return {x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
}

} // namespace dialogs
