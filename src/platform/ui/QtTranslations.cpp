/*
 * Switches the language of Qt's own texts by keeping at most one translator installed. The old one
 * is removed before the new one loads, so after a failed load Qt is back to its untranslated
 * texts.
 */
#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace platform::ui {

namespace {

constexpr const char* kEnglish = "en";

// Holds the translator between calls, because installTranslator doesn't take ownership of it.
std::unique_ptr<QTranslator>& installedTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

bool setQtLanguage(const std::string& code) {
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    std::unique_ptr<QTranslator>& installed = installedTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (code.empty() || code == kEnglish) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace platform::ui
