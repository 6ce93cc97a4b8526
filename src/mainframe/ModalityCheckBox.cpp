/*
 * Turns a default-constructed check box into a visible child of a window, taking its caption from
 * the label set before the call.
 */
#include "mainframe/ModalityCheckBox.h"

bool ModalityCheckBox::create(const platform::gfx::RECT& rect, QWidget* parent, int controlId, bool checked) {
    setParent(parent);
    setObjectName(QString::number(controlId));
    setText(QString::fromStdString(label));
    if (parent != nullptr)
        setFont(parent->font());
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    setChecked(checked);
    show();
    return true;
}
