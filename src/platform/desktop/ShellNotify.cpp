#include "platform/desktop/ShellNotify.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/desktop/Registry.h"
#include "platform/os/Process.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

namespace platform::shell {

namespace {

std::mutex g_shellNotifyLock;
ChangeHook g_hook;

/// The only type of ours that the desktop already knows.
constexpr const char* kDicomExtension = ".dcm";
constexpr const char* kDicomType = "application/dicom";
constexpr const char* kDefaultsSection = "[Default Applications]";
/// A shared file: readable by the desktop's tools.
constexpr unsigned kPublicFileMode = 0644;
/// The largest file of the desktop's read back (mimeapps.list holds every program's defaults).
constexpr std::uint64_t kMaxHeldBytes = 64u << 20;

std::string shellNotifyLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string folderOf(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + fallback;
}

/// A registry text without its terminating zero; "" when missing or not text.
std::string textOf(const std::string& key) {
    const auto value = registry::ClassesRoot::queryDefault(key);
    if (!value || (value->type != registry::REG_SZ && value->type != registry::REG_EXPAND_SZ))
        return {};
    return value->bytes.substr(0, value->bytes.find('\0'));
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// One association of ours.
struct Association {
    std::string extension;
    std::string mimeType;
    std::string description;
    std::string command;
    std::optional<DesktopIcon> icon;
};

/// True when the file was there and is gone.
bool removeFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::remove(path, ignored);
}

/// What the file holds, none when it cannot be read as a regular file (one in the way of ours,
/// a FIFO say, is replaced by the write, never waited on).
std::optional<std::string> heldText(const std::string& path) {
    try {
        return loadRegularFile(path, kMaxHeldBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

/// Writes the text unless the file held it already (held: as read before); true when it wrote.
bool writeUnlessHeld(const std::string& path, const std::optional<std::string>& held, const std::string& text,
                     unsigned mode) {
    if (held && *held == text)
        return false;
    saveFile(path, text, mode);
    return true;
}

/// Writes the text unless the file holds it already; true when it wrote.
bool writeChanged(const std::string& path, const std::string& text, unsigned mode) {
    return writeUnlessHeld(path, heldText(path), text, mode);
}

/// Sets our defaults in mimeapps.list and drops the ones of ours no longer associated; other
/// lines stay as they are.
bool writeDefaults(const std::string& path, const std::vector<Association>& ours,
                   const std::string& desktopFile) {
    // Read once: the lines to keep come from the same text the comparison below uses.
    const std::optional<std::string> held = heldText(path);
    std::vector<std::string> lines;
    {
        std::istringstream in(held ? *held : std::string());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    std::vector<std::string> out;
    bool inDefaults = false;
    bool sawDefaults = false;
    const auto addOurs = [&] {
        for (const Association& a : ours)
            out.push_back(a.mimeType + "=" + desktopFile);
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '[') {
            if (inDefaults)
                addOurs();
            inDefaults = line == kDefaultsSection;
            sawDefaults = sawDefaults || inDefaults;
            out.push_back(line);
            continue;
        }
        if (inDefaults) {
            const std::size_t equals = line.find('=');
            const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
            // Our lines are written anew below.
            if (value == desktopFile || value == desktopFile + ";")
                continue;
        }
        out.push_back(line);
    }
    if (inDefaults)
        addOurs();
    if (!sawDefaults && !ours.empty()) {
        out.push_back(kDefaultsSection);
        addOurs();
    }
    std::string text;
    for (const std::string& line : out)
        text += line + "\n";
    return writeUnlessHeld(path, held, text, kPublicFileMode);
}

/// Writes the types' icons into the user's hicolor theme and removes the ones of ours no type
/// names any more.
void writeIcons(const std::string& folder, const std::vector<Association>& ours,
                const std::string& ownPrefix) {
    std::filesystem::create_directories(folder);
    std::map<std::string, bool> named;
    for (const Association& a : ours) {
        if (a.icon && !named[a.icon->name]) {
            named[a.icon->name] = true;
            writeChanged(folder + "/" + a.icon->name + ".png", a.icon->png, kPublicFileMode);
        }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        const std::string name = entry.path().stem().string();
        if (file.rfind(ownPrefix, 0) == 0 && entry.path().extension() == ".png" && !named.count(name)) {
            removeFile(entry.path().string());
        }
    }
}

void runIfPresent(const std::string& program, const std::string& folder) {
    const std::string path = findProgramOnPath(program);
    if (path.empty())
        return;
    const auto process = Process::start(path, std::vector<std::string>{program, folder}, {}, {});
    if (process)
        process->waitForExit(std::chrono::seconds(60));
}

} // namespace

void changeNotify(long event, unsigned /*flags*/) {
    ChangeHook hook;
    {
        std::lock_guard<std::mutex> guard(g_shellNotifyLock);
        hook = g_hook;
    }
    if (hook)
        hook(event);
}

ChangeHook setChangeHook(ChangeHook hook) {
    std::lock_guard<std::mutex> guard(g_shellNotifyLock);
    ChangeHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

std::string mimeTypeOf(const std::string& extension, const std::string& progId) {
    if (shellNotifyLower(extension) == kDicomExtension)
        return kDicomType;
    std::string name = shellNotifyLower(progId);
    for (char& c : name)
        if (c == '.')
            c = '-';
    return "application/x-" + name;
}

std::string desktopExec(const std::string& command) {
    // The program is the first quoted piece (or the first word); the file comes as %f.
    std::string program;
    if (!command.empty() && command.front() == '"') {
        const std::size_t close = command.find('"', 1);
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        program = command.substr(0, command.find(' '));
    }
    std::string quoted = "\"";
    for (char c : program) {
        // A quoted argument escapes these with a backslash, and the value's own escaping
        // doubles every backslash: a backslash itself becomes four.
        if (c == '\\') {
            quoted += "\\\\\\\\";
            continue;
        }
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\" %f";
}

bool exportAssociations(const std::string& progIdPrefix, const std::string& desktopName,
                        const IconMapper& icons) {
    std::vector<Association> ours;
    const registry::ReadScope oneView; // the export writes what the hive held at one moment
    for (const std::string& key : registry::ClassesRoot::keyNames()) {
        if (key.empty() || key.front() != '.')
            continue;
        const std::string progId = textOf(key);
        if (progId.rfind(progIdPrefix, 0) != 0)
            continue;
        const std::string defaultIcon = textOf(progId + "\\DefaultIcon");
        ours.push_back({key, mimeTypeOf(key, progId), textOf(progId),
                        textOf(progId + "\\Shell\\open\\command"),
                        icons && !defaultIcon.empty() ? icons(defaultIcon) : std::nullopt});
    }
    const std::string dataHome = folderOf("XDG_DATA_HOME", "/.local/share");
    const std::string configHome = folderOf("XDG_CONFIG_HOME", "/.config");
    const std::string packagePath = dataHome + "/mime/packages/" + desktopName + ".xml";
    const std::string desktopFile = desktopName + ".desktop";
    const std::string desktopPath = dataHome + "/applications/" + desktopFile;
    // The desktop's databases are rebuilt only when a file of ours changed: a start that finds
    // every association in place spawns nothing.
    bool changed = false;
    try {
        std::filesystem::create_directories(dataHome + "/mime/packages");
        std::filesystem::create_directories(dataHome + "/applications");
        std::filesystem::create_directories(configHome);
        std::string package;
        std::map<std::string, std::vector<const Association*>> byType;
        for (const Association& a : ours)
            byType[a.mimeType].push_back(&a);
        for (const auto& [type, members] : byType) {
            if (type == kDicomType)
                continue;
            package += "  <mime-type type=\"" + xmlEscape(type) + "\">\n";
            package += "    <comment>" + xmlEscape(members.front()->description) + "</comment>\n";
            for (const Association* a : members)
                if (a->icon) {
                    package += "    <icon name=\"" + xmlEscape(a->icon->name) + "\"/>\n";
                    break;
                }
            for (const Association* a : members)
                package += "    <glob pattern=\"*" + xmlEscape(shellNotifyLower(a->extension)) + "\"/>\n";
            package += "  </mime-type>\n";
        }
        if (package.empty()) {
            changed = removeFile(packagePath) || changed;
        } else {
            changed =
                writeChanged(packagePath,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                                 package + "</mime-info>\n",
                             kPublicFileMode) ||
                changed;
        }
        if (ours.empty()) {
            changed = removeFile(desktopPath) || changed;
        } else {
            std::string types;
            for (const auto& [type, members] : byType)
                types += type + ";";
            changed = writeChanged(desktopPath,
                                   "[Desktop Entry]\nType=Application\nName=" + desktopName +
                                       "\nExec=" + desktopExec(ours.front().command) + "\nMimeType=" + types +
                                       "\nNoDisplay=true\nTerminal=false\n",
                                   kPublicFileMode) ||
                      changed;
        }
        writeIcons(dataHome + "/icons/hicolor/48x48/mimetypes", ours, desktopName + "-");
        std::vector<Association> defaults;
        std::map<std::string, bool> seen;
        for (const Association& a : ours)
            if (!seen[a.mimeType]) {
                seen[a.mimeType] = true;
                defaults.push_back(a);
            }
        changed = writeDefaults(configHome + "/mimeapps.list", defaults, desktopFile) || changed;
    } catch (const std::exception&) {
        return false;
    }
    if (changed) {
        runIfPresent("update-mime-database", dataHome + "/mime");
        runIfPresent("update-desktop-database", dataHome + "/applications");
    }
    return true;
}

} // namespace platform::shell
