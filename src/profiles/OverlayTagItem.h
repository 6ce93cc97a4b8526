#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CTagDic;

/// One DICOM value a display profile shows as text on an image, with its label. A child item
/// stands for the next step of a path into a sequence.
class OverlayTagItem {
public:
    /// Kind -1: unset, dropped from copies unless kept explicitly; -2: a free item whose texts
    /// travel with every copy.
    static constexpr int kUnset = -1;
    static constexpr int kFree = -2;

    /// Stores the arguments with an empty label and builds the label from the dictionary (which
    /// may be null). Takes the child.
    OverlayTagItem(int kind, std::uint16_t group, std::uint16_t element, const CTagDic* dictionary,
                   std::unique_ptr<OverlayTagItem> child, std::string extraText1, std::string extraText2,
                   std::string pathText);
    virtual ~OverlayTagItem() = default;
    OverlayTagItem(const OverlayTagItem&) = delete;
    OverlayTagItem& operator=(const OverlayTagItem&) = delete;

    /// Sets an empty label of an item with a tag from the dictionary (a ":L" label of a nested
    /// path, the dictionary name, else "gggg,eeee" behind one ">" per nesting level), then the
    /// child's.
    void buildLabel(const CTagDic* dictionary);
    /// A copy, or null for an unset item without keepAnyway (unless it has a kept child). Only a
    /// free item's copy keeps its label, dictionary code and texts.
    std::unique_ptr<OverlayTagItem> clone(bool keepAnyway, bool dropChild) const;

    /// Member by member, the child included.
    bool operator==(const OverlayTagItem& other) const;

    const OverlayTagItem* getChild() const { return child.get(); }

    std::unique_ptr<OverlayTagItem> child;
    int kind = kUnset;
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    std::string label;
    /// The two VR characters of the dictionary item, the first in the high byte.
    std::uint16_t dictionaryCode = 0;
    std::string extraText1;
    std::string extraText2;
    /// ">" per nesting level, optionally ending in ":L" and a label.
    std::string pathText;
};
