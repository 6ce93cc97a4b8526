#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "mainframe/ModalityCheckBox.h"
#include "platform/gfx/WinTypes.h"

class IniFile;
class QWidget;

/// Where one check box goes in its area, or that it is hidden because the area is full.
struct CheckBoxPlace {
    platform::gfx::RECT rect;
    bool hidden = false;
};

/// The modality check boxes of a window, in creation order, which is the order of every text
/// and condition made from them. The boxes are children of the window; the list deletes them.
class ModalityCheckBoxList {
public:
    ModalityCheckBoxList() = default;
    virtual ~ModalityCheckBoxList();
    ModalityCheckBoxList(const ModalityCheckBoxList&) = delete;
    ModalityCheckBoxList& operator=(const ModalityCheckBoxList&) = delete;

    /// Replaces the boxes by one per definition of the user settings' [SEARCH] "SEARCH_MODALITY"
    /// (none without settings) and lays them out in the area; true.
    bool createCheckBoxes(QWidget* parent, const platform::gfx::RECT& area, const IniFile* userIni);
    /// The same from a definition line itself.
    bool createCheckBoxes(QWidget* parent, const platform::gfx::RECT& area, const std::string& definitions);
    /// Places or hides the boxes inside the area, measured with the parent's font.
    void layoutCheckBoxes(QWidget* parent, const platform::gfx::RECT& area);
    /// The places of boxes whose captions are textWidths wide, for a font whose "A" measures
    /// gap by lineHeight: rows of boxes at least 40 wide and 15 high, 1.5 lines apart.
    static std::vector<CheckBoxPlace> placeCheckBoxes(const platform::gfx::RECT& area,
                                                      const std::vector<int>& textWidths, int lineHeight,
                                                      int gap);

    void clearChecks();
    /// The labels of the checked boxes joined by "|".
    std::string getCheckedModalities() const;
    /// Checks each box whose label or first entry is a piece of the "|"-separated text; false
    /// when a piece names no box. Boxes are never unchecked here.
    bool setCheckedModalities(const std::string& text);
    /// The entries of each checked box, in box order.
    std::vector<std::vector<std::string>> getCheckedEntries() const;
    /// SQL terms on the image server's study (or, for a series search, series) table.
    std::string makeServerCondition(bool seriesSearch) const;
    /// SQL terms on the local study (or, for a series search, image) table.
    std::string makeLocalCondition(bool seriesSearch) const;

    std::size_t size() const { return m_boxes.size(); }
    /// The box at the index, null when its window is gone.
    ModalityCheckBox* box(std::size_t index) const { return m_boxes.at(index); }

private:
    void destroyBoxes();

    /// Guarded: a box goes with its parent window when that is destroyed first.
    std::vector<QPointer<ModalityCheckBox>> m_boxes;
};
