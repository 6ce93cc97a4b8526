#pragma once

// A client application in a program folder of its own, with the image servers, the user's
// settings and the previous-value file a document test needs, and an observer of the
// document's hints.

#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system/SubjectObserver.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/SearchBar.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

class ZubRequester;

namespace kytest {

/// The client application with the commands it hides chosen by the test.
class TestClientApp : public KyClientApp {
public:
    bool isHiddenCommand(unsigned commandId, void* context) override {
        return hidden ? hidden(commandId) : KyClientApp::isHiddenCommand(commandId, context);
    }
    /// Empty: the application's own rule.
    std::function<bool(unsigned)> hidden;
};

class ClientApp {
public:
    /// local: KyLocal.ini beyond its instance line, also the common settings of this
    /// stand-alone application; user: the user's settings; prev: "KyClient_local.ini".
    explicit ClientApp(const std::string& local = {}, const std::string& user = {},
                       const std::string& prev = {});
    ~ClientApp();

    TestClientApp& app() { return *m_app; }
    /// The main image server's requester, named.
    ZubRequester& setMainServer(const std::string& url, const std::string& name = "MAIN");
    /// A further image server (candidate history server).
    ZubRequester& addSubServer(const std::string& name, const std::string& url,
                               const std::string& hospitalId = {});
    /// The previous-value file the application loaded.
    std::string prevPath() const;
    const std::string& folder() const { return m_dir.path(); }

    /// The texts of the message boxes shown so far, and the answer every box gets.
    std::vector<std::string> messageBoxes;
    int answer;

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    RuntimeDir m_runtime;
    std::unique_ptr<TestClientApp> m_app;
};

/// The hints a document sends, in order.
class HintLog : public SubjectObserver {
public:
    explicit HintLog(KyClientDoc& document);
    ~HintLog() override;
    void update(Subject* source, std::intptr_t parameter, int code) override;
    std::vector<int> hints;

private:
    KyClientDoc& m_document;
};

/// A search bar built in a window of its own for a client application and a document: its
/// buttons' ids are recorded, and Search runs the bar's search.
struct BarWindow {
    /// clock: the bar's today; empty keeps the system clock.
    BarWindow(ClientApp& client, KyClientDoc* document, std::function<std::time_t()> clock = {});
    QWidget window;
    SearchBar bar;
    bool created = false;
    std::vector<int> commands;
    std::vector<bool> searched;
};

/// Noon of a day in local time.
std::time_t noonOf(int year, int month, int day);
/// The day the tests' clocks give: 2024-03-10 at noon.
std::time_t testToday();

/// The Study Instance UIDs of a list, sorted.
std::vector<std::string> sortedUids(const StudyInfoList& studies);

} // namespace kytest
