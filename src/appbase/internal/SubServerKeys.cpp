/*
 * Collects the numbered sub-server entries of the [SERVER] section into a list, leaving out those
 * switched off or incomplete.
 */
#include "appbase/internal/SubServerKeys.h"

#include "core/settings/IniFile.h"

namespace appbase_detail {

namespace {
constexpr int kSubServerCount = 7;
}

std::string indexedKey(const char* key, int index) {
    return key + std::to_string(index);
}

std::vector<SubServerKeys> configuredSubServers(const IniFile& local) {
    std::vector<SubServerKeys> found;
    for (int index = 1; index <= kSubServerCount; ++index) {
        if (!local.getBool("SERVER", indexedKey("SUB", index), false))
            continue;
        // Entries keep their own number: if only 1 and 3 are complete, the list holds indexes 1
        // and 3.
        SubServerKeys keys{index, local.getString("SERVER", indexedKey("SUB_NAME", index), ""), "", ""};
        if (keys.name.empty())
            continue;
        keys.url = local.getString("SERVER", indexedKey("SUB_URL", index), "");
        if (keys.url.empty())
            continue;
        keys.hospitalId = local.getString("SERVER", indexedKey("SUB_HID", index), "");
        // An empty hospital id does not drop the entry.
        found.push_back(std::move(keys));
    }
    return found;
}

} // namespace appbase_detail
