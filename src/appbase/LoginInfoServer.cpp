// A user's own records on the image server: the settings segments, the DICOM-save default
// files and the user row.

#include "appbase/LoginInfo.h"

#include "appbase/UserAdmin.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "server/CommonDB.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

#include <exception>

namespace {

std::string userFile(const std::string& userId, const std::string& suffix) {
    return userId + suffix + ".ini";
}

// The one file per suffix that is shared by users: suffix "X" gives "KyUserDefaultX.ini", where
// userFile gives "abcX.ini" for user "abc".
std::string defaultFile(const std::string& suffix) {
    return "KyUserDefault" + suffix + ".ini";
}

// Each value is encoded on its own, so that a '&' or '=' inside a segment or a name cannot start
// another parameter.
std::string fileParams(const std::string& type, const std::string& segment, const std::string& name) {
    return "TYPE=" + util::urlEncode(type) + "&SEGMENT=" + util::urlEncode(segment) +
           "&NAME=" + util::urlEncode(name);
}

// A file without the number counts as 0, so an All file that lacks it does not replace settings
// numbered 0 or higher.
int loginInfoServerMaintenanceNumber(const IniFile& ini) {
    return ini.getInt("file", "mente", 0);
}

// The content comes from the server and goes back through putChunked, so the flag is set before
// the store is handed out.
std::unique_ptr<IniFileManager> unsavedStore() {
    auto store = std::make_unique<IniFileManager>();
    store->setNoSaveOnDestroy();
    return store;
}

/// Lays the type's All file over the user's settings when it is newer.
void overlayAllFile(ZubRequester& requester, const std::string& type, IniFileManager& store) {
    try {
        auto all = unsavedStore();
        requester.requestIni("getProfile", "NAME=" + util::urlEncode(type + "All.ini"), *all);
        // Only a strictly higher number wins: All 5 is laid over a user's 4, but with 5 on both
        // sides the user's settings stay as they are.
        if (loginInfoServerMaintenanceNumber(*all) > loginInfoServerMaintenanceNumber(store))
            all->copyTo(&store);
    } catch (const std::exception&) {
        // A failing All file never costs the user's own settings.
    }
}

} // namespace

// Gives null without a requester, for a role below guest and when the user's own request fails. A
// failure in the later All file step still gives the user's settings.
std::unique_ptr<IniFile> LoginInfo::getUserSettings(LogWriter* logger, ZubRequester* requester,
                                                    const std::string& type, const std::string& segment,
                                                    const std::string& suffix) const {
    if (!requester || role < kRoleGuest)
        return nullptr;
    auto store = unsavedStore();
    // The default-file role reads the default file itself. Other roles ask for their own file and
    // also pass the default file's name as DEF: user "abc" with suffix "X" sends NAME abcX.ini and
    // DEF KyUserDefaultX.ini.
    const std::string params = role == kRoleDefaultFile
                                   ? fileParams(type, segment, defaultFile(suffix))
                                   : fileParams(type, segment, userFile(userId, suffix)) +
                                         "&DEF=" + util::urlEncode(defaultFile(suffix));
    try {
        requester->requestIni("getProfile", params, *store);
    } catch (const std::exception& e) {
        if (logger)
            logger->writeFormat(LOG_ERROR, "failed to get user information (user=%s)\n(%s)", userId.c_str(),
                                e.what());
        return nullptr;
    }
    // This has to follow the user's request, because the overlay compares its number with the one
    // just loaded into the store.
    overlayAllFile(*requester, type, *store);
    return store;
}

// The counterpart of getUserSettings, with the same file choice but a different role limit
// (kRoleStudent) and no DEF parameter. False means that nothing was sent or that the upload threw.
bool LoginInfo::putUserSettings(LogWriter* logger, ZubRequester* requester, const IniFile* store,
                                const std::string& type, const std::string& segment,
                                const std::string& suffix) const {
    // The text is made by IniFileManager, so another kind of IniFile is refused. The cast also
    // turns a null store into null, which the same check catches.
    const auto* ordered = dynamic_cast<const IniFileManager*>(store);
    if (!ordered || !requester || role < kRoleStudent)
        return false;
    const std::string name = role == kRoleDefaultFile ? defaultFile(suffix) : userFile(userId, suffix);
    try {
        requester->putChunked("putProfile", fileParams(type, segment, name), ordered->toString());
    } catch (const std::exception& e) {
        if (logger)
            logger->writeFormat(LOG_ERROR, "failed to upload user information (user=%s)\n(%s)",
                                userId.c_str(), e.what());
        return false;
    }
    return true;
}

// Reads each file, changes three keys and uploads the whole text again, so the other keys the
// server holds go back with it. A failing file does not stop the loop, but it makes the result
// false.
bool LoginInfo::putDicomSaveSettings(LogWriter* logger, ZubRequester* requester) const {
    if (!requester)
        return false;
    bool allRead = true;
    for (int n = 0; n < kDicomSaveFileCount; ++n) {
        auto store = unsavedStore();
        const std::string params = dicomSaveFileParams(n);
        try {
            requester->requestIni("getProfile", params, *store);
        } catch (const std::exception& e) {
            if (logger)
                logger->writeFormat(LOG_DEBUG, "failed to update user information\n%s", e.what());
            allRead = false;
            // Without the server's content the store would hold just the three keys set below, so
            // this file is not uploaded.
            continue;
        }
        store->setInt("DICOMSAVE", "DEFAULT_MODE", dicomSaveDefaultMode[n]);
        // The flags are numbers and only 1 counts as on; 0, 2 or -1 are all written as false.
        store->setBool("DICOMSAVE", "USE_MODE_BUTTON", dicomSaveUseModeButton[n] == 1);
        store->setBool("DICOMSAVE", "SKIP_CALC_CAPACITY", dicomSaveSkipCalcCapacity[n] == 1);
        try {
            requester->putChunked("putProfile", params, store->toString());
        } catch (const std::exception& e) {
            if (logger)
                logger->writeFormat(LOG_DEBUG, "failed to update user information\n%s", e.what());
            allRead = false;
        }
    }
    return allRead;
}

// Unchanged data is a success even without a requester, so the order of the first two checks
// matters. The method is const and leaves the modified mark as it is.
bool LoginInfo::editUserInfo(LogWriter* logger, ZubRequester* requester, const std::string& editorId) const {
    if (!modified)
        return true;
    if (!requester)
        return false;
    // The two scripts take different parameters: the common database also gets the editor's ID, as
    // creator and as updater. Every value passes through sqlValue before it joins the string.
    const std::string params = util::isUseCommonDB()
                                   ? "file=userInfoEditCommon.sql&id=" + sqlValue(userId) +
                                         "&pass=" + sqlValue(password) + "&name=" + sqlValue(userName) +
                                         "&createid=" + sqlValue(editorId) + "&updateid=" + sqlValue(editorId)
                                   : "file=userInfoEdit.sql&id=" + sqlValue(userId) +
                                         "&name=" + sqlValue(userName) + "&pass=" + sqlValue(password);
    // The parameters built above contain the password, so this call stands before the request that
    // sends them.
    warnPasswordInClear(logger, *requester);
    try {
        ExecSQLHandler handler;
        requester->request(getSqlFunctionName("sqlminus", requester->isMainServer()), params, handler);
    } catch (const std::exception& e) {
        if (logger)
            logger->writeFormat(LOG_DEBUG, "failed to update user information\n%s", e.what());
        return false;
    }
    return true;
}
