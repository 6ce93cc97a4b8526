#include "profiles/ToolInfo.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/TextUtil.h"
#include "platform/desktop/ProgramIcon.h"
#include "platform/os/Files.h"

// A picture file holds one icon, so only index 0 gives one. A program file holds no icons on
// this system: its icon is the one the desktop shows for it.
bool ToolInfo::loadIcon(int size) {
    hIcon.reset();
    std::vector<std::string> files;
    const int edge = size < kLargeIconEdge ? kSmallIconEdge : kLargeIconEdge;
    if (!icon.empty()) {
        const std::size_t comma = icon.rfind(',');
        const int index = comma == std::string::npos ? 0 : std::atoi(icon.c_str() + comma + 1);
        if (index == 0)
            files.push_back(icon.substr(0, comma));
    } else if (!util::isHttpUrl(exe)) {
        files = platform::desktop::programIconFiles(exe, edge);
    }
    for (const std::string& file : files) {
        if (file.empty() || platform::entryType(file) != platform::EntryType::File)
            continue;
        if (auto extracted = ToolIcon::load(file, edge)) {
            hIcon = edge == size ? std::move(extracted) : extracted->centredIn(size);
            return true;
        }
    }
    return false;
}
