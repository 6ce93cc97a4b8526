#pragma once

#include <QDialog>
#include <array>
#include <map>
#include <vector>

#include "controls/ControlOfKind.h"
#include "mainframe/SearchFieldIds.h"
#include "mainframe/SearchPreset.h"

class CEditEx;
class KyClientApp;
class QComboBox;
class QRadioButton;
struct StudyConditionField;

/// The preset editor (dialog 190): the user's twenty presets, one shown at a time with its
/// fields and up to twelve detail conditions. OK writes all twenty into the user settings.
class SearchPresetDlg : public QDialog, public SearchFieldIds {
public:
    static constexpr int kDetailRows = 12;
    static constexpr int kFirstRadio = 2202;
    static constexpr int kName = 1123;
    static constexpr int kDays = 2238;
    static constexpr int kDaysKind = 2239;
    static constexpr int kModalities = 1117;

    /// The controls of one detail row; the join stands before the row (none for row 0).
    struct DetailRowIds {
        int join, field, value, op;
    };
    static const std::array<DetailRowIds, kDetailRows> kRowIds;

    /// Which join lists and rows are enabled for the join choices of rows 1 to 11 (0 blank,
    /// 1 "and", 2 "or"): a join list while every earlier one chose and/or, a row while its join
    /// list is enabled and chooses and/or. Row 0 is always enabled.
    struct RowEnabling {
        std::array<bool, kDetailRows> join{};
        std::array<bool, kDetailRows> row{};
    };
    static RowEnabling enableRows(const std::array<int, kDetailRows>& joins);
    /// The study fields a detail row offers: searchable somewhere and offered to presets (flag
    /// 2), or to the local database (flag 16) while it is in use.
    static std::vector<const StudyConditionField*> offeredFields(bool localDatabase);

    SearchPresetDlg(QWidget* parent, KyClientApp* app);
    ~SearchPresetDlg() override;

    QWidget* control(int id) const;
    /// The control of an id as the kind the caller expects (controls/ControlOfKind.h).
    template <typename T> T* control(int id) const { return controlOfKind<T>(control(id), id); }
    SearchPreset& preset(int index) { return m_presets.at(static_cast<std::size_t>(index)); }
    bool isModified() const { return m_modified; }
    int currentIndex() const { return m_currentIndex; }

    /// A preset's radio button was chosen: the shown one is stored, the chosen one shown.
    void onRadio(int index);
    void onClear();
    void accept() override;
    void reject() override;

private:
    void build();
    void buildDetailRows(int top);
    void showSelected();
    void storeShown();
    void applyRowEnabling();
    void onNameChanged();
    void fillFieldList(QComboBox& list, int column);
    void selectKey(QComboBox& keys, CEditEx& value, const std::string& name, const std::string& text);
    std::string radioCaption(int index) const;

    KyClientApp* m_app;
    std::array<SearchPreset, SearchPreset::kCount> m_presets;
    std::map<int, QWidget*> m_controls;
    std::array<QRadioButton*, SearchPreset::kCount> m_radios{};
    bool m_modified = false;
    bool m_loading = false;
    int m_selectedIndex = 0;
    int m_currentIndex = -1;
};
