#include "controls/FormatValidator.h"

#include "controls/CheckText.h"

QValidator::State FormatValidator::validate(QString& input, int&) const {
    if (m_format.caseRule() != CheckText::NoCase) {
        for (QChar& c : input) {
            if (c.unicode() < 0x80 && c.isLetter()) {
                c = m_format.caseRule() == CheckText::UpperCase ? c.toUpper() : c.toLower();
            }
        }
    }
    return m_format.check(input.toStdString()) ? Acceptable : Invalid;
}
