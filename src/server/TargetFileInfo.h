#pragma once

#include <string>

/// One program file the client's version-up compares with the server's copy and may replace.
class TargetFileInfo {
public:
    /// State: what the version-up has done so far (1 local file moved to its backup path,
    /// 2 new content written).
    TargetFileInfo(std::string name, std::string localPath, std::string serverVersion,
                   std::string localVersion, int state);
    TargetFileInfo(const TargetFileInfo& other) = default;
    TargetFileInfo& operator=(const TargetFileInfo& other) = default;
    virtual ~TargetFileInfo() = default;

    /// False for an empty local path; else whether a file of exactly that path exists.
    bool localFileExists() const;

    std::string name;
    std::string backupName;
    std::string localPath;
    std::string backupPath;
    std::string serverVersion;
    std::string localVersion;
    int state;
};
