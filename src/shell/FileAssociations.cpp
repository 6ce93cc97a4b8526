#include "shell/FileAssociations.h"

#include "platform/desktop/Registry.h"
#include "platform/desktop/ShellNotify.h"

namespace {

namespace reg = platform::registry;

/// The longest default value read back, as the 257-byte buffer of the removal holds.
constexpr std::size_t kMaxValueBytes = 257;

} // namespace

bool registerFileType(const std::string& extension, const std::string& progId, const std::string& description,
                      const std::string& command, const std::string& icon) {
    const bool written = reg::ClassesRoot::setDefault(extension, progId) &&
                         reg::ClassesRoot::setDefault(progId, description) &&
                         reg::ClassesRoot::setDefault(progId + "\\DefaultIcon", icon) &&
                         reg::ClassesRoot::setDefault(progId + "\\Shell", "open") &&
                         reg::ClassesRoot::setDefault(progId + "\\Shell\\open\\command", command);
    platform::shell::changeNotify(platform::shell::SHCNE_ASSOCCHANGED, platform::shell::SHCNF_IDLIST);
    return written;
}

bool unregisterFileType(const std::string& extension, const std::string& progId) {
    const auto value = reg::ClassesRoot::queryDefault(extension);
    if (!value || (value->type != reg::REG_SZ && value->type != reg::REG_EXPAND_SZ))
        return false;
    // A value of zero length counts as empty; any other must end with its zero byte.
    if (value->bytes.size() > kMaxValueBytes || (!value->bytes.empty() && value->bytes.back() != '\0'))
        return false;
    const std::string text = value->bytes.substr(0, value->bytes.find('\0'));
    if (text != progId)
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
