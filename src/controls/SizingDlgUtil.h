#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

/// Keeps the controls of a resizable dialog in place: each registered control moves with the
/// right or bottom edge and grows with the width or height, and may drag a companion (its
/// label) along. Controls are found by their object name, the control id.
class SizingDlgUtil {
public:
    enum Flags { MoveRight = 1, MoveDown = 2, GrowWider = 4, GrowTaller = 8 };

    struct Entry {
        QRect rect;
        int id = 0;
        int companionId = 0;
        QPoint companionOffset;
        int flags = 0;
    };

    explicit SizingDlgUtil(QWidget* dialog) : m_dialog(dialog) {}
    virtual ~SizingDlgUtil() = default;

    /// Registers a control; the first registration takes the dialog's size as the initial one.
    Entry* addControl(QWidget* control, int flags, int companionId = 0);
    Entry* addControl(int controlId, int flags, int companionId = 0);
    /// Lays every registered control out for the dialog's current size.
    void resize(bool redraw);

private:
    QWidget* item(int id) const;

    QPointer<QWidget> m_dialog;
    std::vector<std::unique_ptr<Entry>> m_entries;
    QRect m_initial;
};
