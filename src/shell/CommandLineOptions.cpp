// The command line: read once at start-up, before the log is open, so nothing here logs.

#include "shell/CommandLineOptions.h"

#include <cstring>
#include <filesystem>

#include "core/text/TextUtil.h"

namespace {

bool commandLineOptionsBeginsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix simply compares unequal; compare cuts the length to what is
    // there.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string commandLineOptionsRest(const std::string& text, const char* prefix) {
    // The prefix must have been matched before: substr throws when the text is shorter than the
    // prefix. A text equal to the prefix gives an empty value.
    return text.substr(std::strlen(prefix));
}

/// A value longer than two characters loses a pair of enclosing double quotes.
std::string commandLineOptionsUnquoted(const std::string& value) {
    if (value.size() > 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

CommandLineOptions CommandLineOptions::read(const std::string& commandLine) {
    CommandLineOptions options;
    std::vector<std::string> args;
    util::parseCommandLine(args, commandLine.c_str());
    for (const std::string& argument : args) {
        if (argument.empty()) {
            continue;
        }
        // Only the first command counts. Once one is set, a later "/Cnext" goes to
        // readValueOption, which matches it to nothing and drops it; "/Regist" and "/Clean" are
        // then passed over in the same way.
        if (options.command == ClientCommand::None) {
            // This test has to precede readCommandOption, which would use up "/Clean" as an
            // unknown "/C" argument. Values read from earlier arguments stay in the returned
            // options.
            if (argument == "/Regist" || argument == "/Clean") {
                options.registration =
                    argument == "/Regist" ? Registration::Register : Registration::Unregister;
                return options;
            }
            if (options.readCommandOption(argument)) {
                continue;
            }
        }
        options.readValueOption(argument);
    }
    return options;
}

bool CommandLineOptions::readCommandOption(const std::string& argument) {
    if (commandLineOptionsBeginsWith(argument, "/Kbd=")) {
        command = ClientCommand::Keyboard;
        keyboardCommand = commandLineOptionsRest(argument, "/Kbd=");
        return true;
    }
    if (commandLineOptionsBeginsWith(argument, "/Cmd=")) {
        command = ClientCommand::ViewerCommand;
        viewerCommand = commandLineOptionsRest(argument, "/Cmd=");
        return true;
    }
    // "/Cmd=" also begins with "/C", so it has to be tested above. With "/Cmd=x" reaching this
    // point, the name would be "md=x" and the command would be lost.
    if (!commandLineOptionsBeginsWith(argument, "/C")) {
        return false;
    }
    // The argument is used up whether or not its rest names a command.
    static const struct {
        const char* name;
        ClientCommand command;
    } kCommands[] = {{"end", ClientCommand::End},
                     {"clear", ClientCommand::Clear},
                     {"next", ClientCommand::Next},
                     {"prev", ClientCommand::Prev}};
    const std::string name = commandLineOptionsRest(argument, "/C");
    for (const auto& c : kCommands) {
        // The whole rest has to match: "/Cend" gives End, while "/Cending" leaves the command at
        // None, so a later argument can still set it.
        if (name == c.name) {
            command = c.command;
        }
    }
    return true;
}

// Expects a non-empty argument, which read() ensures, because the last branch looks at its first
// character. A repeated option overwrites its earlier value, except for the signal names, patient
// files and viewer files, which collect.
void CommandLineOptions::readValueOption(const std::string& argument) {
    // The order settles the overlaps: "/Signal:", "/Std:", "/Srs:", "/Sop:" before "/S", and
    // "/A:" before "/AnonyRelease".
    const auto has = [&argument](const char* prefix) {
        return commandLineOptionsBeginsWith(argument, prefix);
    };
    const auto rest = [&argument](const char* prefix) { return commandLineOptionsRest(argument, prefix); };
    const auto unquotedRest = [&rest](const char* prefix) {
        return commandLineOptionsUnquoted(rest(prefix));
    };
    if (has("WakeKey=")) {
        wakeKey = unquotedRest("WakeKey=");
    } else if (has("PathKey=")) {
        pathKey = unquotedRest("PathKey=");
    } else if (has("/Key:")) {
        launchKey = unquotedRest("/Key:");
    } else if (has("/Signal:")) {
        signalNames.push_back(rest("/Signal:"));
    } else if (has("/Std:")) {
        studyUid = rest("/Std:");
    } else if (has("/Srs:")) {
        seriesUid = rest("/Srs:");
    } else if (has("/Sop:")) {
        sopUid = rest("/Sop:");
    } else if (has("/Media:")) {
        mediaPath = unquotedRest("/Media:");
    } else if (has("/PatientXml:")) {
        patientXmlFiles.push_back(unquotedRest("/PatientXml:"));
    } else if (has("/FatReport:")) {
        fatReportKey = unquotedRest("/FatReport:");
        // The key is kept in either case, but a command given earlier stays in force. When this
        // sets the command, later command arguments are no longer read as such.
        if (command == ClientCommand::None) {
            command = ClientCommand::FatReport;
        }
    } else if (has("/A:")) {
        accessionNumber = rest("/A:");
    } else if (has("/S")) {
        // Takes whatever follows "/S" that no longer prefix above has claimed: "/Sabc" gives
        // "abc".
        sOption = rest("/S");
    } else if (has("/AnonyRelease")) {
        anonymousRelease = "AnonyRelease";
    } else if (argument.front() != '/') {
        // One UID list file is kept, the last one given, whereas viewer files keep their order on
        // the command line.
        const std::string extension = std::filesystem::path(argument).extension().string();
        if (extension == ".uidl") {
            uidListFile = argument;
        } else {
            viewerFiles.push_back(argument);
        }
    }
}
