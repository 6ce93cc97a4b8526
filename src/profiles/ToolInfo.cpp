#include "profiles/ToolInfo.h"

#include <cstdlib>

#include "core/text/TextUtil.h"
#include "platform/os/Files.h"

// A picture file holds one icon, so only index 0 gives one; a program file holds none here.
bool ToolInfo::loadIcon(int size) {
    hIcon.reset();
    std::string file;
    int index = 0;
    if (!icon.empty()) {
        const std::size_t comma = icon.rfind(',');
        file = icon.substr(0, comma);
        if (comma != std::string::npos)
            index = std::atoi(icon.c_str() + comma + 1);
    } else if (!util::isHttpUrl(exe)) {
        file = exe;
    }
    if (file.empty() || index != 0 || platform::entryType(file) != platform::EntryType::File)
        return false;
    const int edge = size < kLargeIconEdge ? kSmallIconEdge : kLargeIconEdge;
    auto extracted = ToolIcon::load(file, edge);
    if (!extracted)
        return false;
    hIcon = edge == size ? std::move(extracted) : extracted->centredIn(size);
    return true;
}
