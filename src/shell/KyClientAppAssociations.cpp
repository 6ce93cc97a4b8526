// The client's file associations in HKEY_CLASSES_ROOT, written at start-up.

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/system/SystemHelpers.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/ShellNotify.h"
#include "platform/os/Files.h"
#include "shell/FileAssociations.h"
#include "shell/KyClientApp.h"

namespace {

/// One of the client's own file types: its ProgID, the message of its description and the
/// index of its icon in the program.
struct OwnFileType {
    const char* extension;
    const char* progId;
    unsigned description;
    int icon;
};

constexpr OwnFileType kOwnFileTypes[] = {
    {".prs", "KyClient.presentation", 1178, 1}, {".prsa", "KyClient.presentationA", 1179, 5},
    {".pr1", "KyClient.stackstate", 1180, 4},   {".pr1a", "KyClient.stackstateA", 1181, 6},
    {".uidl", "KyClient.uidlist", 1182, 3},     {".prx", "KyClient.presentationX", 1183, 1},
};

/// The outside firm's volume viewer, associated when it stands in the program folder.
constexpr const char* kVolumeViewer = "IntageVP.exe";
constexpr const char* kVolumeExtension = ".ivp";
constexpr const char* kVolumeProgId = "IntageVolumePlayer.ivp";
constexpr const char* kVolumeDescription = "3D Volume Data";
constexpr int kVolumeIcon = 1;

/// Runs associate on each of the client's types and the volume viewer's, checking them against
/// one view of the hive (a write in between is read back); false at the first that fails.
template <typename Associate> bool associateOwnTypes(const Associate& associate) {
    const platform::registry::ReadScope oneView;
    const std::string program = util::getModuleFilePath();
    for (const OwnFileType& type : kOwnFileTypes) {
        if (!associate(type.extension, type.progId, util::getMessage(type.description), program, type.icon)) {
            return false;
        }
    }
    const std::string volumeViewer = util::getModuleFolder(nullptr, kVolumeViewer);
    return !platform::entryExists(volumeViewer) ||
           associate(kVolumeExtension, kVolumeProgId, kVolumeDescription, volumeViewer, kVolumeIcon);
}

} // namespace

bool KyClientApp::registerFileTypes(const FileTypeWriter& write) {
    const FileTypeWriter writer = write ? write : FileTypeWriter(writeFileType);
    const auto associate = [&](const std::string& extension, const std::string& progId,
                               const std::string& description, const std::string& program, int icon) {
        const std::string command = associationCommand(program);
        if (isFileTypeRegistered(extension, progId, command) ||
            writer(extension, progId, description, command, associationIcon(program, icon))) {
            return true;
        }
        if (LogWriter* logger = getLogger()) {
            logger->writeFormat(LOG_ERROR, "Failed to associate file type *%s", extension.c_str());
        }
        return false;
    };
    if (!associateOwnTypes(associate)) {
        return false;
    }
    platform::shell::changeNotify(platform::shell::SHCNE_ASSOCCHANGED, platform::shell::SHCNF_IDLIST);
    return true;
}
