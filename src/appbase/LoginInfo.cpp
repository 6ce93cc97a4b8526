/*
 * Keeps one user's login data and converts role, rights and DICOM-save modes between numbers and
 * the texts used for them. The Authorize text is written and read through one shared key table, so
 * a key added there works in both directions. Some rights bits are inverse: their key appears when
 * the bit is clear. The administrator role's shown name is kept apart from the records, in one
 * locked holder for the whole process that the language switch refreshes.
 */
#include "appbase/LoginInfo.h"

#include "appbase/KyApp.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"
#include "core/system/Md5Hex.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/os/SharedMemory.h"

#include <cstdio>
#include <mutex>

namespace {

// The lock guards both text and loaded; text counts only once loaded is true.
struct RoleName {
    std::mutex lock;
    std::string text;
    bool loaded = false;
};

// A function-local static is built on first use, so the holder exists even if a refresh arrives
// while other static objects are still being initialised.
RoleName& administrator() {
    static RoleName name;
    return name;
}

// Registers reloadLabels during static initialisation, for its effect and not for its value.
// administratorRoleName names the constant so that it counts as used.
const bool kJoinedSwitch =
    util::registerTextRefresher(util::TextRefresher::AdministratorRoleName, &LoginInfo::reloadLabels);

// One key of the Authorize text and the rights bit it stands for.
struct RightKey {
    const char* key;
    std::uint32_t bit;
    bool inverse; ///< present in the text when the bit is clear
};

// In the order the Authorize text writes them, which is not the order of the bits.
constexpr RightKey kRightKeys[] = {
    {"image", 0x1, false},
    {"dicom", 0x2, false},
    {"patient", 0x8, false},
    {"wwwl", 0x10, false},
    {"resrs", 0x20, false},
    {"offset", 0x40, false},
    {"spacing", 0x80, false},
    {"edit", 0x100, false},
    {"print", 0x200, false},
    {"staffstudy", 0x400, false},
    {"upload", 0x1000, false},
    {"attEdit", 0x2000, false},
    {"judge", 0x4000, false},
    {"request", 0x8000, false},
    {"fatSave", 0x40000, false},
    {"pidRef", 0x80000, false},
    {"scene", 0x100000, false},
    {"mail", 0x200000, false},
    {"round", 0x400000, false},
    {"assoc_his_es", 0x800000, false},
    {"assoc_his_us", 0x1000000, false},
    {"dicom_save_shortcut", 0x4000000, false},
    {"priority_local_ini", 0x8000000, false},
    {"nopreset", rights::kNoPreset, true},
    {"hideMenu", rights::kHideMenu, true},
    {"fixedBar", rights::kFixedBar, true},
    {"senddicom", 0x2000000, false},
    {"off_senddicom", 0x20000000, false},
    {"on_senddicom", 0x40000000, false},
    {"non_list_output", 0x80000000, false},
    {"view_inspection", 0x10000000, false},
};

// Indexed by role minus kRoleGuest, so the order must follow the LoginRole values from 1 to 5:
// kRoleAdmin, 4, finds index 3, "admin".
constexpr const char* kRoleNames[] = {"guest", "student", "general", "admin", "engineer"};

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The limit matches the four entries of the DICOM-save arrays and must change with them.
bool validIndex(int index) {
    return index >= 0 && index < 4;
}

} // namespace

// The application is used only during construction and is not kept; the logger pointer is kept and
// must outlive the record. A null application or an empty instance name leaves the hash empty.
LoginInfo::LoginInfo(const KyApp* app, LogWriter* logger) : m_logger(logger) {
    if (app == nullptr || app->getInstanceName().empty()) {
        return;
    }
    const std::string& name = app->getInstanceName();
    if (!md5Hex(instanceHash, name.c_str(), "0123456789abcdef")) {
        // A failed hash is reset to empty, so no partial value can pass for a block name.
        instanceHash.clear();
        if (logger != nullptr) {
            logger->writeFormat(
                LOG_ERROR,
                "%s(%d) Cannot generate a hash key from the instance name.\nMultiple KyMorvel "
                "mode is disabled.\nInstance Name = %s Error:%s",
                "LoginInfo::LoginInfo", __LINE__, name.c_str(), util::getLastErrorText().c_str());
        }
    }
}

LoginInfo::~LoginInfo() = default;

std::string LoginInfo::getUserID(bool defaultIfEmpty) const {
    if (userId.empty() && defaultIfEmpty) {
        return "dlluser";
    }
    return userId;
}

void LoginInfo::setUserID(const char* text) {
    userId = textOf(text);
}

void LoginInfo::setPassword(const char* text) {
    password = textOf(text);
    modified = true;
}

void LoginInfo::setUserName(const char* text) {
    userName = textOf(text);
    modified = true;
}

