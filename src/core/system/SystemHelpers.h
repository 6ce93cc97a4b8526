#pragma once

#include <exception>
#include <string>
#include <vector>

namespace util {

/// The computer's host name, "" on failure.
std::string getHostName();
/// The system's text for an error number, "" when it has none.
std::string getErrorText(int code);
/// The same for the calling thread's last error (errno).
std::string getLastErrorText();
/// The exception's message, at most 255 bytes (cut between characters); "" for null.
std::string getErrorMessage(const std::exception* exception);

/// Full path of a loaded module file (null: the program itself); "" on failure.
std::string getModuleFilePath(const void* module = nullptr);
/// Folder of a module with a trailing "/" and fileName appended when given. The program's own
/// folder (null module) is the program folder that holds its settings and logs (KY_HOME).
std::string getModuleFolder(const void* module = nullptr, const char* fileName = nullptr);
/// File name of a module without folder and extension (null: the program itself).
std::string getModuleName(const void* module = nullptr);
/// The long form of a path. Linux has no short names, so this is the path itself with "/"
/// separators.
std::string getLongPathName(const std::string& path);

/// Stores the server options about the common database, once at start-up.
void setCommonDBFlags(bool useCommonDB, bool commonDBNoReportLogin);
bool isUseCommonDB();
bool isCommonDBNoReportLogin();

/// Pixel-buffer kind: 2 selects memory-mapped temporary-file buffers, anything else heap
/// buffers. 0 unless set.
int getBufferType();
void setBufferType(int type);
/// Folder for memory-mapped buffers' temporary files; "" (the default) means the system's
/// temporary folder.
std::string getMapBufferFolder();
void setMapBufferFolder(const std::string& folder);

/// Resolves the host name for stream sockets and appends the dotted text of every IPv4
/// address found, in the order the resolver gives; false when the resolution fails.
bool resolveHostAddresses(std::vector<std::string>& addresses, const std::string& hostName);
/// Orders dotted IPv4 addresses by their four numbers, smallest first, in place.
void sortIpAddresses(std::vector<std::string>& addresses);

} // namespace util
