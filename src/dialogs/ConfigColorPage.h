#pragma once

#include <functional>
#include <memory>

#include "dialogs/ConfigPage.h"
#include "platform/gfx/Color.h"

class StudyColorConditionList;

namespace dialogs {

/// The settings dialog's list colour page (page 196): the study list's five base colours and
/// twelve numbered colour conditions, each a condition on the study with an optional text and
/// background colour ([SEARCH] "LISTCOLOR:..." and the sections "LISTCOLOR:1" to "LISTCOLOR:12").
/// The row number is the order the study list tries the conditions in.
class ConfigColorPage : public ConfigPage {
public:
    static constexpr int kTemplate = 196;
    static constexpr int kBack = 2187;
    static constexpr int kBackOdd = 2190;
    static constexpr int kBackSelected = 2191;
    static constexpr int kText = 2188;
    static constexpr int kTextSelected = 2189;
    static constexpr int kUnifyText = 2236;
    static constexpr int kUnifyBack = 2237;
    static constexpr int kRows = 12;

    /// The controls of a condition row (0 to 11); the last row has no exchange button (0).
    struct Row {
        int text, back, summary, edit, exchange;
    };
    static const Row& row(int index);

    ConfigColorPage(ConfigDlg& host, int tabId);
    ~ConfigColorPage() override;
    static const DialogTemplate& resource();

    bool load(IniFile* store) override;
    bool save(IniFile* store) override;

    const StudyColorConditionList& conditions() const { return *m_conditions; }

    void chooseListColor(int id);
    void toggleRowColor(int id);
    void unifyBackColors();
    void unifyTextColors();
    void editRow(int index);
    /// Exchanges rows index and index + 1 entirely.
    void exchangeRows(int index);

    /// The colour chooser: true with the chosen colour, starting from the one given. Without
    /// a replacement it runs the colour button's own chooser when the page has a window, and
    /// chooses nothing without one.
    std::function<bool(int id, platform::gfx::ColorRef& color)> chooseColor;

protected:
    void onCommand(int id) override;

private:
    void showRow(int index);

    std::unique_ptr<StudyColorConditionList> m_conditions;
};

} // namespace dialogs
