#pragma once

#include <string>
#include <vector>

#include "dialogs/Dialog.h"

namespace dialogs {

/// The file associations (dialog 168): per group of file types (presentation states, stack
/// states, study lists, DICOM files) one button writes the group's associations into
/// HKEY_CLASSES_ROOT and one removes them, each telling the result in a message box.
class FileTypeDlg : public Dialog {
public:
    static constexpr int kTemplate = 168;

    /// One file type of a group.
    struct FileType {
        const char* extension;
        const char* progId;
        unsigned description; ///< message id
        int iconIndex;
    };
    /// A group with its buttons and its four result messages.
    struct Group {
        int doId;
        int removeId;
        std::vector<FileType> types;
        unsigned registered, failed, removed, notAssociated;
    };
    static const std::vector<Group>& groups();

    /// programPath: the program the associations start (the running program's own file).
    explicit FileTypeDlg(std::string programPath);

    static bool registerFileType(const std::string& extension, const std::string& progId,
                                 const std::string& description, const std::string& command,
                                 const std::string& icon);
    static bool unregisterFileType(const std::string& extension, const std::string& progId);

    static const DialogTemplate& resource();

protected:
    void onCommand(int id) override;

private:
    void doGroup(const Group& group);
    void removeGroup(const Group& group);

    std::string m_programPath;
};

} // namespace dialogs
