/*
 * Joins what the image server keeps about its users into LoginInfo records and writes the rights
 * back. getUserInfo and loadUserSettings both fetch the DICOM-save defaults and the rights file
 * and pass them to completeRecord, which looks entries up by user ID; saveUserAuthorize goes the
 * other way over the same feature table. Exceptions from the server requests are caught here and
 * come back as false or as default values. The only state kept between calls is the pair of flags
 * that limit the password warnings to one per run.
 */
#include "appbase/UserAdmin.h"

#include "appbase/EncryptionHandler.h"
#include "appbase/LoginInfo.h"
#include "appbase/UserInfoResultHandler.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/net/Url.h"
#include "server/CommonDB.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>

namespace {

const std::string kAuthorizeFile = "KyAuthorize.ini";
// Set by exchange(), which returns the old value in the same step, so of several threads that
// arrive together just one writes the warning.
std::atomic<bool> g_passwordWarned{false};
std::atomic<bool> g_unencryptedWarned{false};

// The pointer to member lets completeRecord and saveUserAuthorize loop over one table, so the
// section a flag is read from is also the one it is written to.
struct FeatureFlag {
    const char* section;
    bool LoginInfo::*field;
    bool fallback; ///< for a user without an entry; UseSearch and UseConfig go by role
};

// The seven feature sections of the rights file, each with its record field.
constexpr std::array<FeatureFlag, 7> kFeatures{{
    {"UseAntAutoSave", &LoginInfo::useAntAutoSave, true},
    {"UseAnnotationSave", &LoginInfo::useAnnotationSave, false},
    {"UseShutterSave", &LoginInfo::useShutterSave, false},
    {"UseSearch", &LoginInfo::useSearch, true},
    {"UseConfig", &LoginInfo::useConfig, true},
    {"EnableExcludeSpecifiedStudies", &LoginInfo::enableExcludeSpecifiedStudies, false},
    {"UseStudyComment", &LoginInfo::useStudyComment, false},
}};

// These initial values are what an unreadable file yields, and they repeat the fallbacks given to
// getInt and getBool below. Change both together, or a missing file and a missing key give
// different results. The field order matters too, as the values are filled by position.
struct DicomSaveDefaults {
    int defaultMode = 2;
    bool useModeButton = false;
    bool skipCalcCapacity = true;
};

// Makes one request per default file, and a failure affects only the file it belongs to: if file 1
// cannot be read, values[1] gets the built-in defaults and files 0, 2 and 3 keep what the server
// sent.
std::array<DicomSaveDefaults, kDicomSaveFileCount> readDicomSaveDefaults(ZubRequester& requester) {
    std::array<DicomSaveDefaults, kDicomSaveFileCount> values{};
    for (int n = 0; n < kDicomSaveFileCount; ++n) {
        try {
            IniFileManager store;
            store.setNoSaveOnDestroy();
            requester.requestIni("getProfile", dicomSaveFileParams(n), store);
            values[n] = {store.getInt("DICOMSAVE", "DEFAULT_MODE", 2),
                         store.getBool("DICOMSAVE", "USE_MODE_BUTTON", false),
                         store.getBool("DICOMSAVE", "SKIP_CALC_CAPACITY", true)};
        } catch (const std::exception&) {
            values[n] = {};
        }
    }
    return values;
}

// Fills everything in the record that depends on its user ID, so userId must be set before the
// call. The defaults are the same for all users and are copied into each record.
void completeRecord(LoginInfo& record, const IniFile& authorize,
                    const std::array<DicomSaveDefaults, kDicomSaveFileCount>& defaults) {
    const std::string& id = record.userId;
    // The role has to be parsed first, because getRoleFeatureDefaults below works from it.
    LoginInfo::parseAuthorize(authorize.getString("Authorize", id, ""), record.role, record.rights);
    record.dicomSaveMode = LoginInfo::parseDicomSaveMode(authorize.getString("DicomSave", id, ""));
    record.sendTo = authorize.getString("SENDTO", id, "");
    record.report = authorize.getString("REPORT", id, "");
    for (int n = 0; n < kDicomSaveFileCount; ++n) {
        record.dicomSaveDefaultMode[n] = defaults[n].defaultMode;
        record.dicomSaveUseModeButton[n] = defaults[n].useModeButton ? 1 : 0;
        record.dicomSaveSkipCalcCapacity[n] = defaults[n].skipCalcCapacity ? 1 : 0;
    }
    bool useSearch = true;
    bool useConfig = true;
    getRoleFeatureDefaults(record.role, useSearch, useConfig);
    for (const FeatureFlag& flag : kFeatures) {
        // Held as a std::string so that the comparisons below compare text; the table holds plain
        // char pointers.
        const std::string section = flag.section;
        // For UseSearch and UseConfig the role's value replaces the one in the table. A guest
        // without a UseConfig entry gets false although the table says true; an entry of the
        // user's own overrides both.
        const bool fallback = section == "UseSearch"   ? useSearch
                              : section == "UseConfig" ? useConfig
                                                       : flag.fallback;
        record.*flag.field = authorize.getBool(section, id, fallback);
    }
    // Comes last: the record now equals what the server holds. UserInfoResultHandler had set the
    // mark while it filled in the name and password.
    record.modified = false;
}

} // namespace

