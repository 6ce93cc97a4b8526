/*
 * Sets the widget's input-method attribute first, so that a focused field's platform query already
 * sees the new state.
 */
#include "controls/InputMethodSwitch.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

void switchInputMethod(QWidget& field, bool open) {
    field.setAttribute(Qt::WA_InputMethodEnabled, open);
    if (field.hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}
