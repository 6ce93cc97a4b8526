/*
 * Records each control's geometry at registration and derives later positions and sizes from that
 * record plus the dialog's growth since the first registration. Working from the record keeps
 * repeated resize() calls from adding up. Controls are looked up by name on each pass, and one
 * that is gone is skipped.
 */
#include "controls/SizingDlgUtil.h"

QWidget* SizingDlgUtil::item(int id) const {
    return m_dialog ? m_dialog->findChild<QWidget*>(QString::number(id)) : nullptr;
}

SizingDlgUtil::Entry* SizingDlgUtil::addControl(int controlId, int flags, int companionId) {
    QWidget* control = item(controlId);
    return control ? addControl(control, flags, companionId) : nullptr;
}

SizingDlgUtil::Entry* SizingDlgUtil::addControl(QWidget* control, int flags, int companionId) {
    if (!control || !m_dialog) {
        return nullptr;
    }
    if (m_entries.empty()) {
        // All entries are measured against this one rectangle, so the controls have to be
        // registered while the dialog still has this size.
        m_initial = m_dialog->rect();
    }
    auto entry = std::make_unique<Entry>();
    entry->rect = control->geometry();
    // Only the id is kept, so the object name must be the decimal id for resize() to find the
    // control again.
    entry->id = control->objectName().toInt();
    entry->flags = flags;
    if (QWidget* companion = companionId ? item(companionId) : nullptr) {
        entry->companionId = companionId;
        // A control at (100, 50) with its label at (40, 53) stores (60, -3), which resize()
        // subtracts from the control's new position.
        entry->companionOffset = control->geometry().topLeft() - companion->geometry().topLeft();
    }
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void SizingDlgUtil::resize(bool redraw) {
    if (!m_dialog) {
        return;
    }
    const QRect now = m_dialog->rect();
    for (const auto& e : m_entries) {
        QWidget* control = item(e->id);
        if (!control) {
            continue;
        }
        // When the dialog grows from 400 to 460 wide, a MoveRight control recorded at 300 goes to
        // 360. An axis without its move flag gets its recorded coordinate.
        const int x = e->rect.left() + ((e->flags & MoveRight) ? now.right() - m_initial.right() : 0);
        const int y = e->rect.top() + ((e->flags & MoveDown) ? now.bottom() - m_initial.bottom() : 0);
        const int w =
            (e->flags & GrowWider) ? e->rect.width() + now.width() - m_initial.width() : control->width();
        const int h = (e->flags & GrowTaller) ? e->rect.height() + now.height() - m_initial.height()
                                              : control->height();
        const bool moves = e->flags & (MoveRight | MoveDown);
        const bool sizes = e->flags & (GrowWider | GrowTaller);
        if (moves) {
            control->move(x, y);
        }
        if (sizes) {
            control->resize(w, h);
        }
        if (redraw) {
            control->update();
        }
        if (QWidget* companion = e->companionId ? item(e->companionId) : nullptr) {
            companion->move(control->x() - e->companionOffset.x(), control->y() - e->companionOffset.y());
            if (redraw) {
                companion->update();
            }
        }
    }
}
