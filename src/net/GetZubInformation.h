#pragma once

#include <string>

class LogWriter;
class ZubRequester;

/// The AE title, address and port of the image server's own DICOM service, asked of the server
/// so that transfers can offer it as a C-STORE destination.
class GetZubInformation {
public:
    GetZubInformation() = default;
    virtual ~GetZubInformation() = default;

    /// Asks "getZubServerSetting"; true when the answer held a section and the fields were set
    /// from its [Config] (AE "ZUBSERVER", IP "127.0.0.1", Port 5000 when absent).
    bool request(ZubRequester* requester, LogWriter* logger = nullptr);

    std::string aeTitle;
    std::string ipAddress;
    int port = 0;
};
