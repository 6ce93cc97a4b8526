#pragma once

#include <string>
#include <vector>

namespace platform {

/// The computer's host name, "" when the system cannot tell.
std::string hostName();

/// Resolves a host name for stream sockets and appends the dotted text of each IPv4 address,
/// in the resolver's order; false when the name cannot be resolved.
bool resolveIPv4(const std::string& host, std::vector<std::string>& addresses);

/// The system's text for an error number, "" for a number it does not know.
std::string errorText(int error);

/// Full path of a loaded module: null names the program itself, anything else is a handle the
/// dynamic loader gave out. "" when the path cannot be found.
std::string modulePath(const void* module);

/// The locale the user's environment names for messages: LC_ALL, else LC_MESSAGES, else LANG
/// (the first that is set and not empty); "C", as the C library takes it, when none is.
std::string userLocaleName();

} // namespace platform