void LoginInfo::setSegment(const char* text) {
    segment = textOf(text);
}

// Replaces role and mask as a whole; bits set before are not merged in.
void LoginInfo::setRights(std::int32_t newRole, std::uint32_t newRights) {
    role = newRole;
    rights = newRights;
}

void LoginInfo::setSendTo(const char* text) {
    sendTo = textOf(text);
}

void LoginInfo::setReport(const char* text) {
    report = textOf(text);
}

void LoginInfo::setDicomSaveDefaultMode(int index, int value) {
    if (validIndex(index)) {
        dicomSaveDefaultMode[index] = value;
    }
}

void LoginInfo::setDicomSaveUseModeButton(int index, int value) {
    if (validIndex(index)) {
        dicomSaveUseModeButton[index] = value;
    }
}

void LoginInfo::setDicomSaveSkipCalcCapacity(int index, int value) {
    if (validIndex(index)) {
        dicomSaveSkipCalcCapacity[index] = value;
    }
}

// Role 4 with rights 0x3 gives "admin,image,dicom,nopreset,hideMenu,fixedBar": the last three
// appear because their bits are clear. A role outside 1 to 5 adds no name, so parsing such a text
// gives role 1 back.
std::string LoginInfo::formatAuthorize(std::int32_t role, std::uint32_t rights) {
    std::vector<std::string> parts;
    if (role >= kRoleGuest && role <= kRoleEngineer) {
        parts.emplace_back(kRoleNames[role - kRoleGuest]);
    }
    for (const RightKey& entry : kRightKeys) {
        const bool set = (rights & entry.bit) != 0;
        // An ordinary key is written when its bit is set, an inverse key when its bit is clear;
        // one comparison covers both.
        if (set != entry.inverse) {
            parts.emplace_back(entry.key);
        }
    }
    return util::join(parts, ",");
}

// For "admin,info,nopreset" the mask starts at 0x30800, "info" raises it to 0x309f0 and "nopreset"
// clears 0x800, leaving 0x301f0 with role 4. Elements must match a key exactly, including case;
// unknown ones are ignored.
void LoginInfo::parseAuthorize(const std::string& text, std::int32_t& role, std::uint32_t& rights) {
    role = kRoleGuest;
    rights = rights::kInverseKeys;
    std::vector<std::string> elements;
    util::split(elements, text, ",");
    for (const std::string& element : elements) {
        // With several role names in the text the last one wins.
        for (std::int32_t r = kRoleGuest; r <= kRoleEngineer; ++r) {
            if (element == kRoleNames[r - kRoleGuest]) {
                role = r;
            }
        }
        // "info" is understood only when reading. formatAuthorize writes the five single keys
        // instead, so the mask survives a round trip but the text does not.
        if (element == "info") {
            rights |= rights::kInfo;
        }
        for (const RightKey& entry : kRightKeys) {
            if (element == entry.key) {
                rights = entry.inverse ? rights & ~entry.bit : rights | entry.bit;
            }
        }
    }
}

// The number in the text is one lower than the mode: 1 gives "mode0" and 16 gives "mode15".
std::string LoginInfo::formatDicomSaveMode(int mode) {
    if (mode == 0) {
        return "choice";
    }
    if (mode >= 1 && mode <= 16) {
        return "mode" + std::to_string(mode - 1);
    }
    return mode == 17 ? "advanced" : "";
}

// Compares the text with what formatDicomSaveMode writes for 1 to 17, so the two stay in step:
// "mode3" gives 4. Unknown text gives 0, the same as "choice".
int LoginInfo::parseDicomSaveMode(const std::string& text) {
    for (int mode = 1; mode <= 17; ++mode) {
        if (text == formatDicomSaveMode(mode)) {
            return mode;
        }
    }
    return 0;
}

void LoginInfo::trace(LogWriter* logger, const std::string& text) const {
    // The caller's log goes first and the record's own is the fallback; with neither, the text is
    // dropped.
    LogWriter* target = logger != nullptr ? logger : m_logger;
    if (target != nullptr) {
        target->write(LOG_DEBUG, text);
    }
}

void LoginInfo::reloadLabels() {
    RoleName& name = administrator();
    // Held while the message is read, so a concurrent administratorRoleName sees either the old
    // name or the complete new one.
    std::lock_guard<std::mutex> guard(name.lock);
    name.text = util::getMessage(msg::kAdministrator);
    name.loaded = true;
}

std::string LoginInfo::administratorRoleName() {
    (void)kJoinedSwitch;
    // The name is returned as a copy made under the lock, so a later language switch cannot change
    // it in the caller's hands.
    RoleName& name = administrator();
    std::lock_guard<std::mutex> guard(name.lock);
    // Before the first switch the current table's text, not kept: no early call fixes an empty one.
    return name.loaded ? name.text : util::getMessage(msg::kAdministrator);
}
