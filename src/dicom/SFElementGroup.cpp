/*
 * Keeps one group's elements as pointers in ascending element number, makes them by VR and walks
 * them to write, measure, copy or strip. An element comes in as a HeldElement, passes to the group
 * through hold and leaves through drop. The parser's elements enter through placeElement, which
 * reports disorder and duplicates, while edits enter through insertElement, which does not.
 * m_lastElement mirrors the highest number held, so code that adds or removes at the end must keep
 * it right.
 */
#include "dicom/SFElementGroup.h"

#include <algorithm>

#include "core/streams/ZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElement.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementUN.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "dicom/internal/ElementMemory.h"

using dicom_internal::message;

std::unique_ptr<SFElementBase> SFElementGroup::createElement(std::uint16_t element,
                                                             std::uint16_t vrCode) const {
    switch (vr::holderOf(vrCode)) {
    case vr::Holder::PlainShort:
    case vr::Holder::PlainLong:
        return std::make_unique<SFElement>(m_group, element, vrCode);
    case vr::Holder::Sequence:
        return std::make_unique<SFElementSQ>(m_group, element, vrCode);
    case vr::Holder::Bulk:
        return std::make_unique<SFElementOBOW>(m_group, element, vrCode);
    case vr::Holder::Unknown:
        break;
    }
    // Holders the switch does not name also end here, so the caller gets an element for any VR
    // code.
    return std::make_unique<SFElementUN>(m_group, element, vrCode);
}

std::unique_ptr<SFElementBase> SFElementGroup::createElementByDictionary(std::uint16_t element,
                                                                         const CTagDic* dictionary) const {
    const CTagDicItem* item = dictionary ? dictionary->findItem(m_group, element) : nullptr;
    if (item) {
        return createElement(element, vr::fromDictionary(item->vr));
    }
    // A private creator (odd group, element 0010 to 00FF) names the owner of a block of private
    // elements; its VR is fixed as LO, so an implicit stream reads it as text, not raw bytes.
    const bool privateGroup = (m_group & 1) && m_group > 0x0007 && m_group != 0xFFFF;
    // With no dictionary entry, 0009,0010 becomes LO here, while 0009,1001 lies above 00FF and
    // falls through to code 0.
    if (privateGroup && element >= 0x0010 && element <= 0x00FF) {
        return createElement(element, vr::LO);
    }
    return createElement(element, 0);
}

SFElementGroup::~SFElementGroup() {
    // Elements laid into a region are left to that region, so the walk is needed only while
    // m_ownCount is not zero.
    if (m_ownCount != 0) {
        for (SFElementBase* e : m_elements) {
            drop(e);
        }
    }
}

SFElementBase* SFElementGroup::placeElement(HeldElement e, const ReadContext& context) {
    std::uint16_t n = e->element();
    SFElementBase* added = e.get();
    if (m_elements.empty()) {
        reserveUsual();
    }
    // The empty test is needed for element 0000: m_lastElement is 0 in a new group, and 0 > 0
    // would fail.
    if (m_elements.empty() || n > m_lastElement) {
        // The pointer is stored before hold takes ownership: if push_back throws, e still frees
        // the element.
        m_elements.push_back(added);
        hold(e);
        m_lastElement = n;
        return added;
    }
    auto it = std::lower_bound(m_elements.begin(), m_elements.end(), n,
                               [](const auto& el, std::uint16_t v) { return el->element() < v; });
    // The reports carry these positions, so the stream range must be set on the element before it
    // is placed.
    auto start = static_cast<std::int64_t>(added->startPosition());
    auto end = static_cast<std::int64_t>(added->endPosition());
    if (it != m_elements.end() && (*it)->element() == n) {
        context.reportEach(
            SFFault::DuplicateElement, LOG_WARNING, {m_group, n, start, end},
            [] { return message(kMsgDuplicateElement); },
            [this, n] { return message(kMsgDuplicateElementDetail, m_group, n); });
        drop(*it); // the element read later wins
        *it = hold(e);
    } else {
        // After 0010 and 0020, a late 0018 fails the append test, the search stops at 0020, and
        // 0018 goes in before it. The highest number stays 0020, so m_lastElement is left alone.
        context.reportEach(
            SFFault::ElementOrder, LOG_WARNING, {m_group, n, start, end},
            [] { return message(kMsgElementOrder); },
            [this, n] { return message(kMsgElementOrderDetail, m_group, n); });
        m_elements.insert(it, added);
        hold(e);
    }
    return added;
}

SFElementBase* SFElementGroup::insertElement(HeldElement e) {
    noteItemHolder(e->vr());
    std::uint16_t n = e->element();
    SFElementBase* added = e.get();
    auto it = std::lower_bound(m_elements.begin(), m_elements.end(), n,
                               [](const auto& el, std::uint16_t v) { return el->element() < v; });
    // A replacement takes over the slot of the old element, so neither the order nor m_lastElement
    // changes.
    if (it != m_elements.end() && (*it)->element() == n) {
        drop(*it);
        *it = hold(e);
        return added;
    }
    // Worked out before the insertion, which invalidates the iterator.
    bool atEnd = it == m_elements.end();
    m_elements.insert(it, added);
    hold(e);
    if (atEnd) {
        m_lastElement = n;
    }
    return added;
}

SFElementBase* SFElementGroup::findElement(std::uint16_t element) const {
    for (SFElementBase* e : m_elements) {
        if (e->element() == element) {
            return e;
        }
        // The ascending order lets the search give up early: looking for 0018 among 0010 and 0020
        // ends at 0020.
        if (e->element() > element) {
            break;
        }
    }
    return nullptr;
}

