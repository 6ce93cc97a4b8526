#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/CListCtrlEx.h"
#include "records/conditions/StudyColorCondition.h"

class IniFile;
class StudyColorConditionList;
class StudyListHost;

/// The list of found studies in the upper pane: columns from the settings after a row number
/// (and, with study unification, a "Combined" mark), rows coloured by the colour conditions,
/// filtered by column values, by study date and by a free text over every study column, sorted
/// by header clicks, and keys turned into commands. It shows the host's study list.
class StudyListCtrl : public CListCtrlEx {
public:
    using Moment = StudyColorCondition::Moment;
    using Clock = std::function<Moment()>;
    /// Receives the commands the list posts to its parent (the study view).
    using CommandSink = std::function<void(int command)>;

    static constexpr int kMaxColorConditions = 12;

    explicit StudyListCtrl(StudyListHost& owner, QWidget* parent = nullptr);
    /// Writes the column widths of a created list to the previous-value settings.
    ~StudyListCtrl() override;

    /// Builds the list from the settings; false when the window cannot be made.
    bool create(QWidget* parent, const QRect& rect, int controlId);
    /// Empties the list and fills it from the host's study list, filters applied.
    void reload();

    /// A study date as yyyymmdd, 0 for none; reload applies it.
    void setDateFilter(int date) { m_dateFilter = date; }
    void setTextFilter(const std::string& text) { m_textFilter = text; }
    int dateFilter() const { return m_dateFilter; }
    const std::string& textFilter() const { return m_textFilter; }
    bool hasDateFilter() const { return m_dateFilter != 0; }
    /// A column filter or the text filter is set (the date filter does not count).
    bool hasFilter() const;

    void setCommandSink(CommandSink sink) { m_commandSink = std::move(sink); }
    /// Where the colour conditions read the present moment (conditions compare with today).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    const StudyColorConditionList* colorConditions() const { return m_colorConditions.get(); }

    void sortByColumn(int column, bool single) override;
    bool isFilteredOut(const TreeItem* item) const override;
    void drawCellText(platform::gfx::Dc* dc, int row, int column, const platform::gfx::Rect& cell) override;
    platform::gfx::ColorRef getBackColor(const RowDrawInfo& row) const override;
    platform::gfx::ColorRef getTextColor(const RowDrawInfo& row) const override;
    /// "StudyDate =" and the date first when a date filter is set, then the column filters.
    std::string getFilterText() const override;
    void clearFilters() override;

    /// Whether a study passes the text filter: some column holds the text, byte for byte.
    static bool containsText(const TreeItem& item, const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// The list colour of the key, its default when the text is not "r,g,b" within 0 to 255;
    /// a part above 255 is logged as a warning naming the key.
    platform::gfx::ColorRef readColor(const IniFile& ini, const char* key, platform::gfx::ColorRef def) const;
    void applyFont(const IniFile& user);
    Moment now() const;
    /// Posts a command to the parent view once the event loop runs.
    void postToParent(int command);
    bool isFixedColumn(int column) const;

    StudyListHost& m_owner;
    bool m_created = false;
    platform::gfx::ColorRef m_textColor;
    platform::gfx::ColorRef m_selectedTextColor;
    platform::gfx::ColorRef m_backColor;
    platform::gfx::ColorRef m_oddBackColor;
    platform::gfx::ColorRef m_selectedBackColor;
    int m_dateFilter = 0;
    std::string m_textFilter;
    std::unique_ptr<StudyColorConditionList> m_colorConditions;
    Clock m_clock;
    /// The moment of the paint under way: the clock is read once per paint, not per row.
    std::optional<Moment> m_paintMoment;
    CommandSink m_commandSink;
};
