#pragma once

#include <memory>
#include <string>
#include <vector>

#include "profiles/ToolInfo.h"

class IniFile;
class LogWriter;
class LoginInfo;
class StudyInfo;
class ToolPlaceholders;
namespace platform::desktop {
class Menu;
}

/// Hands a document, folder or web address to the desktop's opener ("xdg-open") as one
/// argument, never through a shell; false when there is no opener or it cannot start.
bool openWithDesktop(const std::string& target);

/// The external tools of one menu ("FINDPROGRAM" or "TRAYPROGRAM" of the local settings), in
/// the order of the list, with their launch.
class ToolInfoList : public std::vector<std::unique_ptr<ToolInfo>> {
public:
    ToolInfoList() = default;
    virtual ~ToolInfoList() = default;
    ToolInfoList(ToolInfoList&&) = default;
    ToolInfoList& operator=(ToolInfoList&&) = default;

    /// Appends the tools named by [section] LIST, each from its section "section:name".
    void load(const IniFile& settings, const std::string& section, bool loadIcons, int iconSize);
    /// The tool's icon, null past the end or without one.
    const ToolIcon* getIcon(std::size_t index) const;
    /// Appends the first count tool names to the menu (made when null) with the given ids;
    /// the number appended. An empty list leaves the menu as it is.
    int createMenu(std::shared_ptr<platform::desktop::Menu>& menu, const unsigned* ids, int count,
                   bool newColumn) const;

    /// Starts the tool with the study's values in its parameters; true when it was started.
    bool execute(std::size_t index, const StudyInfo* study, const LoginInfo* login,
                 const std::string& workFolder) const;
    /// Starts the tool with only the user's ID and password put in (tools without a study).
    bool execute(std::size_t index, const LoginInfo* login, const std::string& workFolder) const;
    /// Writes the paths of the study's images (the image server's answers for a server study),
    /// one per CR LF line, to a file only the user can read; false (after a warning box) when
    /// there is none or the file cannot be written.
    bool writeImageList(const StudyInfo& study, const std::string& path) const;

    void setLogWriter(LogWriter* log) { m_log = log; }

private:
    /// The tool at index when its program exists or it is a web address; else null.
    const ToolInfo* startable(std::size_t index) const;
    bool launch(const ToolInfo& tool, const ToolPlaceholders& values) const;
    /// The list file for the study in workFolder/weblist/; empty (after a warning box) on
    /// failure.
    std::string makeImageList(const StudyInfo& study, const std::string& workFolder) const;
    bool collectServerPaths(const StudyInfo& study, const std::vector<const class ImageInfo*>& records,
                            std::vector<std::string>& entries) const;

    LogWriter* m_log = nullptr;
};
