#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Registry.h"

namespace platform::registry {

/// One key of the hive: its name as first written, and its default value when it has one.
struct HiveKey {
    std::string name;
    std::optional<Value> value;
};

/// The hive by lower-case key name.
using Hive = std::map<std::string, HiveKey>;

/// The key name as the hive's map holds it: ASCII letters in lower case, as Windows compares them.
std::string foldedKeyName(std::string name);

/// The keys of a hive text in the form of a .reg export (other programs of the user write it
/// too): a "[HKEY_CLASSES_ROOT\name]" line starts a key, an "@=" line under it sets its default
/// value (a quoted text, or hex(type):bytes); every other line is passed over.
Hive parseHiveText(std::string_view text);

/// The hive in that form: what parseHiveText reads back to the same keys and values.
std::string hiveText(const Hive& hive);

} // namespace platform::registry
