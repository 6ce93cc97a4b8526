#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>

class SizingDlgUtil;
class QWidget;

namespace dialogs {

class Dialog;
struct DialogContext;

/// Shows a plain Dialog: builds its template's controls in dialog units (each named by its
/// control id), shows the dialog's control state and hands every user action to the dialog's
/// handlers, taking the controls' state in first and showing it again after. Ends when the
/// dialog ends.
class DialogWidget : public QDialog {
public:
    DialogWidget(Dialog& dialog, QWidget* parent);
    ~DialogWidget() override;

    Dialog& dialog() { return m_dialog; }
    /// The control of that id; null when the template has none.
    QWidget* control(int id) const;
    /// Takes the controls' state (texts, checks, choices, rectangles) into the dialog.
    void pull();
    /// Makes the controls show the dialog's state.
    void push();
    /// Runs a handler of the dialog as a control's event does: the controls' state taken in
    /// first, shown again after, the dialog closed when the handler ended it. For controls the
    /// dialog makes itself (lists), whose events do not pass through the template's controls.
    void perform(const std::function<void()>& handler);
    /// Runs the dialog's initialisation now (done by the first show otherwise).
    void initialise();

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void connectControl(int id, QWidget* widget);
    /// Runs a handler of the dialog between a pull and a push, then closes when it ended.
    template <typename Handler> void run(Handler handler);
    void finishIfEnded();
    /// Widens each label and button whose text needs more room than its place, into the free
    /// space on its right; how many pixels the widest still lacks where the dialog's edge stopped it.
    int fitTexts();
    /// How many pixels the widest row of a list lacks (a resizable dialog widens for it).
    int rowsLacking() const;

    Dialog& m_dialog;
    std::map<int, QWidget*> m_controls;
    std::unique_ptr<SizingDlgUtil> m_sizing;
    std::function<std::pair<int, int>(const std::string&)> m_previousMeasure;
    bool m_initialised = false;
    bool m_initialising = false;
    bool m_pushing = false;
    bool m_finished = false;
};

/// Shows the dialog modally over the parent and returns its result.
int runModal(Dialog& dialog, QWidget* parent);

/// The folder picker of the Qt user interface, for DialogContext::chooseFolder.
bool chooseFolderWithQt(QWidget* parent, const std::string& startFolder, const std::string& title,
                        std::string& chosen);

/// The file picker of the Qt user interface, for DialogContext::chooseFile.
bool chooseFileWithQt(QWidget* parent, int kind, const std::string& title, const std::string& filter,
                      const std::string& initialPath, std::string& chosen);

} // namespace dialogs
