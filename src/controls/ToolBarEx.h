#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Menu.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ipc/Window.h"

/// A toolbar made of ordinary child widgets of a dialog: one owner-drawn button per command of
/// a toolbar resource, etched separators and the dialog's own controls, laid out in rows. Each
/// row keeps a hidden menu with one entry per item; the command-UI update runs on those entries
/// and the states it leaves are copied to the buttons.
class ToolBarEx {
public:
    enum Kind { kButton = 0, kSeparator = 1, kControl = 2 };

    /// One item of a row. Buttons and separators are the item's own; a control stays the
    /// caller's.
    struct ToolItem {
        ToolItem(Kind kind, QWidget* window, int id, bool stretch);
        virtual ~ToolItem();
        ToolItem(const ToolItem&) = delete;
        ToolItem& operator=(const ToolItem&) = delete;

        Kind kind;
        QPointer<QWidget> window;
        int id;
        bool stretch;
    };

    /// One row: its items, the width of those that do not stretch, and its hidden menu.
    struct ToolList {
        std::vector<std::unique_ptr<ToolItem>> items;
        int fixedWidth = 0;
        int stretchCount = 0;
        std::unique_ptr<platform::desktop::Menu> menu;

        bool createControls(QWidget* parent, int& controlId, int imageWidth, int imageHeight, int margin,
                            bool toolTips, const std::function<std::string(unsigned)>& commandText);
        void layout(const QRect& row);
    };

    /// Which commands a toolbar load takes.
    using Filter = std::function<bool(unsigned commandId)>;

    /// Buttons post WM_COMMAND to the target; the updater answers the command-UI queries.
    ToolBarEx(platform::ipc::WindowHandle commandTarget, platform::desktop::CommandUpdater* updater,
              int margin);
    virtual ~ToolBarEx();

    /// Adds a button per command of the toolbar resource (or of the id list, ended by -1, 0 a
    /// separator) that the filter (null: all) accepts; false when the toolbar is missing.
    bool loadButtons(int resourceId, const Filter& filter, const int* idList);
    void addButton(unsigned commandId, platform::gfx::Bitmap icon);
    /// Adds the caller's control (after a pending separator); it stays the caller's.
    void addControl(QWidget* control, int id, bool stretch);
    /// Makes the windows in the parent, lays the rows out in the area and updates the buttons;
    /// false when no item was added.
    bool create(QWidget* parent, int firstControlId, const QRect& area, bool toolTips);
    void layout(const QRect& area);
    void updateButtons();
    QWidget* findControl(int id) const;
    void reset();

    /// The text of a command (its tool tip up to the first line break); the message of the id
    /// unless set.
    void setCommandTexts(std::function<std::string(unsigned)> texts) { m_commandText = std::move(texts); }
    const std::vector<std::unique_ptr<ToolList>>& rows() const { return m_rows; }
    int rowHeight() const { return m_margin + m_imageHeight; }

private:
    ToolList& currentRow();
    /// A separator is to come before the next item, unless the row is empty.
    void markSeparator();
    void flushSeparator();

    QWidget* m_parent = nullptr;
    platform::ipc::WindowHandle m_commandTarget;
    platform::desktop::CommandUpdater* m_updater;
    int m_firstToolBarId = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    bool m_separatorPending = false;
    int m_margin;
    std::vector<std::unique_ptr<ToolList>> m_rows;
    std::unique_ptr<ToolList> m_currentRow;
    std::function<std::string(unsigned)> m_commandText;
};
