#pragma once

#include <string>
#include <vector>

/// What the command line asks of the client, in the order the kinds are numbered.
enum class ClientCommand { None, End, Clear, Next, Prev, Keyboard, ViewerCommand, FatReport = 8 };

/// The client's command line read into its values, with nothing done yet: the registration
/// requests and the start-up signals are only named, and the application acts on them.
struct CommandLineOptions {
    /// What a registration argument asks, which ends the reading at once.
    enum class Registration { None, Register, Unregister };

    static CommandLineOptions read(const std::string& commandLine);

    Registration registration = Registration::None;
    ClientCommand command = ClientCommand::None;
    std::string keyboardCommand, viewerCommand;
    std::string wakeKey, pathKey, launchKey;
    std::string studyUid, seriesUid, sopUid, accessionNumber;
    std::string sOption, anonymousRelease;
    std::string uidListFile, mediaPath, fatReportKey;
    std::vector<std::string> viewerFiles, patientXmlFiles;
    /// The "/Signal:" names in the order given: each is opened in turn, the last one kept.
    std::vector<std::string> signalNames;

private:
    bool readCommandOption(const std::string& argument);
    void readValueOption(const std::string& argument);
};
