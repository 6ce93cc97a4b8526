#pragma once

#include "shell/CommandIds.h"
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class CButtonEx;
class FilterBarHost;
class QLabel;
class QLineEdit;
class ToolBarEx;

/// The bar above the study list: the search-destination button, the main toolbar's buttons
/// (but the preset, search-condition and tools menus), the description of the list filter now
/// applied and the quick-filter edit. With further sources a second row names the search
/// destinations. A changed filter text goes to the parent at once; the same text again does
/// not.
class FilterWnd : public QWidget {
public:
    static constexpr int kDialogId = 158;
    static constexpr int kDestinationButtonId = 2277;
    static constexpr int kDestinationLabelId = 2038;
    static constexpr int kDescriptionLabelId = 2037;
    static constexpr int kFilterEditId = 2209;
    static constexpr int kToolBarId = 1100;
    static constexpr int kMainToolBar = 128;
    static constexpr int kTipHideMs = 15000;
    /// The text the parent receives (the study view's quick filter).
    using TextSink = std::function<void(const std::string& text)>;

    FilterWnd(QWidget* parent, FilterBarHost& host);
    ~FilterWnd() override;

    /// Builds the bar's controls in the parent; false when it has no parent.
    bool create();
    void setTextSink(TextSink sink) { m_textSink = std::move(sink); }

    /// Empties the filter text without telling the parent.
    void clearFilter();
    void setFilterDescription(const std::string& text);
    void setDestinationText(const std::string& text);
    void updateToolButtons();
    /// The toolbar item bound to the command; null when there is none.
    QWidget* findToolItem(unsigned command) const;
    /// False for a command the application hides and for the preset, search-condition and
    /// tools menus.
    bool isToolCommandShown(unsigned command) const;

    bool hasDestinationRow() const { return m_twoRows; }
    QLineEdit* filterEdit() const { return m_edit; }
    const ToolBarEx* toolBar() const { return m_toolBar.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();
    void filterEdited(const QString& text);
    QRect toolArea() const;

    FilterBarHost& m_host;
    std::unique_ptr<ToolBarEx> m_toolBar;
    CButtonEx* m_destinationButton = nullptr;
    QLabel* m_destinationLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLineEdit* m_edit = nullptr;
    std::string m_filterText;
    TextSink m_textSink;
    int m_rowHeight = 0;
    bool m_twoRows = false;
};
