/*
 * Registers and removes the program's file associations in groups, each with its own pair of
 * buttons. The table in groups() drives everything: resource() builds one row of controls per
 * group, onCommand finds the group by button id, and doGroup or removeGroup works through its file
 * types. Changes take effect at the button click, not on closing, and each click ends with one
 * message for the whole group.
 */
#include "dialogs/FileTypeDlg.h"

#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "shell/FileAssociations.h"

namespace dialogs {

// Each row holds the register and remove button ids, the file types, and four message ids in the
// order registered, failed, removed, not associated. A file type holds its extension, program id,
// description message id and icon index.
const std::vector<FileTypeDlg::Group>& FileTypeDlg::groups() {
    static const std::vector<Group> table = {
        {2075,
         2076,
         {{".prs", "KyClient.presentation", 1204, 1},
          {".prsa", "KyClient.presentationA", 1205, 5},
          {".prx", "KyClient.presentationX", 1206, 1}},
         1207,
         1208,
         1219,
         1220},
        {2077,
         2078,
         {{".pr1", "KyClient.stackstate", 1209, 4}, {".pr1a", "KyClient.stackstateA", 1210, 6}},
         1211,
         1212,
         1221,
         1222},
        {2079, 2080, {{".uidl", "KyClient.uidlist", 1213, 3}}, 1214, 1215, 1223, 1224},
        {2073, 2074, {{".dcm", "KyClient.dicom", 1216, 2}}, 1217, 1218, 1225, 1226},
    };
    return table;
}

const DialogTemplate& FileTypeDlg::resource() {
    static const DialogTemplate dialog = [] {
        DialogTemplate made{kTemplate, "関連付け設定", 302, 215, false, {}};
        // Both arrays are indexed by the row in groups(), so a new or moved group needs the same
        // change here, or the loop reads the wrong text or runs past the end.
        const char* extensions[] = {".prs", ".pr1", ".uidl", ".dcm"};
        const char* labels[] = {
            "状態保存ファイルを Ky Morvel に関連付ける", "スタック状態ファイルを Ky Morvel に関連付ける",
            "検査リストファイルを Ky Morvel に関連付ける", "DICOMファイルを Ky Morvel に関連付ける"};
        for (std::size_t row = 0; row < groups().size(); ++row) {
            const Group& group = groups()[row];
            // Rows are 46 units apart and their boxes 40 high. The fourth row has y = 150 and a
            // box from 144 to 184, which leaves room for the close button at 194.
            const int y = 12 + static_cast<int>(row) * 46;
            made.controls.push_back({-1, ControlKind::Group, "", 7, y - 6, 288, 40});
            made.controls.push_back({-1, ControlKind::Label, extensions[row], 16, y + 4, 30, 8});
            made.controls.push_back({-1, ControlKind::Label, labels[row], 50, y + 4, 130, 20});
            made.controls.push_back({group.doId, ControlKind::Button, "実行", 186, y + 2, 48, 14});
            made.controls.push_back({group.removeId, ControlKind::Button, "解除", 240, y + 2, 48, 14});
        }
        made.controls.push_back({1, ControlKind::DefaultButton, "閉じる", 246, 194, 48, 14});
        return made;
    }();
    return dialog;
}

FileTypeDlg::FileTypeDlg(std::string programPath)
    : Dialog(resource()), m_programPath(std::move(programPath)) {}

bool FileTypeDlg::registerFileType(const std::string& extension, const std::string& progId,
                                   const std::string& description, const std::string& command,
                                   const std::string& icon) {
    // The leading :: selects the global function; without it the name would resolve to this member
    // and call itself.
    return ::registerFileType(extension, progId, description, command, icon);
}

bool FileTypeDlg::unregisterFileType(const std::string& extension, const std::string& progId) {
    return ::unregisterFileType(extension, progId);
}

void FileTypeDlg::onCommand(int id) {
    for (const Group& group : groups()) {
        if (id == group.doId)
            doGroup(group);
        else if (id == group.removeId)
            removeGroup(group);
    }
}

// All types of a group share one open command but have their own description and icon. The first
// failure ends the loop, so later types are not tried and the failure message is shown.
void FileTypeDlg::doGroup(const Group& group) {
    const std::string command = associationCommand(m_programPath);
    bool done = true;
    for (const FileType& type : group.types) {
        if (!registerFileType(type.extension, type.progId, util::getMessage(type.description), command,
                              associationIcon(m_programPath, type.iconIndex))) {
            done = false;
            break;
        }
    }
    message(done ? group.registered : group.failed, platform::kMbOk);
}

void FileTypeDlg::removeGroup(const Group& group) {
    bool removed = false;
    // The call stands left of the || so that it runs for each type even after one has succeeded.
    // If .prs is removed and .prsa is not, removed stays true, and the not-associated message
    // appears only when no type was removed.
    for (const FileType& type : group.types)
        removed = unregisterFileType(type.extension, type.progId) || removed;
    message(removed ? group.removed : group.notAssociated, platform::kMbOk);
}

} // namespace dialogs
