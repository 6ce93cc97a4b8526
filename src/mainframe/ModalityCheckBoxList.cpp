/*
 * Builds modality check boxes on a window from a definition line and turns the checked ones back
 * into label texts, entry lists and SQL conditions. Creation deletes the old boxes, makes one per
 * parsed definition and ends in the layout step, which measures captions and gets its rectangles
 * from a static function that touches no widget. The vector of guarded pointers is the shared
 * state: a parent window may delete its children first, so the loops that read boxes test for
 * null.
 */
#include "mainframe/ModalityCheckBoxList.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "mainframe/WhereWriter.h"
#include "records/study/ModalityInfo.h"

namespace {

constexpr int kBoxHeight = 15;
constexpr int kBoxMinTextWidth = 15;
constexpr int kBoxMarkWidth = 25;

} // namespace

ModalityCheckBoxList::~ModalityCheckBoxList() {
    destroyBoxes();
}

void ModalityCheckBoxList::destroyBoxes() {
    // A box that its window has already deleted reads as null here, and deleting null does
    // nothing, so no box is deleted twice.
    for (const QPointer<ModalityCheckBox>& box : m_boxes)
        delete box.data();
    m_boxes.clear();
}

bool ModalityCheckBoxList::createCheckBoxes(QWidget* parent, const platform::gfx::RECT& area,
                                            const IniFile* userIni) {
    const std::string definitions =
        userIni != nullptr ? userIni->getValue("SEARCH", "SEARCH_MODALITY", "") : std::string();
    return createCheckBoxes(parent, area, definitions);
}

bool ModalityCheckBoxList::createCheckBoxes(QWidget* parent, const platform::gfx::RECT& area,
                                            const std::string& definitions) {
    destroyBoxes();
    ModalityInfoList infos;
    infos.parse(definitions);
    for (const ModalityInfo* info : infos) {
        std::string code = info->code;
        if (!info->bodyPart.empty())
            code += "-" + info->bodyPart;
        std::string itemText = code;
        // The box's own code goes first: code "CR", body part "CHEST" and further codes "DX,CT"
        // give the entries "CR-CHEST", "DX" and "CT". setCheckedModalities relies on that order
        // when it compares a piece with the first entry.
        if (!info->furtherCodes.empty())
            itemText += "," + info->furtherCodes;
        auto* box = new ModalityCheckBox;
        // The label must be set before create, which copies it into the visible caption.
        box->label = info->displayName.empty() ? code : info->displayName;
        util::split(box->items, itemText, ",");
        // Boxes are reached through the list, never by control id.
        box->create({0, 0, 100, 50}, parent, 0, info->checkedByDefault);
        m_boxes.emplace_back(box);
    }
    layoutCheckBoxes(parent, area);
    return true;
}

std::vector<CheckBoxPlace> ModalityCheckBoxList::placeCheckBoxes(const platform::gfx::RECT& area,
                                                                 const std::vector<int>& textWidths,
                                                                 int lineHeight, int gap) {
    std::vector<CheckBoxPlace> places;
    platform::gfx::RECT cell{area.left, area.top, area.right, area.top + kBoxHeight};
    bool hidden = false;
    for (const int textWidth : textWidths) {
        // With area.right 100, gap 8, line height 14 and text widths 10 and 30, the boxes are 40
        // and 55 wide. The first spans 0 to 40; the second would span 48 to 103, so it moves to
        // left 0, 21 lower.
        const int width = std::max(textWidth, kBoxMinTextWidth) + kBoxMarkWidth;
        cell.right = cell.left + width;
        if (cell.right > area.right) {
            cell.top += static_cast<int>(lineHeight * 1.5);
            cell.left = area.left;
            cell.bottom = cell.top + kBoxHeight;
            cell.right = cell.left + width;
            if (cell.bottom > area.bottom)
                hidden = true; // this box and every later one
        }
        // Hidden boxes get a place too, because layoutCheckBoxes pairs places with boxes by index.
        places.push_back({cell, hidden});
        cell.left += width + gap;
        cell.right += width + gap;
    }
    return places;
}

void ModalityCheckBoxList::layoutCheckBoxes(QWidget* parent, const platform::gfx::RECT& area) {
    const QFontMetrics metrics(parent != nullptr ? parent->font() : QFont());
    std::vector<int> widths;
    std::vector<ModalityCheckBox*> boxes;
    for (const QPointer<ModalityCheckBox>& box : m_boxes) {
        // Skipping a vanished box before either vector grows keeps boxes and widths parallel.
        if (box.isNull())
            continue;
        boxes.push_back(box.data());
        widths.push_back(metrics.horizontalAdvance(box->text()));
    }
    const std::vector<CheckBoxPlace> places =
        placeCheckBoxes(area, widths, metrics.height(), metrics.horizontalAdvance(QStringLiteral("A")));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (places[i].hidden) {
            boxes[i]->hide();
            continue;
        }
        const platform::gfx::RECT& r = places[i].rect;
        boxes[i]->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Needed when an earlier layout in a smaller area had hidden this box.
        boxes[i]->show();
    }
}

void ModalityCheckBoxList::clearChecks() {
    for (const QPointer<ModalityCheckBox>& box : m_boxes) {
        if (box)
            box->setChecked(false);
    }
}

std::string ModalityCheckBoxList::getCheckedModalities() const {
    std::vector<std::string> labels;
    for (const QPointer<ModalityCheckBox>& box : m_boxes) {
        if (box && box->isChecked())
            labels.push_back(box->label);
    }
    return util::join(labels, "|");
}

// Goes through every piece and every box even after a miss, so the pieces that are known still get
// checked and boxes sharing a label are checked together. An empty text checks nothing and gives
// true. To replace a selection rather than add to it, call clearChecks first.
bool ModalityCheckBoxList::setCheckedModalities(const std::string& text) {
    bool allFound = true;
    for (const std::string& piece : util::tokenizeNoEmpty(text, "|")) {
        bool found = false;
        for (const QPointer<ModalityCheckBox>& box : m_boxes) {
            if (box && (box->label == piece || (!box->items.empty() && box->items.front() == piece))) {
                box->setChecked(true);
                found = true;
            }
        }
        allFound = allFound && found;
    }
    return allFound;
}

std::vector<std::vector<std::string>> ModalityCheckBoxList::getCheckedEntries() const {
    std::vector<std::vector<std::string>> entries;
    for (const QPointer<ModalityCheckBox>& box : m_boxes) {
        if (box && box->isChecked())
            entries.push_back(box->items);
    }
    return entries;
}

std::string ModalityCheckBoxList::makeServerCondition(bool seriesSearch) const {
    return modalityWhere(getCheckedEntries(), true, seriesSearch);
}

std::string ModalityCheckBoxList::makeLocalCondition(bool seriesSearch) const {
    return modalityWhere(getCheckedEntries(), false, seriesSearch);
}
