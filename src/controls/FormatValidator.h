#pragma once

#include <QValidator>

#include "controls/CheckText.h"

class QString;

/// Turns the ASCII letters of a typed text to the format's case rule (other letters stay).
void applyCaseRule(const CheckText& format, QString& text);

/// Asks an input format about every prospective text of a line edit: keys, Backspace, Delete,
/// paste, drop and input-method commits all reach it before the text changes. Letters are first
/// turned to the format's case, as the edit's upper- or lower-case style turns typed text.
class FormatValidator : public QValidator {
public:
    FormatValidator(const CheckText& format, QObject* parent) : QValidator(parent), m_format(format) {}

    State validate(QString& input, int& pos) const override;

private:
    const CheckText& m_format;
};
