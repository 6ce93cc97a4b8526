#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "profiles/ToolIcon.h"

/// One external tool of the site: a program or a web address with its parameter template,
/// its menu icon and how it is started.
class ToolInfo {
public:
    /// Menu icons come from picture files: the small edge below the large one.
    static constexpr int kSmallIconEdge = 16;
    static constexpr int kLargeIconEdge = 32;

    virtual ~ToolInfo() = default;

    /// (Re)loads the icon at size x size from ICON ("file[,index]") or from the program file;
    /// true when the tool has an icon.
    bool loadIcon(int size);
    const ToolIcon* getIcon() const { return hIcon.get(); }

    std::string name;
    std::string exe;
    std::string param;
    std::string icon;
    std::unique_ptr<ToolIcon> hIcon;
    std::uint8_t hideCall = 0;
    std::uint8_t waitExit = 0;
};