// An unset role counts as a guest. Both outputs are set on each path, so the caller's initial
// values do not matter.
void getRoleFeatureDefaults(std::int32_t role, bool& useSearch, bool& useConfig) {
    if (role == kRoleGuest || role == kRoleUnset) {
        useSearch = true;
        useConfig = false;
    } else if (role == kRoleStudent) {
        useSearch = false;
        useConfig = false;
    } else {
        useSearch = true;
        useConfig = true;
    }
}

// n = 2 asks for "def2.ini". The number is not checked here; it has to lie between 0 and
// kDicomSaveFileCount - 1.
std::string dicomSaveFileParams(int n) {
    return "TYPE=DicomSave&NAME=" + util::urlEncode("def" + std::to_string(n) + ".ini");
}

// The quotes must be doubled before the encoding: "it's" becomes "it''s" and is then encoded. The
// other way round, an encoded quote would no longer be seen as one.
std::string sqlValue(const std::string& text) {
    return util::urlEncode(escapeSQLQuotes(text));
}

void warnPasswordInClear(LogWriter* logger, const ZubRequester& requester) {
    // The flag is tested last, so a call without a logger or over https does not use up the one
    // warning.
    if (!logger || requester.getScheme() == platform::net::kSchemeHttps || g_passwordWarned.exchange(true))
        return;
    logger->write(LOG_WARNING, "passwords are sent to the image server over plain HTTP: anyone on the "
                               "network path can read them; use an https address ([SERVER] OPTION)");
}

void warnPasswordsUnencrypted(LogWriter* logger) {
    if (!logger || g_unencryptedWarned.exchange(true))
        return;
    logger->write(LOG_WARNING, "this site keeps user passwords unencrypted on the image server "
                               "([OPTION] CRYPT is not TOLVARN)");
}

