/*
 * Starts a client application inside a temporary folder and gives tests handles on its servers,
 * message boxes, document hints and search bar. Building a ClientApp writes the settings files,
 * installs the message box recorder, starts the application and loads the settings into it.
 * Servers are added to that application afterwards, and a BarWindow or HintLog is then attached to
 * it or to a document.
 */
#include "ClientTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "mainframe/SearchBarForm.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"

namespace kytest {

ClientApp::ClientApp(const std::string& local, const std::string& user, const std::string& prev)
    : answer(platform::kIdYes), m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
    util::loadMessageTable("en");
    // Written before the application starts, because its start reads the settings. Text in local
    // continues the [GENERAL] section until it opens a section of its own.
    writeFile(m_dir.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=T\n" + local);
    platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
        messageBoxes.push_back(text);
        return answer;
    });
    m_app = std::make_unique<TestClientApp>();
    // The base's start (settings and log); the client's own start-up would run the whole client.
    if (!m_app->KyApp::InitInstance())
        throw std::runtime_error("the test application did not start");
    // The profile path comes from the started application, so the previous values can only be
    // written now, and before loadPrevIni reads them.
    std::filesystem::create_directories(m_app->getProfilePath(""));
    writeFile(m_app->getProfilePath("") + "KyClient_local.ini", prev);
    m_app->loadPrevIni("KyClient", false);
    auto userIni = std::make_unique<IniFileManager>();
    writeFile(m_dir.file("user.ini"), user);
    userIni->load(m_dir.file("user.ini").c_str());
    m_app->setUserIni(std::move(userIni));
}

ClientApp::~ClientApp() {
    // The application goes first, so a box it shows while closing still reaches the recorder. The
    // handler captures this object and must not outlive it.
    m_app.reset();
    platform::setMessageBoxHandler({});
}

ZubRequester& ClientApp::setMainServer(const std::string& url, const std::string& name) {
    auto requester = std::make_unique<ZubRequester>(m_app->getLogger());
    requester->setServerUrl(url, "");
    requester->setName(name);
    // The reference is taken before the move. The application then owns the requester, so the
    // reference lasts no longer than its ownership.
    ZubRequester& made = *requester;
    m_app->setRequester(std::move(requester));
    return made;
}

ZubRequester& ClientApp::addSubServer(const std::string& name, const std::string& url,
                                      const std::string& hospitalId) {
    auto requester = std::make_unique<ZubRequester>(m_app->getLogger());
    requester->setUpSubServer(name, url, hospitalId, "");
    ZubRequester& made = *requester;
    m_app->addSubServer(std::move(requester));
    return made;
}

std::string ClientApp::prevPath() const {
    return m_app->getProfilePath("") + "KyClient_local.ini";
}

HintLog::HintLog(KyClientDoc& document) : m_document(document) {
    m_document.observers.push_back(this);
}

HintLog::~HintLog() {
    // The document keeps a bare pointer to this log, so the log takes itself out and must be
    // destroyed before the document.
    auto& list = m_document.observers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void HintLog::update(Subject*, std::intptr_t parameter, int) {
    hints.push_back(static_cast<int>(parameter));
}

BarWindow::BarWindow(ClientApp& client, KyClientDoc* document, std::function<std::time_t()> clock) {
    if (clock)
        bar.clock = std::move(clock);
    bar.setClientApp(&client.app());
    bar.setView(document);
    bar.setCommandTarget([this](int id) {
        commands.push_back(id);
        // Every button's id is recorded, but only Search goes on to run the bar, which keeps
        // searched to one result per search.
        if (id == SearchBar::kSearch)
            searched.push_back(bar.search());
    });
    created = bar.create(&window);
    if (created)
        window.resize(bar.form()->size());
}

std::time_t noonOf(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    // A negative value lets mktime decide whether summer time applies on that day, so the result
    // is noon by the local clock.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::time_t testToday() {
    return noonOf(2024, 3, 10);
}

std::vector<std::string> sortedUids(const StudyInfoList& studies) {
    std::vector<std::string> uids;
    for (const StudyInfo* study : studies)
        uids.push_back(study->getValue(StudyColumn::StudyIuid).str());
    std::sort(uids.begin(), uids.end());
    return uids;
}

} // namespace kytest
