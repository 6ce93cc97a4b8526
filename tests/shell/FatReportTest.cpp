// The fat-analysis report start-up against the image server stand-in, and the help pages;
// documents go to stand-ins of the desktop's opener and of a browser, first in PATH, that log
// their arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "shell/KyClientApp.h"
#include "shell/StartupModeHome.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace fat_report_test {

using startup_mode_home::ModeHome;

/// Programs that log their arguments, one a line, to "<name>.log" of their folder.
class LoggingPrograms {
public:
    LoggingPrograms() {
        for (const char* name : {"xdg-open", "browser"}) {
            const std::string program = m_dir.file(name);
            // The script appends, so the log grows over all starts in a test, and callers count
            // from the total. One line per argument shows where the arguments were split: "b c" on
            // one line was passed as one.
            kytest::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                           program + ".log'\n");
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        // The folder goes in front of the old PATH, so these programs are found before installed
        // ones of the same name. m_path is declared after m_dir and so goes first, while the
        // folder still exists.
        m_path = std::make_unique<kytest::ScopedEnv>("PATH", m_dir.path() + ":" + std::getenv("PATH"));
    }
    std::string browser() const { return m_dir.file("browser"); }
    /// The arguments logged so far, waiting a little for a program started in the background.
    std::vector<std::string> arguments(const char* name, std::size_t expected) const {
        std::vector<std::string> lines;
        kytest::waitUntil(
            [&] {
                // Each poll reads the whole log again, so the lines of the poll before must go or
                // they would be counted twice.
                lines.clear();
                std::istringstream in(kytest::readFile(m_dir.file(std::string(name) + ".log")));
                for (std::string line; std::getline(in, line);) {
                    lines.push_back(line);
                }
                // If the time runs out, the caller gets what is there, perhaps fewer lines than
                // expected, and must check the count itself. With an expected count of zero there
                // is no wait for late programs.
                return lines.size() >= expected;
            },
            std::chrono::seconds(expected == 0 ? 0 : 10));
        return lines;
    }

private:
    kytest::TempDir m_dir;
    std::unique_ptr<kytest::ScopedEnv> m_path;
};

class FatReportTest : public testing::Test {
protected:
    FatReportTest() {
        util::loadMessageTable("en");
        util::setDateFormat(0);
        server.seed("INSERT INTO FatResult VALUES "
                    "('1.2.3.1', '20190401', 'P1', '', '', '', '', '', '', '', '', '', ''),"
                    "('1.2.3.1', '20200101', 'P9', '', '', '', '', '', '', '', '', '', ''),"
                    "('1.2.3.2', '2019', 'P1', '', '', '', '', '', '', '', '', '', ''),"
                    "('1.2.3.3', '20190401', '', '', '', '', '', '', '', '', '', '', ''),"
                    "('1.2.3.4', '20190401', '..', '', '', '', '', '', '', '', '', '', ''),"
                    "('1.2.3.5', '20190401', 'P5', '', '', '', '', '', '', '', '', '', '');");
        // A page lies under year.month/day/patient/key, so 20190401 and P1 give "2019.04/01/P1".
        // The last page is where a patient ".." would lead from "2019.04/01": because it exists,
        // that case fails over the patient's name and not over a missing file.
        for (const char* page : {"2019.04/01/P1/1.2.3.1.html", "2019.04/01/P1/1.2.3.1.htm",
                                 "2019.04/01/P1/1.2.3.1_2.htm", "2019.04/1.2.3.4.html"}) {
            std::filesystem::create_directories(std::filesystem::path(reports.file(page)).parent_path());
            kytest::writeFile(reports.file(page), "<html></html>");
        }
        // A report that is a link out of the report folder is not opened.
        std::filesystem::create_directories(reports.file("2019.04/01/P5"));
        kytest::writeFile(outside.file("1.2.3.5.html"), "<html></html>");
        std::filesystem::create_symlink(outside.file("1.2.3.5.html"),
                                        reports.file("2019.04/01/P5/1.2.3.5.html"));
    }

    /// One start in report mode with the local settings given after the server's.
    bool openReport(const std::string& key, const std::string& settings, ModeHome*& home) {
        // One program folder at a time: each restores the environment the one before set.
        app.reset();
        // The old home is destroyed before the new one is built. A plain assignment would build
        // first and destroy after, and the old one would then put its environment back over the
        // new one's.
        modeHome.reset();
        // The server's section comes first, so the settings passed in must open a section of their
        // own, as root() does.
        modeHome = std::make_unique<ModeHome>("[SERVER]\nOPTION=" + server.url() + "\n" + settings);
        // The fixture keeps ownership; the pointer handed out is valid until the next openReport.
        home = modeHome.get();
        app = std::make_unique<KyClientApp>();
        app->setRawCommandLine("/FatReport:" + key);
        EXPECT_TRUE(app->readCommandLine());
        EXPECT_TRUE(app->KyApp::InitInstance());
        return app->openFatReport();
    }
    // The text ends inside the [HPH] section, so a caller can add further keys of that section
    // directly behind it.
    std::string root() const { return "[HPH]\nFAT_ROOT=" + reports.path() + "\n"; }

    kytest::ZubServerProcess server;
    kytest::TempDir reports;
    kytest::TempDir outside;
    LoggingPrograms programs;
    std::unique_ptr<ModeHome> modeHome;
    std::unique_ptr<KyClientApp> app;
};

