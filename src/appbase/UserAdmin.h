#pragma once

// The users of the image server: the user list with its rights file "KyAuthorize.ini" and the
// DICOM-save default files, user edits and the server's password encryption.

#include <cstdint>
#include <string>
#include <vector>

class IniFile;
class IniFileManager;
class LogWriter;
class LoginInfo;
class ZubRequester;

/// The four DICOM-save default files "def0.ini" to "def3.ini".
inline constexpr int kDicomSaveFileCount = 4;

/// Appends one new record per server user (owned by the caller). Without listOnly the records
/// are completed from the DICOM-save default files and "KyAuthorize.ini". False when the user
/// list or the rights file cannot be read.
bool getUserInfo(ZubRequester* requester, std::vector<LoginInfo*>& list, bool listOnly);
/// Completes one record as getUserInfo completes the listed ones: its entries of
/// "KyAuthorize.ini" (or the level's defaults) and the shared DICOM-save defaults. False when
/// the rights file cannot be read (the record then has the defaults).
bool loadUserSettings(ZubRequester* requester, LoginInfo& record);
/// Reads "KyAuthorize.ini" into the store.
bool getAuthorizeProfile(ZubRequester* requester, IniFile& store);
/// Uploads the store's text as "KyAuthorize.ini".
bool putAuthorizeProfile(ZubRequester* requester, const IniFileManager& store);
/// Rewrites the users' entries of "KyAuthorize.ini" from the list; other sections stay.
bool saveUserAuthorize(ZubRequester* requester, const std::vector<LoginInfo*>& list);
/// Deletes a user row on the server.
bool deleteUserInfo(LogWriter* logger, ZubRequester* requester, const std::string& userId,
                    const std::string& editorId);
/// The password in the form the server stores: asked of the server for "TOLVARN", the plain
/// text for any other type. False when the server gives none.
bool getEncryptedPassword(LogWriter* logger, ZubRequester* requester, const std::string& plain,
                          const std::string& type, std::string& result);

/// UseSearch and UseConfig of a user without entries of their own, by role.
void getRoleFeatureDefaults(std::int32_t role, bool& useSearch, bool& useConfig);
/// The request parameters of DICOM-save default file n.
std::string dicomSaveFileParams(int n);
/// A value for a server SQL template: quotes doubled, then URL-encoded.
std::string sqlValue(const std::string& text);
/// Passwords over plain HTTP can be read on the wire: one WARNING per run says so.
void warnPasswordInClear(LogWriter* logger, const ZubRequester& requester);
/// A site whose [OPTION] CRYPT is not "TOLVARN" keeps passwords as typed: one WARNING per run
/// says so (never the password).
void warnPasswordsUnencrypted(LogWriter* logger);
/// Overwrites a buffer that held a password, then empties it.
void wipePassword(std::string& text);
/// Lets a test see the warnings again.
void resetPasswordWarningForTest();
