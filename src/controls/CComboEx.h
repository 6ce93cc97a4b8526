#pragma once

#include <QColor>
#include <QComboBox>
#include <string>

#include "controls/CheckText.h"
#include "platform/ipc/Window.h"

class FormatValidator;

/// The combo box of the dialogs whose edit field follows an input format like the filtered
/// edit: typing, pastes and drops that would leave a text the format refuses are discarded
/// (with or without applyFormat), and it remembers a reference text to know whether the value
/// changed.
class CComboEx : public QComboBox, public CheckText {
public:
    explicit CComboEx(QWidget* parent = nullptr);
    ~CComboEx() override;

    void applyFormat() override {}

    /// Sets the text when the format accepts it; as reference it becomes the unchanged value.
    bool setText(const std::string& text, bool asReference);
    std::string getTextStd() const;
    bool isChanged() const { return m_changed; }
    /// Enables the input method while the combo has the focus, disables it when it leaves.
    void setOpenInputMethodOnFocus(bool on) { m_openInputMethod = on; }

    // Optional behaviours, all off until set, as the edit control has them.
    /// Enter posts WM_COMMAND with the id to the target (0: no command).
    void setEnterCommand(unsigned commandId, platform::ipc::WindowHandle target);
    /// Enter and Tab move the focus to the next (Shift+Tab the previous) control; Escape is kept.
    void setFocusMoves(bool on) { m_focusMoves = on; }
    /// Selects the whole text when the combo gets the focus or is clicked into.
    void setSelectAllOnFocus(bool on) { m_selectAllOnFocus = on; }
    /// Own colours: text and background normally and while the value differs from the reference.
    void setColours(const QColor& text, const QColor& background, const QColor& changedText,
                    const QColor& changedBackground);
    /// The background while the edit field has the focus (an invalid colour: none).
    void setFocusBackground(const QColor& background);
    /// What a drop may bring: 1 a file, 2 a folder, 3 either, 0 nothing. With a window and a
    /// message, an accepted path is kept (droppedPath) and the message is sent to the window
    /// with the control id; without them it becomes the combo's text.
    void setDropMode(int mode, platform::ipc::WindowHandle notifyWindow = 0, std::uint32_t notifyMessage = 0,
                     std::uint64_t controlId = 0);
    const std::string& droppedPath() const { return m_droppedPath; }
    /// Takes a dropped path as a drop of one file or folder does; false when the mode refuses it
    /// or it cannot be examined.
    bool takeDroppedPath(const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The edit field hands its focus to the combo, so the combo sees the focus changes.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateChanged(const QString& text);
    /// The key filter of the edit field: true when it took the key.
    bool filterKey(const QKeyEvent& key);
    /// The colours for the state: focus, changed or normal.
    void applyColours();

    FormatValidator* m_validator;
    std::string m_reference;
    bool m_changed = false;
    bool m_openInputMethod = false;
    unsigned m_enterCommand = 0;
    platform::ipc::WindowHandle m_commandTarget = 0;
    bool m_focusMoves = false;
    bool m_selectAllOnFocus = false;
    bool m_ownColours = false;
    QColor m_text, m_background, m_changedText, m_changedBackground, m_focusBackground;
    int m_dropMode = 0;
    platform::ipc::WindowHandle m_dropWindow = 0;
    std::uint32_t m_dropMessage = 0;
    std::uint64_t m_controlId = 0;
    std::string m_droppedPath;
};
