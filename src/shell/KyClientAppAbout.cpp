// The about command: the product plug-in's dialog, or the client's own about box.

#include <QApplication>

#include "core/files/LogWriter.h"
#include "core/system/VersionInfo.h"
#include "platform/os/Files.h"
#include "shell/AboutDlgWidget.h"
#include "shell/CAboutDlg.h"
#include "shell/KyClientApp.h"

// Serves the about command and the build date, both from version data of the module named by "".
// An existing product dialog file ends the command early. Otherwise a CAboutDlg is initialised
// first, then goes to m_aboutRunner, else to the Qt dialog, else only a warning is logged.
std::string KyClientApp::getBuildDate() const {
    return getModuleVersionInfo("").buildDate;
}

void KyClientApp::onAppAbout() {
    if (platform::entryExists(getProductDialogPath())) {
        showProductDialog();
        return;
    }
    CAboutDlg dialog(getModuleVersionInfo("").productVersion);
    dialog.onInitDialog();
    if (m_aboutRunner) {
        m_aboutRunner(dialog);
    } else if (QApplication::instance() != nullptr) {
        AboutDlgWidget::runModal(dialog);
    } else if (LogWriter* logger = getLogger()) {
        logger->write(LOG_WARNING, "The about box cannot be shown without a user interface.");
    }
}
