#include "lists/ReportPreviewWnd.h"

#include <QTextBrowser>
#include <QUrl>
#include <exception>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "lists/StudyListHost.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"

namespace {

constexpr const char* kReportQuery = "?reportPreview&no=";
/// A navigation the pane does not carry out (a link or a script to another place).
/// The browser could not be given its page: "%s" takes the address and the reason.
/// A resource of another origin, to which the pane makes no connection.

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

} // namespace

/// The browser: every document and picture comes from the report server's origin through its
/// requester; anything else (another site, a file, a script's window) is not loaded.
class ReportPreviewWnd::Browser : public QTextBrowser {
public:
    explicit Browser(ReportPreviewWnd& pane) : QTextBrowser(&pane), m_pane(pane) {
        setObjectName(QStringLiteral("ReportBrowser"));
        setOpenExternalLinks(false);
        setReadOnly(true);
    }

    /// The server whose pages the browser may show; null: only the blank page.
    void setServer(ZubRequester* requester, const QUrl& origin) {
        m_requester = requester;
        m_origin = origin;
    }
    bool allows(const QUrl& url) const {
        return url.toString() == QLatin1String(kBlankPage) ||
               (m_requester != nullptr && sameOrigin(url, m_origin));
    }

    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
        if (url.toString() == QLatin1String(kBlankPage)) {
            return QString();
        }
        if (!allows(url)) {
            fail(msg::kFailedConnectCOM, url.toString().toStdString());
            return {};
        }
        QString object = url.path(QUrl::FullyEncoded);
        if (object.isEmpty()) {
            object = QStringLiteral("/");
        }
        if (url.hasQuery()) {
            object += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        }
        try {
            const std::string body = m_requester->requestPage(object.toStdString());
            const QByteArray bytes(body.data(), static_cast<qsizetype>(body.size()));
            return type == QTextDocument::HtmlResource ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
        } catch (const std::exception& e) {
            fail(msg::kFailedInitializeIEComponent, url.toString().toStdString() + " : " + e.what());
            return {};
        }
    }

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override {
        const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
        if (!allows(url)) {
            fail(msg::kFailedDispatchEvent, url.toString().toStdString());
            return;
        }
        QTextBrowser::doSetSource(url, type);
    }

private:
    /// Logs the message as an error; the detail fills its "%s", or follows at debug level.
    void fail(unsigned id, const std::string& detail) const {
        LogWriter* logger = m_pane.m_host.logger();
        if (logger == nullptr) {
            return;
        }
        std::string text = util::getMessage(id);
        const std::size_t slot = text.find("%s");
        if (slot != std::string::npos) {
            logger->write(LOG_ERROR, text.replace(slot, 2, detail));
            return;
        }
        logger->write(LOG_ERROR, text);
        logger->write(LOG_DEBUG, "report preview: " + detail);
    }

    ReportPreviewWnd& m_pane;
    ZubRequester* m_requester = nullptr;
    QUrl m_origin;
};

ReportPreviewWnd::ReportPreviewWnd(StudyListHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    setObjectName(QStringLiteral("ReportPreviewWnd"));
}

ReportPreviewWnd::~ReportPreviewWnd() = default;

QTextBrowser* ReportPreviewWnd::browser() const {
    return m_browser.get();
}

std::string ReportPreviewWnd::reportUrlOf(const StudyInfo* study) {
    if (study == nullptr) {
        return {};
    }
    const ZubRequester* requester = study->getRequester();
    const std::string number = study->getValue(StudyColumn::ReportNumber).str();
    if (requester == nullptr || number.empty()) {
        return {};
    }
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(number));
    return requester->getUrl() + kReportQuery + encoded.toStdString();
}

void ReportPreviewWnd::createBrowser() {
    m_browser = std::make_unique<Browser>(*this);
    showReport();
    m_browser->setGeometry(rect());
}

void ReportPreviewWnd::showReport() {
    if (!m_browser) {
        return;
    }
    StudyInfo* study = m_host.currentStudy();
    m_reportUrl = reportUrlOf(study);
    const QUrl target(m_reportUrl.empty() ? QString::fromLatin1(kBlankPage)
                                          : QString::fromStdString(m_reportUrl));
    m_browser->setServer(m_reportUrl.empty() ? nullptr : study->getRequester(), target);
    m_browser->setSource(target);
    m_browser->show();
}

void ReportPreviewWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_browser) {
        m_browser->setGeometry(rect());
    }
}
