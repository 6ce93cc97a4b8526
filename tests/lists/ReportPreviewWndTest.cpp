#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <memory>

#include "core/messages/Messages.h"
#include "lists/ListTestHost.h"
#include "lists/ReportPreviewWnd.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace ReportPreviewWndTest {

// Counts lines, not occurrences: a line that holds the part twice adds one.
int countLines(const std::vector<std::string>& lines, const std::string& part) {
    int count = 0;
    for (const std::string& line : lines) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// An address needs both a requester and a report number; if either is missing the result is empty.
// In "R 1&x" the space becomes %20 and the & becomes %26, as a plain & would cut the number off
// after "R 1".
TEST(ReportPreviewWnd, TheReportAddressNamesTheServerAndTheEncodedNumber) {
    ZubRequester requester(nullptr);
    requester.setServerUrl("http://zub.example:8080/ZubServer/ZubServer.dll", "");
    struct Case {
        int source;
        bool linked;
        const char* number;
        const char* url;
    } cases[] = {
        {kSourceImageServer, true, "R 1&x",
         "http://zub.example:8080/ZubServer/ZubServer.dll?reportPreview&no=R%201%26x"},
        {kSourceImageServer, true, "12345",
         "http://zub.example:8080/ZubServer/ZubServer.dll?reportPreview&no=12345"},
        {kSourceImageServer, true, "", ""},
        {kSourceImageServer, false, "12345", ""},
        {kSourceLocalDatabase, false, "12345", ""},
    };
    for (const Case& c : cases) {
        StudyInfo study(c.source);
        if (c.linked) {
            study.setRequester(&requester);
        }
        study.setValue(StudyColumn::ReportNumber, std::string(c.number));
        EXPECT_EQ(ReportPreviewWnd::reportUrlOf(&study), c.url) << c.number;
    }
    // A null study is allowed and gives no address, the state of a pane with nothing selected.
    EXPECT_EQ(ReportPreviewWnd::reportUrlOf(nullptr), "");
}

TEST(ReportPreviewWnd, ShowsTheStandInPageWithItsPictureAndOpensNothingElse) {
    // Must come before the util::getMessage calls further down, which look up the texts expected
    // in the log.
    util::loadMessageTable("en");
    kytest::ZubServerProcess server;
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    StudyInfo study(kSourceImageServer);
    study.setRequester(&requester);
    study.setValue(StudyColumn::ReportNumber, std::string("R 1&x"));
    kytest::ListTestHost host;
    kytest::TempDir logs;
    // Logs from debug level up, so the later check that no WARNING was written means something.
    host.log = std::make_unique<LogWriter>(LOG_DEBUG, logs.path().c_str(), "preview", 30);
    ReportPreviewWnd pane(host);
    pane.resize(400, 300);

    pane.showReport();
    EXPECT_EQ(pane.browser(), nullptr) << "nothing without a browser";
    pane.createBrowser();
    ASSERT_NE(pane.browser(), nullptr);
    EXPECT_EQ(pane.reportUrl(), "") << "no current study";
    EXPECT_EQ(pane.browser()->source(), QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(pane.browser()->geometry(), QRect(0, 0, 400, 300));

    host.current = &study;
    pane.show();
    pane.showReport();
    EXPECT_EQ(pane.reportUrl(), server.url() + "?reportPreview&no=R%201%26x");
    const QString text = pane.browser()->toPlainText();
    // The page shows the number in plain form again, so it passed through encoding and decoding
    // unchanged.
    EXPECT_TRUE(text.contains(QStringLiteral("Report R 1&x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no acute abnormality")));
    // Lets pending Qt events run before the picture is looked up.
    QApplication::processEvents();
    // Asks for the picture by the relative address used as its name, not by the full server
    // address.
    const QVariant picture = pane.browser()->document()->resource(QTextDocument::ImageResource,
                                                                  QUrl(QStringLiteral("?reportPicture")));
    EXPECT_TRUE(picture.isValid()) << "the picture came through the requester";

    // A link to another site is not followed; the page's script never ran.
    pane.browser()->setSource(QUrl(QStringLiteral("http://example.invalid/elsewhere.html")));
    EXPECT_EQ(pane.browser()->source(), QUrl(QString::fromStdString(pane.reportUrl())));
    const std::vector<std::string> log = server.requestLog();
    // Exactly one page request shows that the refused link did not make the pane load the report
    // again. The picture may be fetched more than once, so only a minimum is checked.
    EXPECT_EQ(countLines(log, "reportPreview"), 1);
    EXPECT_GE(countLines(log, "reportPicture"), 1);
    EXPECT_EQ(countLines(log, "popup"), 0);
    EXPECT_EQ(countLines(log, "elsewhere"), 0);
    // The pane's failures are logged as errors under their messages.
    EXPECT_FALSE(
        pane.browser()
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://example.invalid/x.png")))
            .isValid());
    const std::string logged = kytest::readFile(host.log->currentFile());
    for (const unsigned id : {523u, 525u}) {
        const std::size_t at = logged.find(util::getMessage(id));
        ASSERT_NE(at, std::string::npos) << id << "\n" << logged;
        // Searches backwards from the message, so the ERROR mark has to stand before it in the
        // log.
        EXPECT_NE(logged.rfind("ERROR", at), std::string::npos);
    }
    EXPECT_NE(logged.find("example.invalid/elsewhere.html"), std::string::npos);
    EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;

    // Another study without a report number goes back to the blank page.
    study.setValue(StudyColumn::ReportNumber, std::string());
    pane.showReport();
    EXPECT_EQ(pane.reportUrl(), "");
    EXPECT_EQ(pane.browser()->source(), QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(pane.browser()->toPlainText().contains(QStringLiteral("Report")));

    // A page the server cannot give.
    server.stop();
    // A new number asks for an address that was not loaded before, now from a server that no
    // longer answers.
    study.setValue(StudyColumn::ReportNumber, std::string("R2"));
    pane.showReport();
    const std::string unreachable = kytest::readFile(host.log->currentFile());
    EXPECT_NE(unreachable.find("Failed to initialize IE component"), std::string::npos) << unreachable;
    // The log entry names the address that failed, followed by a colon and the reason.
    EXPECT_NE(unreachable.find("reportPreview&no=R2 : "), std::string::npos) << unreachable;
}

} // namespace ReportPreviewWndTest
