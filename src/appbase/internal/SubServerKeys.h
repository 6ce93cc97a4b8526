#pragma once

#include <string>
#include <vector>

class IniFile;

namespace appbase_detail {

/// One sub-server the local settings configure: [SERVER] "SUB<n>" true with a name and an
/// address.
struct SubServerKeys {
    int index;
    std::string name;
    std::string url;
    std::string hospitalId;
};

/// The sub-servers of indexes 1 to 7, in index order.
std::vector<SubServerKeys> configuredSubServers(const IniFile& local);
/// The key with the index written in decimal ("SUB_URL" and 2 give "SUB_URL2").
std::string indexedKey(const char* key, int index);

} // namespace appbase_detail
