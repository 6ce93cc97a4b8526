/*
 * Finds the built-in PNG for a DefaultIcon value and passes that lookup to the desktop export. The
 * value is split at its last comma, its path has to equal this program's own module path, and its
 * index is then searched in a small table. A mismatch at any step gives no icon.
 */
#include "shell/ClientFileIcons.h"

#include <cstdlib>

#include "core/system/SystemHelpers.h"

extern const unsigned char kFileIcon1Png[];
extern const unsigned long kFileIcon1PngSize;
extern const unsigned char kFileIcon3Png[];
extern const unsigned long kFileIcon3PngSize;
extern const unsigned char kFileIcon4Png[];
extern const unsigned long kFileIcon4PngSize;
extern const unsigned char kFileIcon5Png[];
extern const unsigned long kFileIcon5PngSize;
extern const unsigned char kFileIcon6Png[];
extern const unsigned long kFileIcon6PngSize;

namespace {

/// One icon group of the program: its index, the desktop's name for it and its picture.
struct FileIcon {
    int index;
    const char* name;
    const unsigned char* png;
    // A reference, because the sizes are defined in another source file: binding it needs no value
    // while the table is being initialised.
    const unsigned long& size;
};

const FileIcon kFileIcons[] = {
    {1, "kyclient-presentation", kFileIcon1Png, kFileIcon1PngSize},
    {3, "kyclient-studylist", kFileIcon3Png, kFileIcon3PngSize},
    {4, "kyclient-stackstate", kFileIcon4Png, kFileIcon4PngSize},
    {5, "kyclient-presentation-anonymized", kFileIcon5Png, kFileIcon5PngSize},
    {6, "kyclient-stackstate-anonymized", kFileIcon6Png, kFileIcon6PngSize},
};

/// The index after the last comma when it is all digits; -1 otherwise.
int indexOf(const std::string& defaultIcon, std::string& path) {
    const std::size_t comma = defaultIcon.rfind(',');
    // At most three digits may follow the comma, so atoi cannot overflow; "/opt/app,5" gives 5 and
    // the path "/opt/app", while "/opt/app,-1" is refused for its minus sign. The path is left
    // untouched on refusal.
    if (comma == std::string::npos || comma + 1 == defaultIcon.size() ||
        defaultIcon.find_first_not_of("0123456789", comma + 1) != std::string::npos ||
        defaultIcon.size() - comma > 4) {
        return -1;
    }
    path = defaultIcon.substr(0, comma);
    return std::atoi(defaultIcon.c_str() + comma + 1);
}

} // namespace

std::optional<platform::shell::DesktopIcon> clientFileIcon(const std::string& defaultIcon) {
    std::string path;
    const int index = indexOf(defaultIcon, path);
    if (index < 0 || path != util::getModuleFilePath()) {
        return std::nullopt;
    }
    for (const FileIcon& icon : kFileIcons) {
        if (icon.index == index) {
            // The length is passed explicitly because PNG data contains zero bytes, which would
            // end a plain C string early.
            return platform::shell::DesktopIcon{
                icon.name, std::string(reinterpret_cast<const char*>(icon.png), icon.size)};
        }
    }
    return std::nullopt;
}

bool exportClientAssociations() {
    return platform::shell::exportAssociations("KyClient.", "kyclient", clientFileIcon);
}
