#pragma once

#include "dicom/SFElementBase.h"
#include "dicom/SFElementSet.h"

/// A sequence: an ordered list of items, each a nested data set. Read in both length forms with
/// a tolerant retry when an item does not parse in the expected encoding; written back with
/// defined lengths, except the directory record sequence (0004,1220).
class SFElementSQ : public SFElementBase {
public:
    SFElementSQ(std::uint16_t group, std::uint16_t element, std::uint16_t vr);

    int getItemCount() const { return static_cast<int>(m_items.size()); }
    /// The item, or null when the index is out of range.
    SFElementSet* getItemAt(int index) const;
    /// Appends a new empty item and returns it.
    SFElementSet* addItem();

    std::unique_ptr<SFElementBase> clone(bool skipPixelBytes) const override;
    void setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vr) override;
    SFElementSetList* getItems() override { return &m_items; }
    void setValue(const void* bytes, std::uint32_t length) override {}
    bool read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) override;
    void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const override;
    std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const override;
    bool removePrivateGroups() override;
    bool sortElements() override;
    bool hasPixelData() const override;
    bool isEmpty() const override { return m_items.empty(); }
    bool validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) override;
    bool convertCharset(MultibyteCtrl* ctrl) override;
    void collectText(MultibyteCtrl& ctrl) const override;
    bool removeGroupLengths() override;
    bool filterText(bool keepKanji, bool keepKatakana) override;

private:
    bool isDirectoryRecordSequence() const { return m_group == 0x0004 && m_element == 0x1220; }
    bool readItem(ZubStream& stream, const ReadContext& context, std::uint32_t itemLength);
    void writeDirectoryItems(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const;

    SFElementSetList m_items{true};
};
