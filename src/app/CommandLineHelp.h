#pragma once

#include <cstdio>
#include <string>
#include <vector>

/// `kyclient --help` and `kyclient --version`: answered on the output before anything of the
/// client runs, so that asking changes nothing (no settings installed, no folder made, no file
/// associations written, no client started).
namespace command_line_help {

/// The usage: the command-line forms of the client.
std::string usage(const std::string& version);

/// True when the arguments (without the program path) ask for the usage or the version; the
/// answer is then written to out. Every other argument is the client's (a file called
/// "--help" cannot be handed to the viewer).
bool answer(const std::vector<std::string>& arguments, const std::string& version, std::FILE* out);

} // namespace command_line_help
