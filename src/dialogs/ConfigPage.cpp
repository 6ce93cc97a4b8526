/*
 * Gives the settings pages a common life cycle. The first showPage opens the page inside the
 * host's widget and loads it; later calls only show or hide it, so unsaved input survives a change
 * of tabs. Derived pages extend load and save and call the base versions to keep the marks right.
 * OK and Cancel raised in a page are passed to the host dialog.
 */
#include "dialogs/ConfigPage.h"

#include <QKeyEvent>

#include "dialogs/ConfigDlg.h"
#include "dialogs/DialogWidget.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

/// Enter that no control of the page took (an edit passes it on) is the settings dialog's OK.
class EnterAsOk : public QObject {
public:
    // The page widget is the parent, so Qt deletes the filter with it.
    EnterAsOk(DialogWidget& page, Dialog& dialog) : QObject(&page), m_page(page), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_page && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_page.perform([this] { m_dialog.command(platform::kIdOk); });
                // Returning true ends the handling of the key here.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DialogWidget& m_page;
    Dialog& m_dialog;
};

} // namespace

ConfigPage::ConfigPage(DialogTemplate dialogTemplate, ConfigDlg& host, int tabId)
    : Dialog(std::move(dialogTemplate)), m_host(host), m_tabId(tabId) {}

ConfigPage::~ConfigPage() {
    closePage();
}

bool ConfigPage::showPage(bool visible, const platform::gfx::RECT& area) {
    if (!visible) {
        m_shown = false;
        if (m_widget)
            m_widget->hide();
        return true;
    }
    // A closed page opens again here and reloads its settings.
    if (!m_hasWindow) {
        if (auto* hostWidget = dynamic_cast<DialogWidget*>(m_host.window)) {
            m_widget = new DialogWidget(*this, hostWidget);
            m_widget->setWindowFlags(Qt::Widget);
            // The page takes the size of the host's page area.
            m_widget->setMinimumSize(0, 0);
            m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            m_widget->installEventFilter(new EnterAsOk(*m_widget, *this));
            m_widget->initialise();
        } else {
            // Without a host widget the page still initialises and loads, and counts as having a
            // window though m_widget is null.
            init();
        }
        m_hasWindow = true;
        // Loading follows initialisation, because a page may select among items that its
        // onInitDialog adds.
        if (!load(m_host.context().userIni))
            return false;
        m_area = area;
        if (m_widget) {
            m_widget->push();
            m_widget->setGeometry(area.left, area.top, area.right - area.left, area.bottom - area.top);
        }
    }
    m_shown = true;
    if (m_widget)
        m_widget->show();
    return true;
}

void ConfigPage::closePage() {
    // Deleting null does nothing, so a page without a widget can also be closed.
    delete m_widget.data();
    m_hasWindow = false;
    m_shown = false;
}

// Takes the page's present state as unchanged; an overriding load calls it after filling the
// controls.
bool ConfigPage::load(IniFile*) {
    m_loaded = true;
    m_modified = false;
    m_viewerRestart = false;
    return true;
}

bool ConfigPage::validate() {
    // The controls' state is the page's members; the window's last changes are taken in.
    if (m_widget)
        m_widget->pull();
    return true;
}

bool ConfigPage::save(IniFile*) {
    // The restart mark is left alone, because the host reads it after saving.
    m_modified = false;
    return true;
}

void ConfigPage::cancelHost() {
    forwardToHost(platform::kIdCancel);
}

void ConfigPage::onOK() {
    forwardToHost(platform::kIdOk);
}

void ConfigPage::onCancel() {
    forwardToHost(platform::kIdCancel);
}

void ConfigPage::forwardToHost(int id) {
    // With a host widget the command runs through its perform, otherwise directly on the dialog.
    if (auto* hostWidget = dynamic_cast<DialogWidget*>(m_host.window))
        hostWidget->perform([this, id] { m_host.command(id); });
    else
        m_host.command(id);
}

bool ConfigPage::onPaint(platform::gfx::Dc& dc) {
    const platform::gfx::Size size = dc.size();
    dc.fillRect({0, 0, size.cx, size.cy}, ConfigDlg::kLightGrey);
    return true;
}

} // namespace dialogs
