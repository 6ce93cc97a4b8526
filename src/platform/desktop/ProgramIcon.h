#pragma once

#include <string>
#include <vector>

namespace platform::desktop {

/// The picture files the desktop shows for a program, best first, found as the desktop finds
/// them: the Icon of the first desktop entry in the applications folders of $XDG_DATA_HOME and
/// $XDG_DATA_DIRS whose Exec or TryExec starts the program (by the same path, or by the same
/// name when either is a bare name); an icon named as an absolute path stands as it is, a
/// theme name is looked up in the hicolor theme (the sizes of at least edge pixels smallest
/// first, then the smaller ones largest first, then the scalable one) and in pixmaps. Only
/// regular files; empty when there is none.
std::vector<std::string> programIconFiles(const std::string& program, int edge);

/// The Icon value of a desktop entry's text when its Exec or TryExec starts the program; empty
/// otherwise (also for a removed entry, Hidden=true, or one that is no application).
std::string desktopEntryIcon(const std::string& entry, const std::string& program);

} // namespace platform::desktop
