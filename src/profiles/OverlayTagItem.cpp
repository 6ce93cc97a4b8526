/*
 * Builds, copies and compares text items that form a chain through their child pointers. The
 * constructor stores the values and then derives the label, and buildLabel, clone and the
 * comparison each recurse down the chain. Copies are made without a dictionary, so except for free
 * items their labels stay empty until buildLabel is called with one.
 */
#include "profiles/OverlayTagItem.h"

#include <algorithm>
#include <cstdio>

#include "dicom/CTagDic.h"

OverlayTagItem::OverlayTagItem(int kind, std::uint16_t group, std::uint16_t element,
                               const CTagDic* dictionary, std::unique_ptr<OverlayTagItem> child,
                               std::string extraText1, std::string extraText2, std::string pathText)
    : child(std::move(child)), kind(kind), group(group), element(element), extraText1(std::move(extraText1)),
      extraText2(std::move(extraText2)), pathText(std::move(pathText)) {
    // Runs after the members are set, because it reads the tag, the path and the child that was
    // moved in.
    buildLabel(dictionary);
}

namespace {

/// The text after the first ":L" when it stands well after the last ">" (a tag step lies
/// between them); empty otherwise.
std::string customLabel(const std::string& path) {
    // At least eight characters must stand between the last ">" and ":L". In ">00100010:LName" the
    // ">" is at 0 and ":L" at 9, which exceeds 0 + 8, so the result is "Name"; one character fewer
    // gives an empty result.
    const std::size_t lastStep = path.rfind('>');
    const std::size_t labelMark = path.find(":L");
    if (lastStep == std::string::npos || labelMark == std::string::npos || labelMark <= lastStep + 8)
        return {};
    return path.substr(labelMark + 2);
}

} // namespace

void OverlayTagItem::buildLabel(const CTagDic* dictionary) {
    // A label already set is never overwritten, so repeated calls do no harm. A tag the dictionary
    // lacks leaves the label empty when there is no path, and a later call can still fill it.
    if (label.empty() && group != 0 && element != 0 && dictionary) {
        const CTagDicItem* item = dictionary->findItem(group, element);
        if (item)
            dictionaryCode = item->vr;
        if (pathText.empty()) {
            if (item)
                label = item->name;
        } else {
            std::string text = customLabel(pathText);
            if (text.empty() && item)
                text = item->name;
            if (text.empty() && !item) {
                // Four hex digits, a comma and four more make nine characters plus the terminator,
                // for example "0008,1140".
                char hex[16];
                std::snprintf(hex, sizeof hex, "%04x,%04x", group, element);
                text = hex;
            }
            // The nesting level is the number of ">" in the path: two of them and the text "Name"
            // give ">>Name".
            const auto depth = static_cast<std::size_t>(std::count(pathText.begin(), pathText.end(), '>'));
            label = std::string(depth, '>') + text;
        }
    }
    // Runs even when this item was skipped, since the child has its own tag and label.
    if (child)
        child->buildLabel(dictionary);
}

// Works from the child upwards: the child's copy is made first and handed to the new parent.
// keepAnyway covers this item alone; the recursion passes false, so deeper unset items get no such
// exception.
std::unique_ptr<OverlayTagItem> OverlayTagItem::clone(bool keepAnyway, bool dropChild) const {
    std::unique_ptr<OverlayTagItem> childCopy;
    if (!dropChild && child)
        childCopy = child->clone(false, false);
    else if (!keepAnyway && kind == kUnset)
        return nullptr;
    // The null dictionary keeps the constructor from building a label; the path is passed on so
    // that one can be built later.
    auto copy = std::make_unique<OverlayTagItem>(kind, group, element, nullptr, std::move(childCopy), "", "",
                                                 pathText);
    // A free item's label and texts are carried over as they stand instead of being derived again.
    if (kind == kFree) {
        copy->label = label;
        copy->dictionaryCode = dictionaryCode;
        copy->extraText1 = extraText1;
        copy->extraText2 = extraText2;
    }
    return copy;
}

bool OverlayTagItem::operator==(const OverlayTagItem& other) const {
    const bool sameChild = child && other.child ? *child == *other.child : !child && !other.child;
    return sameChild && kind == other.kind && group == other.group && element == other.element &&
           label == other.label && dictionaryCode == other.dictionaryCode && extraText1 == other.extraText1 &&
           extraText2 == other.extraText2 && pathText == other.pathText;
}
