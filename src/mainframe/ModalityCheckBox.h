#pragma once

#include <QCheckBox>
#include <string>
#include <vector>

#include "platform/gfx/WinTypes.h"

/// One modality check box of a search window: its caption and what it stands for, each entry a
/// modality code optionally followed by "-" and a body part ("CT", "CR-CHEST").
class ModalityCheckBox : public QCheckBox {
public:
    ModalityCheckBox() = default;

    /// Makes the box a visible child of the parent at the rectangle with the caption label and
    /// the parent's font, checked when asked; true.
    virtual bool create(const platform::gfx::RECT& rect, QWidget* parent, int controlId, bool checked);

    std::string label;
    std::vector<std::string> items;
};
