#include "localdb/LocalDBSettings.h"

#include "core/settings/IniFile.h"
#include "platform/os/ProgramFolder.h"

std::string localDBConnectString(const IniFile& localSettings) {
    const std::string configured = localSettings.getString("LOCALDB", "CONNECT_STRING", "");
    return configured.empty() ? defaultLocalDBConnectString() : configured;
}

std::string defaultLocalDBConnectString() {
    return "DRIVER=SQLite3;Database=" + platform::programFolder() + "localdb.sqlite3;Timeout=2000;";
}
