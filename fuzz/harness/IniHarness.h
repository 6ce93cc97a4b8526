#pragma once

// The checks a settings text from another program goes through (a media list, the common
// settings the server hands out, an annotation file): both stores read it, every typed reader
// answers for every key, and what the read-write store writes reads back to a store that does
// the same.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/geometry/dPoint.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"

namespace fuzzharness {

/// Every typed reader of the settings interface, asked for one key.
inline void askEveryIniReader(const IniFile& store, const std::string& section, const std::string& key) {
    store.getBool(section, key, true);
    store.getBoolBeta(true, section, key, false);
    store.getInt(section, key, 5, 1, 10);
    store.getInt(section, key, 0, 0, 0);
    store.getDouble(section, key, 0.5, 0, 1);
    store.getColor(section, key, 0);
    store.getPoint(section, key, {});
    store.getRect(section, key, {});
    store.getDPoint(section, key, dPoint());
    store.getMultiLineString(section, key, "");
}

/// False when a listed section or key is not found by its name; else asks every key.
inline bool iniNamesHold(const IniFile& store) {
    std::vector<std::string> sections;
    store.getSectionNames(sections, "");
    for (const std::string& section : sections) {
        if (!store.hasSection(section))
            return false;
        std::vector<std::string> keys;
        store.getKeyNames(keys, section, "");
        for (const std::string& key : keys) {
            if (!store.hasKey(section, key))
                return false;
            askEveryIniReader(store, section, key);
        }
    }
    return true;
}

/// 0 when the input held; 1 for a listed name not found, 2 for one not found in the store read
/// back from what the first wrote.
inline int runIniInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFileMap map;
    std::istringstream mapIn(text);
    map.parse(mapIn);
    if (!iniNamesHold(map))
        return 1;
    for (const bool fileLines : {true, false}) {
        const auto read = [fileLines](IniFileManager& store, const std::string& bytes) {
            store.setNoSaveOnDestroy();
            if (fileLines) {
                std::istringstream in(bytes);
                store.parse(in);
            } else {
                store.parseText(bytes.data(), static_cast<int>(bytes.size()));
            }
        };
        IniFileManager store;
        read(store, text);
        if (!iniNamesHold(store))
            return 1;
        // What the store writes reads back to a store that holds up the same way. (The text
        // need not come back as it was: the format cannot write everything it reads, such as a
        // line "[]", a key that begins with "[" and holds a "]", or a kept line that begins with
        // a TAB and comes to stand after a key line, which then reads as that key's continuation.)
        IniFileManager again;
        read(again, store.toString());
        if (!iniNamesHold(again))
            return 2;
    }
    return 0;
}

} // namespace fuzzharness
