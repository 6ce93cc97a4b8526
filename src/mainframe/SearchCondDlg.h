#pragma once

#include <QDialog>
#include <QPoint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "controls/ControlOfKind.h"
#include "mainframe/SearchFieldIds.h"
#include "net/ConditionDate.h"

class CComboEx;
class CEditEx;
class KyClientApp;
class ModalityCheckBoxList;
class QComboBox;
class QLineEdit;
class SearchPreset;

/// The search condition dialog (dialog 191, Ctrl+F): the search bar's conditions in a larger
/// form. It opens on a record filled from the bar and, on OK, writes the conditions back into it
/// unless they hold none of patient ID, name, accession number or date (and FINDALL is off).
class SearchCondDlg : public QDialog, public SearchFieldIds {
public:
    static constexpr int kDateKind = 2311;

    /// app: the settings (common for the extra keys, the user's for FINDALL and the modality
    /// boxes); may be null.
    SearchCondDlg(QWidget* parent, SearchPreset* record, KyClientApp* app,
                  std::function<std::time_t()> clock = {});
    ~SearchCondDlg() override;

    /// The control of that id; null when there is none.
    QWidget* control(int id) const;
    /// The control of an id as the kind the caller expects (controls/ControlOfKind.h).
    template <typename T> T* control(int id) const { return controlOfKind<T>(control(id), id); }
    ModalityCheckBoxList* modalityBoxes() const { return m_modalityBoxes.get(); }

    /// The box's text without "/"; with slashes an eight-character result as "YYYY/MM/DD".
    std::string getFromDateText(bool withSlashes) const;
    std::string getToDateText(bool withSlashes) const;
    /// Chooses the first item of the key name and puts the value into the edit (true); else the
    /// first item with an empty edit (false). An empty list is left alone (false).
    static bool selectExtraKeyWithValue(QComboBox& keys, QLineEdit& value, const std::string& name,
                                        const std::string& text);

    /// Opens the calendar on the two boxes' dates and writes the range back.
    void onCalendar();
    /// Empties the fields, the dates and the modality boxes; the chosen keys and the date kind
    /// stay.
    void onClear();
    /// Runs the calendar dialog; tests replace it to drive the calendar.
    std::function<void(ConditionDate& from, ConditionDate& to, QPoint anchor)> openCalendar;

    void accept() override;

private:
    void build();
    void fill();
    std::string dateBoxText(int id, bool withSlashes) const;
    ConditionDate dateOfBox(int id) const;
    void setDateBox(int id, const ConditionDate& date);

    SearchPreset* m_record;
    KyClientApp* m_app;
    std::function<std::time_t()> m_clock;
    std::map<int, QWidget*> m_controls;
    std::unique_ptr<ModalityCheckBoxList> m_modalityBoxes;
};
