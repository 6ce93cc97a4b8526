// The command line: read once at start-up, before the log is open, so nothing here logs.

#include "platform/os/NamedEvent.h"
#include "shell/AdapterRegistration.h"
#include "shell/CommandLineOptions.h"
#include "shell/KyClientApp.h"

// Turns the raw command line into the application's start-up state and holds the event that is set
// for a waiting process. Signals are opened first, then adapters are registered or unregistered if
// asked, and the parsed values are moved into members in every case. The result is false after a
// registration request, true for a normal start.
bool KyClientApp::readCommandLine() {
    CommandLineOptions options = CommandLineOptions::read(m_rawCommandLine);
    for (const std::string& name : options.signalNames) {
        openStartupSignal(name);
    }
    switch (options.registration) {
    case CommandLineOptions::Registration::Register:
        AdapterRegistration(getLogger()).registerAll();
        break;
    case CommandLineOptions::Registration::Unregister:
        AdapterRegistration(getLogger()).unregisterAll();
        break;
    case CommandLineOptions::Registration::None:
        break;
    }
    // Worked out before options is given up as an rvalue, so the result never rests on a
    // moved-from object.
    const bool start = options.registration == CommandLineOptions::Registration::None;
    takeCommandLineValues(std::move(options));
    return start;
}

void KyClientApp::takeCommandLineValues(CommandLineOptions&& options) {
    m_command = options.command;
    m_keyboardCommand = std::move(options.keyboardCommand);
    m_viewerCommand = std::move(options.viewerCommand);
    m_wakeKey = std::move(options.wakeKey);
    m_pathKey = std::move(options.pathKey);
    m_launchKey = std::move(options.launchKey);
    m_studyUid = std::move(options.studyUid);
    m_seriesUid = std::move(options.seriesUid);
    m_sopUid = std::move(options.sopUid);
    m_accessionNumber = std::move(options.accessionNumber);
    m_sOption = std::move(options.sOption);
    m_anonymousRelease = std::move(options.anonymousRelease);
    m_uidListFile = std::move(options.uidListFile);
    m_mediaPath = std::move(options.mediaPath);
    m_fatReportKey = std::move(options.fatReportKey);
    m_viewerFiles = std::move(options.viewerFiles);
    m_patientXmlFiles = std::move(options.patientXmlFiles);
}

// One member holds the event, so with several names the result for the last one stays.
void KyClientApp::openStartupSignal(const std::string& name) {
    // Only events of the user's own runtime folder can be named, and the client only sets them.
    m_startupSignal = platform::NamedEvent::open(name);
}

// Dropping the event after setting it makes a second call do nothing, as does a start without a
// signal name.
void KyClientApp::giveStartupSignal() {
    if (m_startupSignal) {
        m_startupSignal->set();
        m_startupSignal.reset();
    }
}
