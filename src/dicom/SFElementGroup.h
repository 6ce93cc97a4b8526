#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dicom/SFElement.h"
#include "dicom/SFElementBase.h"
#include "dicom/VR.h"
#include "dicom/internal/ElementMemory.h"

/// The elements of one group number in ascending element order; also the factory that turns a
/// VR into the right element class, and the writer of the group length element.
class SFElementGroup {
public:
    explicit SFElementGroup(std::uint16_t group) : m_group(group) {}
    /// Frees the group's own elements; those laid into the data set's region stay there.
    virtual ~SFElementGroup();
    SFElementGroup(const SFElementGroup&) = delete;
    SFElementGroup& operator=(const SFElementGroup&) = delete;
    /// Groups come and go with their elements, from the same kept memory.
    static void* operator new(std::size_t bytes) { return dicom_internal::takeElementMemory(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept {
        dicom_internal::giveElementMemory(memory, bytes);
    }

    std::uint16_t getGroup() const { return m_group; }

    /// A new element of this group of the class that serves the VR (not inserted).
    std::unique_ptr<SFElementBase> createElement(std::uint16_t element, std::uint16_t vr) const;
    /// The same with the dictionary's VR; without a dictionary or an entry, an unknown-VR element
    /// (a private creator, whose VR is always LO, excepted).
    std::unique_ptr<SFElementBase> createElementByDictionary(std::uint16_t element,
                                                             const CTagDic* dictionary) const;
    /// Takes ownership and places the element in order. A duplicate replaces the old element and
    /// an out-of-order element is inserted at its place; both are logged and recorded.
    SFElementBase* addElement(HeldElement element, const ReadContext& context) {
        noteItemHolder(element->vr());
        if (takesInOrder(element->element())) {
            return appendInOrder(std::move(element));
        }
        return placeElement(std::move(element), context);
    }
    /// The usual case of addElement, inline: the next element of a well-ordered group (the
    /// first of an empty one, unless numbered 0000), with room for it in the list.
    bool takesInOrder(std::uint16_t element) const {
        return element > m_lastElement && m_elements.size() < m_elements.capacity();
    }
    /// Room for the elements a group of a header usually holds (the patient's and the study's
    /// group holds a score), made before the first: growing from less would move the list at
    /// each doubling, and the first element would not be taken inline.
    void reserveUsual() { m_elements.reserve(kUsualElementCount); }
    /// Appends an element that takesInOrder admits.
    SFElementBase* appendInOrder(HeldElement&& element) {
        m_lastElement = element->element();
        m_elements.push_back(element.get()); // within the room takesInOrder found
        return hold(element);
    }
    /// appendInOrder of an element laid into the data set's region (never Placement::Own), which
    /// the group holds without counting it among those it frees.
    void appendFromRegion(SFElementBase* element) {
        m_lastElement = element->element();
        m_elements.push_back(element);
    }
    /// Puts the element in its place, replacing one of the same number, without any record.
    SFElementBase* insertElement(HeldElement element);
    SFElementBase* findElement(std::uint16_t element) const;
    void removeElement(std::uint16_t element);
    /// Finds or creates the element (by the factory) and sets its value.
    void setElementValue(std::uint16_t element, std::uint16_t vr, const void* bytes, std::uint32_t length);
    bool isEmpty() const { return m_elements.empty(); }
    std::size_t getElementCount() const { return m_elements.size(); }
    SFElementBase* getElementAt(std::size_t index) const { return m_elements[index]; }
    /// The elements in order (valid while the group is not changed).
    std::span<SFElementBase* const> elements() const { return {m_elements.data(), m_elements.size()}; }
    std::unique_ptr<SFElementGroup> clone(bool skipPixelBytes) const;
    /// 12 for the group length element when asked for, plus the elements' encoded lengths.
    std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const;
    void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate);
    bool hasPixelData() const;
    bool removePrivateGroups();
    void releaseFrames();
    bool sortElements();
    /// Removes the group length element (element 0000) and asks the others to do the same
    /// inside their items; true when anything was removed.
    bool removeGroupLengths();
    /// False when no element that may hold sequence items (a sequence, or an element of
    /// unknown VR) was ever added: the settling of items after a parse passes the group by.
    bool mayHoldItems() const { return m_mayHoldItems; }
    /// Number of the element most recently appended at the end (0 for an empty group).
    std::uint16_t getLastElement() const { return m_lastElement; }

private:
    /// 32 pointers: the largest block the kept element memory keeps.
    static constexpr std::size_t kUsualElementCount = 32;
    /// addElement beyond its usual case: the first element, a full list, an element out of order.
    SFElementBase* placeElement(HeldElement element, const ReadContext& context);
    /// Takes over an element the list now holds.
    SFElementBase* hold(HeldElement& element) {
        m_ownCount += element->placement() == SFElementBase::Placement::Own ? 1 : 0;
        return element.release();
    }
    /// Drops an element the list no longer holds.
    void drop(SFElementBase* element) noexcept {
        m_ownCount -= element->placement() == SFElementBase::Placement::Own ? 1 : 0;
        ElementDelete()(element);
    }
    void noteItemHolder(std::uint16_t vrCode) {
        m_mayHoldItems = m_mayHoldItems || vrCode == vr::SQ || vrCode == vr::UN || vrCode == 0;
    }
    void updateDirectoryOffset(ZubStream& stream, std::size_t index, bool explicitVR, bool groupLength,
                               bool encapsulate);

    std::uint16_t m_group;
    /// From the kept element memory, as the elements themselves: one list per group, per file.
    /// The list owns its elements (hold and drop); those made in a parse's in-place run lie in
    /// the data set's region, which frees them.
    std::vector<SFElementBase*, dicom_internal::ElementAllocator<SFElementBase*>> m_elements;
    /// Elements of the list in the kept element memory (Placement::Own), which the group frees:
    /// without any, freeing the group passes its list by.
    std::uint32_t m_ownCount = 0;
    std::uint16_t m_lastElement = 0;
    bool m_mayHoldItems = false;
};
