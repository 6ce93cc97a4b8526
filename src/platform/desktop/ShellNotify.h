#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::shell {

/// SHChangeNotify's event and flag for changed file associations, with their Windows values.
constexpr long SHCNE_ASSOCCHANGED = 0x08000000;
constexpr unsigned SHCNF_IDLIST = 0;

/// Tells the desktop that something changed: runs the installed hook with the event. Without a
/// hook (headless programs, tests) nothing happens.
void changeNotify(long event, unsigned flags);
using ChangeHook = std::function<void(long event)>;
/// Replaces the hook; returns the previous one.
ChangeHook setChangeHook(ChangeHook hook);

/// A picture the desktop shows for the files of a type: its icon name and its 48 x 48 PNG.
struct DesktopIcon {
    std::string name;
    std::string png;
};
/// The desktop's icon for a ProgID's DefaultIcon value ("path,index"); none leaves the type
/// with the desktop's generic icon.
using IconMapper = std::function<std::optional<DesktopIcon>(const std::string& defaultIcon)>;

/// The desktop's view of the associations in HKEY_CLASSES_ROOT whose ProgID begins with the
/// prefix: a shared-mime-info package for the own types ("application/x-" and the ProgID in
/// lower case with "-" for "."; ".dcm" keeps the existing "application/dicom"), a .desktop
/// file that runs the ProgID's open command with %f, the defaults in mimeapps.list, then
/// update-mime-database and update-desktop-database when present and a file of ours changed.
/// The icons the mapper gives go into the user's hicolor theme, named by the types; icons
/// there whose name begins with the desktop name and "-" and that no type names any more are
/// removed. Only our entries are written or removed. False when a file cannot be written.
bool exportAssociations(const std::string& progIdPrefix = "KyClient.",
                        const std::string& desktopName = "kyclient", const IconMapper& icons = {});

/// The MIME type the desktop gets for an extension associated with the ProgID.
std::string mimeTypeOf(const std::string& extension, const std::string& progId);
/// A registry open command ("path" "%1") as a desktop Exec line ("path" %f).
std::string desktopExec(const std::string& command);

} // namespace platform::shell
