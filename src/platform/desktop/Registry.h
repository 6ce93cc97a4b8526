#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::registry {

/// Value types, with their Windows numbers.
constexpr unsigned REG_SZ = 1;
constexpr unsigned REG_EXPAND_SZ = 2;

/// A value as the registry hands it out: its type and its bytes, a text's terminating zero
/// included.
struct Value {
    unsigned type = REG_SZ;
    std::string bytes;
};

/// HKEY_CLASSES_ROOT of this user: a file-backed hive ($XDG_CONFIG_HOME/kyplat/registry/
/// HKCR.reg, else ~/.config/...) in the text form of a .reg export. Every change reads the file,
/// changes it and writes it back through a temporary file and a rename, under a lock on
/// HKCR.reg.lock, so that programs of the user never see half a change. Key names compare
/// without regard to ASCII case, as Windows compares them; values are kept as given.
class ClassesRoot {
public:
    /// The hive's file.
    static std::string hivePath();
    /// Creates the key (and the keys above it) when missing and sets its default value to the
    /// text (REG_SZ); false when the hive cannot be written.
    static bool setDefault(const std::string& key, const std::string& text);
    /// The key's default value; none when the key or its default value is missing.
    static std::optional<Value> queryDefault(const std::string& key);
    /// Deletes the key's default value (the key stays); false when there was none.
    static bool deleteDefault(const std::string& key);
    static bool keyExists(const std::string& key);
    /// Every key's name as first written, in the hive's order.
    static std::vector<std::string> keyNames();
};

/// One operation's reads of the hive: while a scope lives on a thread, that thread's reads look
/// at the hive's file once (the first read, or the first after a change through this process)
/// and answer the rest from what was read then, as one view of the hive. A change another
/// process makes meanwhile is seen by the next operation. Scopes may nest.
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

} // namespace platform::registry