void SFElementGroup::removeElement(std::uint16_t element) {
    auto it = std::find_if(m_elements.begin(), m_elements.end(),
                           [&](const auto& e) { return e->element() == element; });
    if (it == m_elements.end()) {
        return;
    }
    drop(*it);
    m_elements.erase(it);
    // A stale value would mislead placeElement: with 0020 removed after 0010 but still remembered,
    // a new 0018 would be reported as out of order.
    m_lastElement = m_elements.empty() ? 0 : m_elements.back()->element();
}

void SFElementGroup::setElementValue(std::uint16_t element, std::uint16_t vrCode, const void* bytes,
                                     std::uint32_t length) {
    // vrCode counts only when the element has to be made; one already present keeps its VR and
    // gets just the new bytes.
    SFElementBase* e = findElement(element);
    if (!e) {
        e = insertElement(createElement(element, vrCode));
    }
    e->setValue(bytes, length);
}

std::unique_ptr<SFElementGroup> SFElementGroup::clone(bool skipPixelBytes) const {
    auto copy = std::make_unique<SFElementGroup>(m_group);
    copy->m_elements.reserve(m_elements.size());
    for (const SFElementBase* e : m_elements) {
        HeldElement made(e->clone(skipPixelBytes));
        copy->m_elements.push_back(made.get());
        copy->hold(made);
    }
    copy->m_lastElement = m_lastElement;
    copy->m_mayHoldItems = m_mayHoldItems;
    return copy;
}

std::uint64_t SFElementGroup::getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const {
    // The group length element takes 12 bytes either way: tag 4, VR 2, length 2 and value 4
    // explicitly, or tag 4, length 4 and value 4 implicitly.
    std::uint64_t n = groupLength ? 12 : 0;
    for (const auto& e : m_elements) {
        n += e->getEncodedLength(explicitVR, groupLength, encapsulate);
    }
    return n;
}

// Sets the offset element at index to the place where the value of 0004,1220 will start. The
// stream must stand exactly where that element is about to be written, because the lengths from
// index onwards are added to the write position. A zero offset is kept.
void SFElementGroup::updateDirectoryOffset(ZubStream& stream, std::size_t index, bool explicitVR,
                                           bool groupLength, bool encapsulate) {
    SFElementBase& offsetElement = *m_elements[index];
    if (offsetElement.getULong(0) == 0) {
        return;
    }
    std::uint64_t offset = stream.getWritePosition();
    for (std::size_t i = index; i < m_elements.size(); ++i) {
        if (m_elements[i]->element() == 0x1220) {
            // The sequence header is skipped: tag 4, VR 2, two zero bytes and length 4 explicitly,
            // or tag 4 and length 4 implicitly. If 1200 is written at 1000 and takes 12 bytes with
            // 1220 next, the explicit result is 1012 + 12 = 1024.
            std::uint32_t value = static_cast<std::uint32_t>(offset + (explicitVR ? 12 : 8));
            offsetElement.setValue(&value, 4);
            return;
        }
        offset += m_elements[i]->getEncodedLength(explicitVR, groupLength, encapsulate);
    }
}

void SFElementGroup::write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) {
    if (m_elements.empty()) {
        return;
    }
    if (groupLength) {
        stream.writeTag(m_group, 0x0000);
        if (explicitVR) {
            stream.writeVR(vr::UL);
            stream.writeUShort(4);
        } else {
            stream.writeULong(4);
        }
        // The value counts the bytes after the group length element, so its own 12 are left out.
        std::uint64_t sum = 0;
        for (const auto& e : m_elements) {
            sum += e->getEncodedLength(explicitVR, groupLength, encapsulate);
        }
        stream.writeULong(static_cast<std::uint32_t>(sum));
    }
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (m_group == 0x0004 && m_elements[i]->element() == 0x1200) {
            updateDirectoryOffset(stream, i, explicitVR, groupLength, encapsulate);
        }
        m_elements[i]->write(stream, explicitVR, groupLength, encapsulate);
    }
}

bool SFElementGroup::hasPixelData() const {
    for (const auto& e : m_elements) {
        if (e->hasPixelData()) {
            return true;
        }
    }
    return false;
}

bool SFElementGroup::removePrivateGroups() {
    bool any = false;
    for (auto& e : m_elements) {
        // The call stands left of || so that it still runs for later elements once any is true.
        any = e->removePrivateGroups() || any;
    }
    return any;
}

void SFElementGroup::releaseFrames() {
    for (auto& e : m_elements) {
        e->releaseFrames();
    }
}

bool SFElementGroup::sortElements() {
    // Lookups stop early or search by halves, so they depend on this order.
    std::sort(m_elements.begin(), m_elements.end(),
              [](const auto& a, const auto& b) { return a->element() < b->element(); });
    for (auto& e : m_elements) {
        e->sortElements();
    }
    return false;
}

bool SFElementGroup::removeGroupLengths() {
    bool any = false;
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        if ((*it)->element() == 0x0000) {
            drop(*it);
            // erase returns the following element, so the iterator is advanced only in the other
            // branch.
            it = m_elements.erase(it);
            any = true;
        } else {
            any = (*it)->removeGroupLengths() || any;
            ++it;
        }
    }
    // Removing 0000, the lowest number, changes the highest only when the group becomes empty;
    // after a removal inside items alone this just stores the same number again.
    if (any) {
        m_lastElement = m_elements.empty() ? 0 : m_elements.back()->element();
    }
    return any;
}
