/*
 * Sends one settings request through the caller's requester and turns the [Config] section of the
 * answer into the three public fields. Standard exceptions become a plain false, so callers need
 * only test the result.
 */
#include "net/GetZubInformation.h"

#include <exception>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "net/DISocket.h"
#include "server/ZubRequester.h"

namespace {

/// True when every address of the host is a loopback address.
bool isThisMachine(const std::string& host) {
    std::vector<std::string> addresses;
    if (!getHostIPv4Addresses(addresses, host) || addresses.empty())
        return false;
    for (const std::string& address : addresses)
        if (address.rfind("127.", 0) != 0)
            return false;
    return true;
}

} // namespace

bool GetZubInformation::request(ZubRequester* requester, LogWriter* logger) {
    if (!requester)
        return false;
    try {
        IniFileManager ini;
        requester->requestIni("getZubServerSetting", std::string(), ini);
        // An empty answer leaves before the first assignment, so the fields keep what they held.
        if (ini.isEmpty())
            return false;
        aeTitle = ini.getValue("Config", "AE", "ZUBSERVER");
        ipAddress = ini.getValue("Config", "IP", std::string());
        port = ini.getInt("Config", "Port", 5000);
        if (ipAddress.empty()) {
            ipAddress = "127.0.0.1";
            // The default names the workstation itself, not a server elsewhere.
            if (logger && !isThisMachine(requester->getHost()))
                logger->write(LOG_WARNING,
                              "getZubServerSetting gave no IP: 127.0.0.1 names this workstation, "
                              "not the image server " +
                                  requester->getHost());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
