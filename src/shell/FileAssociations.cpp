#include "shell/FileAssociations.h"

#include <optional>
#include <utility>

#include "platform/desktop/Registry.h"
#include "platform/desktop/ShellNotify.h"

namespace {

namespace reg = platform::registry;

/// The longest default value read back, as the 257-byte buffer of the removal holds.
constexpr std::size_t kMaxValueBytes = 257;
/// The buffer the start-up's check reads a value into.
constexpr std::size_t kMaxCheckedBytes = 260;

/// The key's default text when it is one (REG_SZ or REG_EXPAND_SZ, ending with its zero or
/// empty) that fits the bytes; none otherwise.
std::optional<std::string> defaultText(const std::string& key, std::size_t maxBytes) {
    const auto value = reg::ClassesRoot::queryDefault(key);
    if (!value || (value->type != reg::REG_SZ && value->type != reg::REG_EXPAND_SZ))
        return std::nullopt;
    if (value->bytes.size() > maxBytes || (!value->bytes.empty() && value->bytes.back() != '\0'))
        return std::nullopt;
    return value->bytes.substr(0, value->bytes.find('\0'));
}

} // namespace

bool writeFileType(const std::string& extension, const std::string& progId, const std::string& description,
                   const std::string& command, const std::string& icon) {
    const std::pair<std::string, std::string> keys[] = {
        {extension, progId},
        {progId, description},
        {progId + "\\DefaultIcon", icon},
        {progId + "\\Shell", "open"},
        {progId + "\\Shell\\open\\command", command},
    };
    bool written = true;
    for (const auto& [key, text] : keys) {
        written = reg::ClassesRoot::setDefault(key, text) && written;
    }
    return written;
}

bool registerFileType(const std::string& extension, const std::string& progId, const std::string& description,
                      const std::string& command, const std::string& icon) {
    const bool written = writeFileType(extension, progId, description, command, icon);
    platform::shell::changeNotify(platform::shell::SHCNE_ASSOCCHANGED, platform::shell::SHCNF_IDLIST);
    return written;
}

bool isFileTypeRegistered(const std::string& extension, const std::string& progId,
                          const std::string& command) {
    const auto named = defaultText(extension, kMaxCheckedBytes);
    if (!named || *named != progId)
        return false;
    const auto opens = defaultText(progId + "\\Shell\\open\\command", kMaxCheckedBytes);
    return opens && *opens == command;
}

bool unregisterFileType(const std::string& extension, const std::string& progId) {
    // A value of zero length counts as empty; any other must end with its zero byte.
    const auto text = defaultText(extension, kMaxValueBytes);
    if (!text || *text != progId)
        return false;
    reg::ClassesRoot::deleteDefault(extension);
    platform::shell::changeNotify(platform::shell::SHCNE_ASSOCCHANGED, platform::shell::SHCNF_IDLIST);
    return true;
}

std::string associationCommand(const std::string& programPath) {
    return "\"" + programPath + "\" \"%1\"";
}

std::string associationIcon(const std::string& programPath, int index) {
    return programPath + "," + std::to_string(index);
}
