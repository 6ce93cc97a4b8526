#pragma once

#include "core/settings/IniFile.h"

#include <string>
#include <vector>

namespace kytest {

/// All section names of a store, in its order.
inline std::vector<std::string> sectionNames(const IniFile& store) {
    std::vector<std::string> names;
    store.getSectionNames(names, "");
    return names;
}

/// All keys of a section, in the store's order.
inline std::vector<std::string> keyNames(const IniFile& store, const std::string& section) {
    std::vector<std::string> names;
    store.getKeyNames(names, section, "");
    return names;
}

} // namespace kytest
