#pragma once

#include <QComboBox>

/// A combo box that lists the installed outline font faces, each once.
class FontFaceCombo : public QComboBox {
public:
    explicit FontFaceCombo(QWidget* parent = nullptr) : QComboBox(parent) {}

    /// Adds every installed scalable face not yet listed (with fixed pitch only, the
    /// fixed-pitch ones); vertical-writing faces ("@...") are left out. The list is not
    /// cleared first.
    void fillFaces();
    void setFixedPitchOnly(bool on) { m_fixedPitchOnly = on; }

private:
    bool m_fixedPitchOnly = false;
};
