#pragma once

#include <QWidget>
#include <memory>
#include <string>

class QTextBrowser;
class StudyInfo;
class StudyListHost;
class ZubRequester;

/// A pane that shows the image server's report page of the current study. The page is a
/// document, not an application: it is shown by a text browser that runs no script and opens
/// no window, and the page and its pictures are read through the study's image server
/// requester (its certificate rules hold). Navigation stays on that server's origin and
/// "about:blank".
class ReportPreviewWnd : public QWidget {
public:
    static constexpr const char* kBlankPage = "about:blank";

    explicit ReportPreviewWnd(StudyListHost& host, QWidget* parent = nullptr);
    ~ReportPreviewWnd() override;

    /// Creates the browser over the pane, shows the report page and sizes the browser.
    void createBrowser();
    /// Shows the current study's report page, or a blank page; nothing without a browser.
    void showReport();
    /// The address built last; empty for none.
    const std::string& reportUrl() const { return m_reportUrl; }
    QTextBrowser* browser() const;

    /// "<server address>?reportPreview&no=<number>" for a study of an image server with a
    /// report number (column 76), the number URL-encoded; empty otherwise.
    static std::string reportUrlOf(const StudyInfo* study);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Browser;

    StudyListHost& m_host;
    std::string m_reportUrl;
    std::unique_ptr<Browser> m_browser;
};
