#pragma once

// The checks the file-type hive's text goes through (HKCR.reg, which other programs of the user
// write too): every key the text holds is found by its name in any case, and what the hive
// writes reads back to the same keys, names and values, so that a change of one key leaves
// every other as it was.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop/internal/HiveText.h"

namespace fuzzharness {

inline bool sameHive(const platform::registry::Hive& a, const platform::registry::Hive& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const auto& x = i->second;
        const auto& y = j->second;
        if (i->first != j->first || x.name != y.name || x.value.has_value() != y.value.has_value())
            return false;
        if (x.value && (x.value->type != y.value->type || x.value->bytes != y.value->bytes))
            return false;
    }
    return true;
}

/// 0 when every check held, else the number of the one that failed.
inline int runHiveInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::registry;
    const Hive hive = parseHiveText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [folded, key] : hive) {
        if (folded != foldedKeyName(key.name))
            return 1;
        if (key.name.find_first_of("\n") != std::string::npos)
            return 2;
    }
    const Hive again = parseHiveText(hiveText(hive));
    return sameHive(hive, again) ? 0 : 3;
}

} // namespace fuzzharness