TEST_F(FatReportTest, OpensTheReportPagesOfTheResult) {
    ModeHome* home = nullptr;
    ASSERT_TRUE(openReport("1.2.3.1", root() + "FAT_OPEN_DDE=open\n", home));
    EXPECT_TRUE(home->boxes.empty());
    // The two openers run side by side: their order in the log is not the order they started.
    std::vector<std::string> opened = programs.arguments("xdg-open", 2);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{reports.file("2019.04/01/P1/1.2.3.1.html"),
                                                reports.file("2019.04/01/P1/1.2.3.1_2.htm")}))
        << "the .html page before the .htm one, the second page as .htm";
    // The result is looked up by a query on the image server, and that must be the last request
    // the server saw.
    EXPECT_NE(server.requestLog().back().find("SelectFatInfo2.sql"), std::string::npos);
    EXPECT_EQ(home->log(*app).find("has no verb"), std::string::npos);

    // The default verb prints, which the desktop cannot: the report is opened with a warning.
    ASSERT_TRUE(openReport("1.2.3.1", root(), home));
    // The log still holds the two pages of the first start, so two more make four.
    EXPECT_EQ(programs.arguments("xdg-open", 4).size(), 4u);
    EXPECT_NE(home->log(*app).find("the desktop has no verb \"print\""), std::string::npos);
}

TEST_F(FatReportTest, EachPreconditionHasItsMessage) {
    // The rows follow the checks in their order: report folder, form of the key, result, date,
    // patient, page. The first two fail without a message, so key 9.9.9 shows a box only once a
    // folder is configured. In the settings column the word "root" stands for root(), whose path
    // is not known until the fixture exists.
    const struct {
        const char* key;
        const char* settings;
        const char* box; ///< none: nothing shown
    } cases[] = {
        {"9.9.9", "", nullptr},                   // no report folder configured
        {"9.9.9", "[HPH]\nFAT_ROOT=\n", nullptr}, // an empty one
        {"1.2.3.1/x", "root", nullptr},           // not a result key
        {"9.9.9", "root", "No corresponding fat analysis result."},
        {"1.2.3.2", "root", "Study date is invalid (2019)"},
        {"1.2.3.3", "root", "Patient ID is not specified"},
        {"1.2.3.4", "root", "not found analysis result."}, // ".." is no patient folder
        {"1.2.3.5", "root", "not found analysis result."}, // a link out of the root
        {"1.2.3.6", "root", "No corresponding fat analysis result."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ModeHome* home = nullptr;
        const std::string settings = std::string(c.settings) == "root" ? root() : c.settings;
        EXPECT_FALSE(openReport(c.key, settings, home));
        EXPECT_EQ(home->boxes,
                  c.box == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
    ModeHome* home = nullptr;
    server.stop();
    EXPECT_FALSE(openReport("1.2.3.1", root(), home));
    EXPECT_TRUE(home->boxes.empty()) << "the server options could not be set up";
    // Covers all the starts above: none of the refused reports may have reached the opener.
    EXPECT_TRUE(programs.arguments("xdg-open", 0).empty());
}

TEST(HelpPages, OpenWithTheBrowserOnlyWhenTheirOwnKeyAsksForIt) {
    LoggingPrograms programs;
    // The manual and the history each have their own switch, and the browser also needs a path:
    // with IE_BROWSER_MANUAL alone, the manual still goes to xdg-open. Without IE_BROWSER_PARAM
    // the browser gets "-noframemerging"; a given value replaces it and is split like a command
    // line, so -a "b c" gives two arguments. The address comes last.
    const struct {
        const char* settings;
        bool history;
        const char* program;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", true, "xdg-open", {"http://h/history"}},
        {"IE_BROWSER_MANUAL=true\n", true, "xdg-open", {"http://h/history"}},
        {"IE_BROWSER_HISTORY=true\nIE_BROWSER_PATH=browser\n",
         true,
         "browser",
         {"-noframemerging", "http://h/history"}},
        {"IE_BROWSER_HISTORY=true\nIE_BROWSER_PATH=browser\n", false, "xdg-open", {"http://h/manual"}},
        {"IE_BROWSER_MANUAL=true\nIE_BROWSER_PATH=browser\nIE_BROWSER_PARAM=-a \"b c\"\n",
         false,
         "browser",
         {"-a", "b c", "http://h/manual"}},
        {"IE_BROWSER_MANUAL=true\n", false, "xdg-open", {"http://h/manual"}},
    };
    std::size_t opened = 0;
    std::size_t browsed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        std::string settings = c.settings;
        const std::size_t at = settings.find("=browser");
        if (at != std::string::npos) {
            settings.replace(at + 1, 7, programs.browser());
        }
        ModeHome home("[BROWSER]\n" + settings);
        KyClientApp app;
        ASSERT_TRUE(app.KyApp::InitInstance());
        app.setPageAddresses("http://h/manual", "http://h/history");
        EXPECT_TRUE(c.history ? app.showHistory(0) : app.showManual(0));
        // The logs grow from row to row, so each program has a running total: the browser's is 2
        // after the third row and 5 after the fifth.
        std::size_t& count = std::string(c.program) == "browser" ? browsed : opened;
        count += c.arguments.size();
        const std::vector<std::string> logged = programs.arguments(c.program, count);
        ASSERT_EQ(logged.size(), count);
        // Just the tail of the log belongs to this row, as many lines as it expects arguments.
        EXPECT_EQ(
            std::vector<std::string>(logged.end() - static_cast<long>(c.arguments.size()), logged.end()),
            c.arguments);
    }
    KyClientApp app;
    EXPECT_FALSE(app.showHistory(0)) << "no address";
    EXPECT_FALSE(app.showManual(0));
}

} // namespace fat_report_test
