// The command line: read once at start-up, before the log is open, so nothing here logs.

#include <cstring>
#include <filesystem>

#include "core/text/TextUtil.h"
#include "platform/os/NamedEvent.h"
#include "shell/AdapterRegistration.h"
#include "shell/KyClientApp.h"

namespace {

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string rest(const std::string& text, const char* prefix) {
    return text.substr(std::strlen(prefix));
}

/// A value longer than two characters loses a pair of enclosing double quotes.
std::string unquoted(const std::string& value) {
    if (value.size() > 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

void KyClientApp::resetCommandLineValues() {
    m_command = ClientCommand::None;
    for (std::string* value : {&m_keyboardCommand, &m_viewerCommand, &m_wakeKey, &m_pathKey, &m_launchKey,
                               &m_studyUid, &m_seriesUid, &m_sopUid, &m_accessionNumber, &m_sOption,
                               &m_anonymousRelease, &m_uidListFile, &m_mediaPath, &m_fatReportKey}) {
        value->clear();
    }
    m_viewerFiles.clear();
    m_patientXmlFiles.clear();
}

bool KyClientApp::readCommandLine() {
    resetCommandLineValues();
    std::vector<std::string> args;
    util::parseCommandLine(args, m_rawCommandLine.c_str());
    for (const std::string& argument : args) {
        if (argument.empty()) {
            continue;
        }
        if (m_command == ClientCommand::None) {
            if (argument == "/Regist") {
                AdapterRegistration(getLogger()).registerAll();
                return false;
            }
            if (argument == "/Clean") {
                AdapterRegistration(getLogger()).unregisterAll();
                return false;
            }
            if (readCommandOption(argument)) {
                continue;
            }
        }
        readValueOption(argument);
    }
    return true;
}

bool KyClientApp::readCommandOption(const std::string& argument) {
    if (beginsWith(argument, "/Kbd=")) {
        m_command = ClientCommand::Keyboard;
        m_keyboardCommand = rest(argument, "/Kbd=");
        return true;
    }
    if (beginsWith(argument, "/Cmd=")) {
        m_command = ClientCommand::ViewerCommand;
        m_viewerCommand = rest(argument, "/Cmd=");
        return true;
    }
    if (!beginsWith(argument, "/C")) {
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
    const std::string name = rest(argument, "/C");
    for (const auto& c : kCommands) {
        if (name == c.name) {
            m_command = c.command;
        }
    }
    return true;
}

void KyClientApp::readValueOption(const std::string& argument) {
    // The order settles the overlaps: "/Signal:", "/Std:", "/Srs:", "/Sop:" before "/S", and
    // "/A:" before "/AnonyRelease".
    if (beginsWith(argument, "WakeKey=")) {
        m_wakeKey = unquoted(rest(argument, "WakeKey="));
    } else if (beginsWith(argument, "PathKey=")) {
        m_pathKey = unquoted(rest(argument, "PathKey="));
    } else if (beginsWith(argument, "/Key:")) {
        m_launchKey = unquoted(rest(argument, "/Key:"));
    } else if (beginsWith(argument, "/Signal:")) {
        openStartupSignal(rest(argument, "/Signal:"));
    } else if (beginsWith(argument, "/Std:")) {
        m_studyUid = rest(argument, "/Std:");
    } else if (beginsWith(argument, "/Srs:")) {
        m_seriesUid = rest(argument, "/Srs:");
    } else if (beginsWith(argument, "/Sop:")) {
        m_sopUid = rest(argument, "/Sop:");
    } else if (beginsWith(argument, "/Media:")) {
        m_mediaPath = unquoted(rest(argument, "/Media:"));
    } else if (beginsWith(argument, "/PatientXml:")) {
        m_patientXmlFiles.push_back(unquoted(rest(argument, "/PatientXml:")));
    } else if (beginsWith(argument, "/FatReport:")) {
        m_fatReportKey = unquoted(rest(argument, "/FatReport:"));
        if (m_command == ClientCommand::None) {
            m_command = ClientCommand::FatReport;
        }
    } else if (beginsWith(argument, "/A:")) {
        m_accessionNumber = rest(argument, "/A:");
    } else if (beginsWith(argument, "/S")) {
        m_sOption = rest(argument, "/S");
    } else if (beginsWith(argument, "/AnonyRelease")) {
        m_anonymousRelease = "AnonyRelease";
    } else if (argument.front() != '/') {
        const std::string extension = std::filesystem::path(argument).extension().string();
        if (extension == ".uidl") {
            m_uidListFile = argument;
        } else {
            m_viewerFiles.push_back(argument);
        }
    }
}

void KyClientApp::openStartupSignal(const std::string& name) {
    // Only events of the user's own runtime folder can be named, and the client only sets them.
    m_startupSignal = platform::NamedEvent::open(name);
}

void KyClientApp::giveStartupSignal() {
    if (m_startupSignal) {
        m_startupSignal->set();
        m_startupSignal.reset();
    }
}
