/*
 * Puts a line edit's prospective text into the format's case in place, then has the format accept
 * or refuse it.
 */
#include "controls/FormatValidator.h"

void applyCaseRule(const CheckText& format, QString& text) {
    if (format.caseRule() == CheckText::NoCase) {
        return;
    }
    for (QChar& c : text) {
        if (c.unicode() < 0x80 && c.isLetter()) {
            c = format.caseRule() == CheckText::UpperCase ? c.toUpper() : c.toLower();
        }
    }
}

QValidator::State FormatValidator::validate(QString& input, int&) const {
    applyCaseRule(m_format, input);
    // Intermediate is not used, so a half-typed text has to pass the check too.
    return m_format.check(input.toStdString()) ? Acceptable : Invalid;
}