// clear() alone only sets the length and leaves the characters in memory. Writing through a
// volatile pointer keeps the compiler from dropping the zeroing as a dead store. Copies of the
// text held elsewhere are not reached.
void wipePassword(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

void resetPasswordWarningForTest() {
    g_passwordWarned = false;
    g_unencryptedWarned = false;
}

bool getUserInfo(ZubRequester* requester, std::vector<LoginInfo*>& list, bool listOnly) {
    if (!requester)
        return false;
    // Records the caller already had in the list lie before this index and are left untouched.
    const std::size_t first = list.size();
    try {
        UserInfoResultHandler handler(list);
        requester->request("getUserInfo", "USER=", handler);
    } catch (const std::exception&) {
        // Rows appended before a failure stay in the list, here and at the later false return, so
        // the caller has to free them whatever the result.
        return false;
    }
    // Such records still include "administrator" and keep the modified mark set by the result
    // handler.
    if (listOnly)
        return true;
    const auto defaults = readDicomSaveDefaults(*requester);
    IniFileMap authorize;
    if (!getAuthorizeProfile(requester, authorize))
        return false;
    // The index moves on only when a record stays. If "administrator" is at 3, erasing it shifts
    // the record from 4 to 3, and that one is looked at next. The list holds plain pointers, so
    // the record is deleted before its slot is erased.
    for (std::size_t i = first; i < list.size();) {
        if (list[i]->userId == "administrator") {
            delete list[i];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        completeRecord(*list[i], authorize, defaults);
        ++i;
    }
    return true;
}

bool loadUserSettings(ZubRequester* requester, LoginInfo& record) {
    if (!requester)
        return false;
    const auto defaults = readDicomSaveDefaults(*requester);
    IniFileMap authorize;
    const bool read = getAuthorizeProfile(requester, authorize);
    // Runs even after a failed read, so that the record ends up with usable fallbacks; getUserInfo
    // gives up at this point instead.
    completeRecord(record, authorize, defaults);
    return read;
}

bool getAuthorizeProfile(ZubRequester* requester, IniFile& store) {
    if (!requester)
        return false;
    try {
        requester->requestIni("getProfile", "NAME=" + util::urlEncode(kAuthorizeFile), store);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool putAuthorizeProfile(ZubRequester* requester, const IniFileManager& store) {
    if (!requester)
        return false;
    try {
        requester->putChunked("putProfile", "NAME=" + util::urlEncode(kAuthorizeFile), store.toString());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Reads the current file, changes the users' entries and uploads the whole text again. If the read
// fails nothing is uploaded, as the sections not handled here would be missing from the new text.
bool saveUserAuthorize(ZubRequester* requester, const std::vector<LoginInfo*>& list) {
    IniFileManager store;
    store.setNoSaveOnDestroy();
    if (!getAuthorizeProfile(requester, store))
        return false;
    // These two sections are built anew, so a user who is not in the list loses the entries there.
    // In the other sections the listed users' entries are set over the old ones.
    store.removeSection("Authorize", false);
    store.removeSection("DicomSave", false);
    for (const LoginInfo* record : list) {
        const std::string& id = record->userId;
        store.setString("Authorize", id, LoginInfo::formatAuthorize(record->role, record->rights));
        store.setString("DicomSave", id, LoginInfo::formatDicomSaveMode(record->dicomSaveMode));
        store.setString("SENDTO", id, record->sendTo);
        store.setString("REPORT", id, record->report);
        // Values that came from a role default are written out as the user's own entries. A guest
        // loaded with UseConfig false has that false in the file afterwards.
        for (const FeatureFlag& flag : kFeatures)
            store.setBool(flag.section, id, record->*flag.field);
    }
    return putAuthorizeProfile(requester, store);
}

bool deleteUserInfo(LogWriter* logger, ZubRequester* requester, const std::string& userId,
                    const std::string& editorId) {
    if (!requester)
        return false;
    // Only the common database's template takes the ID of the editor; with the other one editorId
    // has no effect. Both IDs go through sqlValue because they end up inside SQL text.
    const std::string params =
        util::isUseCommonDB()
            ? "file=userInfoDeleteCommon.sql&id=" + sqlValue(userId) + "&updateid=" + sqlValue(editorId)
            : "file=userInfoDelete.sql&id=" + sqlValue(userId);
    try {
        ExecSQLHandler handler;
        requester->request(getSqlFunctionName("sqlminus", requester->isMainServer()), params, handler);
    } catch (const std::exception& e) {
        if (logger)
            logger->writeFormat(LOG_DEBUG, "failed to delete user information\n%s", e.what());
        return false;
    }
    return true;
}

bool getEncryptedPassword(LogWriter* logger, ZubRequester* requester, const std::string& plain,
                          const std::string& type, std::string& result) {
    // This branch needs no server, so it succeeds with a null requester and also with an empty
    // password.
    if (type != "TOLVARN") {
        warnPasswordsUnencrypted(logger);
        result = plain;
        return true;
    }
    if (!requester)
        return false;
    // Must come before the request, which carries the plain password.
    warnPasswordInClear(logger, *requester);
    try {
        EncryptionHandler handler;
        requester->request("getEncryption",
                           "PASSWD=" + util::urlEncode(plain) + "&CONTEXT=PLAIN&TYPE=TOLVARN", handler);
        // Assigned only once the request has succeeded; after an exception result still has the
        // caller's old value.
        result = handler.answer();
    } catch (const std::exception& e) {
        if (logger)
            logger->writeFormat(LOG_WARNING, "getEncryption error[%s]", e.what());
        return false;
    }
    // An empty answer counts as a failure, so that it is not taken for an encrypted password.
    return !result.empty();
}
