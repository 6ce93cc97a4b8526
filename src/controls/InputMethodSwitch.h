#pragma once

class QWidget;

/// Opens or closes the input method of a field that gains or loses the focus: the widget takes
/// or refuses input-method events, and the platform's input method is told.
void switchInputMethod(QWidget& field, bool open);
