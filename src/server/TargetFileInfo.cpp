/*
 * Fills a record of one program file and asks the file system on each call whether its local copy
 * exists.
 */
#include "server/TargetFileInfo.h"

#include <sys/stat.h>

#include <utility>

TargetFileInfo::TargetFileInfo(std::string name_, std::string localPath_, std::string serverVersion_,
                               std::string localVersion_, int state_)
    : name(std::move(name_)), localPath(std::move(localPath_)), serverVersion(std::move(serverVersion_)),
      localVersion(std::move(localVersion_)), state(state_) {}

bool TargetFileInfo::localFileExists() const {
    if (localPath.empty())
        return false;
    struct stat info {};
    // A directory or a failed stat answers false.
    return ::stat(localPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
