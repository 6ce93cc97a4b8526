/*
 * Builds the help text and decides whether a command line asks for it or for the version. On a
 * match, answer writes to the caller's stream and returns true, and main then ends at once;
 * otherwise it writes nothing and returns false, and the start goes on. No state is kept between
 * calls.
 */
#include "app/CommandLineHelp.h"

#include <algorithm>

namespace command_line_help {

namespace {

constexpr const char* kUsage = R"(Usage: kyclient [argument]...
The study search client. It runs hidden beside the viewer ("KyImageLight.exe" in the program
folder), starts it and serves the requests that the viewer and other programs send it. A
second start hands its command line to the running client and viewer, and ends.

  /Std:<study UID>            show the study in the viewer
  /A:<accession number>       show the study of the accession number
  <file> PathKey=<key>        hand the file to the viewer
  /Cend                       close the viewer and the client
  /Cclear                     clear the viewer
  /Kbd=<keys>, /Cmd=<line>    a keyboard or command line for the running viewer
  /Signal:<event>             set the event when the start-up has ended
  WakeKey=<key>               the launching program's key of the day
  /Key:<key>                  passed on to the viewer

Starts that search nothing (/Media: and /PatientXml: only as a first start):
  /Media:<DICOMDIR or .LST>   hand the viewer the media index of removable media
  /PatientXml:<file.xml>      turn an XML patient hand-over into a viewer target file
  /FatReport:<result key>     open the fat-analysis report, then end

  --help                      this text
  --version                   the version

Settings: KyLocal.ini in the program folder ($KY_HOME, else ~/.local/share/kyclient/); the
sample settings are put there at the first start. Every key is described in configuration.md,
in share/doc/kyclient/ of the installation (docs/ of the source tree).
)";

// Compares whole arguments, case included, at any position: "--help" after a file name still
// matches, while "--Help" or "--help=1" does not. An empty list gives false.
bool asks(const std::vector<std::string>& arguments, const char* option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

} // namespace

std::string usage(const std::string& version) {
    return "kyclient " + version + "\n" + kUsage;
}

bool answer(const std::vector<std::string>& arguments, const std::string& version, std::FILE* out) {
    // Tested first, so a command line with both options gets the usage, whose first line carries
    // the version anyway.
    if (asks(arguments, "--help")) {
        std::fputs(usage(version).c_str(), out);
        return true;
    }
    if (asks(arguments, "--version")) {
        std::fprintf(out, "kyclient %s\n", version.c_str());
        return true;
    }
    return false;
}

} // namespace command_line_help
