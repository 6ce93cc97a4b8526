/*
 * Keeps a DICOM data set as a list of element groups and answers lookups, edits and whole-set
 * passes on it. Getters go through getElement and findGroup and create nothing, while
 * createElement and the setters go through findOrCreateGroup, which adds a missing group at its
 * sorted place. The typed setters turn their value into bytes or padded text and end in setValue,
 * which marks the set modified. Whole-set passes walk the groups and leave the work on values, and
 * on nested items, to the groups and elements. Both group lookups depend on ascending group order,
 * so code that adds groups has to keep it.
 */
#include "dicom/SFElementSet.h"

#include <algorithm>
#include <cstdio>

#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "dicom/CTagDic.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementUN.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "dicom/internal/ElementMemory.h"

using dicom_internal::message;

void* SFElementSet::operator new(std::size_t bytes) {
    return dicom_internal::takeElementMemory(bytes);
}

// The size must be the one given to operator new. The virtual destructor ensures this for derived
// sets deleted through a base pointer: the language then passes the size of the real type.
void SFElementSet::operator delete(void* memory, std::size_t bytes) noexcept {
    dicom_internal::giveElementMemory(memory, bytes);
}

// The list holds raw pointers, so without the owns flag the items simply outlive it.
SFElementSetList::~SFElementSetList() {
    if (m_owns) {
        for (SFElementSet* item : m_items) {
            delete item;
        }
    }
}

void SFElementSetList::clear() {
    for (SFElementSet* item : m_items) {
        delete item;
    }
    m_items.clear();
}

// The index is not checked and must be below size(). Later items move down by one, so a loop that
// erases must look at the same index again.
void SFElementSetList::erase(std::size_t i) {
    delete m_items[i];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
}

void SFElementSet::clear() {
    // The groups go before the region, because parsed elements may lie in its memory and their
    // destructors must still find it there.
    m_groups.clear();
    m_region.release();
    m_itemCharset.reset();
    m_modified = false;
}

void SFElementSet::copyFrom(const SFElementSet& source, bool skipPixelBytes) {
    // Copying a set onto itself would otherwise clear the groups it is about to clone.
    if (&source == this) {
        return;
    }
    m_groups.clear();
    m_region.release();
    for (const auto& g : source.m_groups) {
        m_groups.push_back(g->clone(skipPixelBytes));
    }
    // The control is shared with the source, not duplicated; it is held as const, so neither set
    // can alter it for the other through this pointer.
    m_itemCharset = source.m_itemCharset;
    m_modified = source.m_modified;
}

SFElementGroup* SFElementSet::findGroup(std::uint16_t group) const {
    for (const auto& g : m_groups) {
        if (g->getGroup() == group) {
            return g.get();
        }
        // Ascending order allows an early stop: with groups 0008, 0010 and 0028, a search for 0020
        // ends at 0028.
        if (g->getGroup() > group) {
            break;
        }
    }
    return nullptr;
}

// Groups are held by pointer, so the returned group stays at its address when later insertions
// shift or regrow the vector.
SFElementGroup* SFElementSet::findOrCreateGroup(std::uint16_t group) {
    auto it = std::lower_bound(m_groups.begin(), m_groups.end(), group,
                               [](const auto& g, std::uint16_t v) { return g->getGroup() < v; });
    if (it != m_groups.end() && (*it)->getGroup() == group) {
        return it->get();
    }
    // The search stopped at the first group with a higher number, so inserting there keeps the
    // order: 0010 asked of 0008 and 0028 goes in before 0028.
    return m_groups.insert(it, std::make_unique<SFElementGroup>(group))->get();
}

// Restores the group order that findGroup and findOrCreateGroup rely on, then has each group sort
// its own elements.
bool SFElementSet::sortGroups() {
    std::sort(m_groups.begin(), m_groups.end(),
              [](const auto& a, const auto& b) { return a->getGroup() < b->getGroup(); });
    for (auto& g : m_groups) {
        g->sortElements();
    }
    return false;
}

// The set keeps ownership; the pointer is valid only until the element or its group is removed or
// replaced.
SFElementBase* SFElementSet::getElement(std::uint16_t group, std::uint16_t element) const {
    SFElementGroup* g = findGroup(group);
    return g ? g->findElement(element) : nullptr;
}

std::string SFElementSet::getString(std::uint16_t group, std::uint16_t element,
                                    const MultibyteCtrl* ctrl) const {
    SFElementBase* e = getElement(group, element);
    // Without a control the text is not decoded at all, even in an item that has its own character
    // set. With one, charsetFor puts the item's own control first.
    return e ? e->toString(ctrl ? charsetFor(ctrl) : nullptr, 0, false) : std::string();
}

std::string SFElementSet::getTrimmedString(std::uint16_t group, std::uint16_t element,
                                           const MultibyteCtrl* ctrl) const {
    return dicom_internal::trimRight(getString(group, element, ctrl));
}

// A result of 0 can mean an absent element or a stored zero; callers that must tell them apart
// should ask getElement first.
std::uint16_t SFElementSet::getUShort(std::uint16_t group, std::uint16_t element, int index) const {
    SFElementBase* e = getElement(group, element);
    return e ? e->getUShort(index) : 0;
}

std::uint32_t SFElementSet::getULong(std::uint16_t group, std::uint16_t element, int index) const {
    SFElementBase* e = getElement(group, element);
    return e ? e->getULong(index) : 0;
}

double SFElementSet::getDouble(std::uint16_t group, std::uint16_t element, int index) const {
    SFElementBase* e = getElement(group, element);
    return e ? e->getDouble(index) : 0.0;
}

SFElementSQ* SFElementSet::getSequence(std::uint16_t group, std::uint16_t element) const {
    SFElementBase* e = getElement(group, element);
    if (!e) {
        return nullptr;
    }
    // Both the class and the current VR must say sequence, since setVR can change the code an
    // element carries.
    if (auto* sq = dynamic_cast<SFElementSQ*>(e); sq && e->vr() == vr::SQ) {
        return sq;
    }
    if (auto* un = dynamic_cast<SFElementUN*>(e)) {
        return un->getSequence();
    }
    return nullptr;
}

// Null covers an absent element, one that is not a sequence, and an index out of range.
SFElementSet* SFElementSet::getSequenceItem(std::uint16_t group, std::uint16_t element, int index) const {
    SFElementSQ* sq = getSequence(group, element);
    return sq ? sq->getItemAt(index) : nullptr;
}

// Only group 7FE0 of this set itself is asked, so pixel data nested in sequences of other groups
// does not count.
bool SFElementSet::hasPixelData() const {
    SFElementGroup* g = findGroup(0x7FE0);
    return g && g->hasPixelData();
}

SFElementBase* SFElementSet::createElement(std::uint16_t group, std::uint16_t element, const char* vrText) {
    SFElementGroup* g = findOrCreateGroup(group);
    return g->insertElement(g->createElement(element, vr::fromText(vrText)));
}

// An existing sequence is returned with its items, so callers that want an empty one must clear it
// themselves.
SFElementSQ* SFElementSet::createSequence(std::uint16_t group, std::uint16_t element) {
    SFElementBase* e = getElement(group, element);
    if (e && e->vr() == vr::SQ) {
        if (auto* sq = dynamic_cast<SFElementSQ*>(e)) {
            return sq;
        }
    }
    if (e) {
        // This frees the element, so e must not be used afterwards. It may drop the emptied group
        // too, which createElement then makes again.
        removeElement(group, element);
    }
    return static_cast<SFElementSQ*>(createElement(group, element, "SQ"));
}

void SFElementSet::setValue(std::uint16_t group, std::uint16_t element, const char* vrText, const void* bytes,
                            std::uint32_t length) {
    findOrCreateGroup(group)->setElementValue(element, vr::fromText(vrText), bytes, length);
    m_modified = true;
}

void SFElementSet::setString(std::uint16_t group, std::uint16_t element, const char* vrText,
                             const std::string& text) {
    // Empty text counts as even and is stored as a value of length zero. The five characters
    // "1.2.3" under UI become six bytes.
    if (text.size() % 2 == 0) {
        setValue(group, element, vrText, text.data(), static_cast<std::uint32_t>(text.size()));
        return;
    }
    std::string padded = text;
    padded.push_back(vr::fromText(vrText) == vr::UI ? '\0' : ' ');
    setValue(group, element, vrText, padded.data(), static_cast<std::uint32_t>(padded.size()));
}

void SFElementSet::setOptionalString(std::uint16_t group, std::uint16_t element, const char* vrText,
                                     const std::string& text) {
    // An existing element is overwritten even by empty text, so a former value can be blanked this
    // way.
    if (getElement(group, element) || !text.empty()) {
        setString(group, element, vrText, text);
    }
}

void SFElementSet::setDouble(std::uint16_t group, std::uint16_t element, const char* vrText, double value) {
    setString(group, element, vrText, util::formatDouble(value));
}

void SFElementSet::setUShort(std::uint16_t group, std::uint16_t element, const char* vrText,
                             std::uint16_t value) {
    // The bytes are laid out low byte first whatever the host order: 0x0102 is stored as 02 01.
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    setValue(group, element, vrText, bytes, 2);
}

void SFElementSet::setULong(std::uint16_t group, std::uint16_t element, const char* vrText,
                            std::uint32_t value) {
    // Low byte first again: 0x00010203 is stored as 03 02 01 00.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    setValue(group, element, vrText, bytes, 4);
}

void SFElementSet::setVR(std::uint16_t group, std::uint16_t element, const char* vrText) {
    std::uint16_t code = vr::fromText(vrText);
    for (auto& g : m_groups) {
        for (std::size_t i = 0; i < g->getElementCount(); ++i) {
            // Each element gets the tag along with the new code, rather than the one match being
            // looked up here, so the element itself decides what the call means for it.
            g->getElementAt(i)->setVR(group, element, code);
        }
    }
}

void SFElementSet::copyElementFrom(std::uint16_t group, std::uint16_t element, const SFElementSet& source) {
    SFElementBase* e = source.getElement(group, element);
    // An absent source element leaves this set as it is; an element already here under the tag is
    // not removed.
    if (!e) {
        return;
    }
    // The clone belongs to this set, so the source may go away afterwards. Passing false keeps
    // pixel bytes in the copy.
    findOrCreateGroup(group)->insertElement(e->clone(false));
    m_modified = true;
}

bool SFElementSet::removeElement(std::uint16_t group, std::uint16_t element) {
    auto it =
        std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g->getGroup() == group; });
    if (it == m_groups.end()) {
        return false;
    }
    (*it)->removeElement(element);
    // An emptied group is dropped, so that isEmpty and getGroupCount do not count a group without
    // elements.
    if ((*it)->isEmpty()) {
        m_groups.erase(it);
    }
    m_modified = true;
    return true;
}

bool SFElementSet::removeGroup(std::uint16_t group) {
    auto it =
        std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g->getGroup() == group; });
    if (it == m_groups.end()) {
        return false;
    }
    m_groups.erase(it);
    m_modified = true;
    return true;
}

bool SFElementSet::removePrivateGroups() {
    bool any = false;
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        // Private groups have odd numbers: 0029 is erased whole, while 0028 stays and is searched
        // for private groups deeper down.
        if ((*it)->getGroup() & 1) {
            it = m_groups.erase(it);
            any = true;
            m_modified = true;
        } else {
            // The call stands left of the "or" so that it runs even when any is already true;
            // swapped, later groups would be skipped after the first hit.
            any = (*it)->removePrivateGroups() || any;
            ++it;
        }
    }
    return any;
}

bool SFElementSet::removeGroupLengths() {
    bool any = false;
    for (auto& g : m_groups) {
        any = g->removeGroupLengths() || any;
    }
    if (any) {
        m_modified = true;
    }
    return any;
}

void SFElementSet::releaseFrames() {
    for (auto& g : m_groups) {
        g->releaseFrames();
    }
}

void SFElementSet::collectText(MultibyteCtrl& ctrl) const {
    // An item in a character set of its own keeps its (0008,0005): its texts say nothing of the
    // data set's, and the conversions for the data set leave them as they are.
    if (m_itemCharset) {
        return;
    }
    for (const auto& g : m_groups) {
        for (std::size_t i = 0; i < g->getElementCount(); ++i) {
            g->getElementAt(i)->collectText(ctrl);
        }
    }
}

bool SFElementSet::convertCharset(MultibyteCtrl* ctrl) {
    // False here means nothing was converted; the item's texts are not in the encoding this
    // conversion is about.
    if (m_itemCharset) {
        return false;
    }
    bool any = false;
    for (auto& g : m_groups) {
        for (std::size_t i = 0; i < g->getElementCount(); ++i) {
            any = g->getElementAt(i)->convertCharset(ctrl) || any;
        }
    }
    if (any) {
        m_modified = true;
    }
    return any;
}

bool SFElementSet::normalizeText(bool keepKanji, bool keepKatakana) {
    // With both kinds kept there is nothing to filter, so the walk is spared.
    if ((keepKanji && keepKatakana) || m_itemCharset) {
        return false;
    }
    bool any = false;
    for (auto& g : m_groups) {
        for (std::size_t i = 0; i < g->getElementCount(); ++i) {
            any = g->getElementAt(i)->filterText(keepKanji, keepKatakana) || any;
        }
    }
    return any;
}

namespace {
// Lets signed and unsigned shorts, and byte and word data, stand for each other in both
// directions, as the dictionary entry holds one VR where the data may use either. US against SS
// passes; US against UL does not.
bool vrAgrees(std::uint16_t elementVR, std::uint16_t dictionaryVR) {
    if (elementVR == dictionaryVR) {
        return true;
    }
    auto pair = [&](std::uint16_t a, std::uint16_t b) { return elementVR == a && dictionaryVR == b; };
    return pair(vr::SS, vr::US) || pair(vr::US, vr::SS) || pair(vr::OW, vr::OB) || pair(vr::OB, vr::OW);
}
} // namespace

// Goes on after a failure, so one pass reports and marks all it finds. The error list may be null;
// elements are then still marked and the result is the same.
bool SFElementSet::validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) {
    bool allPassed = true;
    for (auto& g : m_groups) {
        for (std::size_t i = 0; i < g->getElementCount(); ++i) {
            SFElementBase* e = g->getElementAt(i);
            auto start = static_cast<std::int64_t>(e->startPosition());
            auto end = static_cast<std::int64_t>(e->endPosition());
            // Private elements, and all elements when no dictionary is given, skip the tag and VR
            // comparison but still go through their own validate below.
            if (!(g->getGroup() & 1) && dictionary) {
                const CTagDicItem* item = dictionary->findItem(e->group(), e->element());
                if (!item) {
                    if (errors) {
                        errors->add(LOG_WARNING, e->group(), e->element(), start, end,
                                    SFFault::NotInDictionary, message(kMsgNotInDictionary));
                    }
                    e->markInvalid();
                    allPassed = false;
                } else if (!vrAgrees(e->vr(), vr::fromDictionary(item->vr))) {
                    // The two added spaces make the first two characters readable by index even if
                    // the VR text comes back shorter.
                    std::string own = vr::toText(e->vr()) + "  ";
                    std::string dict = vr::toText(vr::fromDictionary(item->vr)) + "  ";
                    if (errors) {
                        errors->add(LOG_WARNING, e->group(), e->element(), start, end, SFFault::VRMismatch,
                                    message(kMsgVRMismatch, own[0], own[1], dict[0], dict[1]));
                    }
                    e->markInvalid();
                    allPassed = false;
                }
            }
            if (!e->validate(errors, dictionary, charsetFor(ctrl))) {
                allPassed = false;
            }
        }
    }
    return allPassed;
}

// The result matches what writeGroups produces only if both are called with the same flags and the
// set is not changed in between.
std::uint64_t SFElementSet::getEncodedLength(int encoding, bool groupLengths, bool encapsulated) const {
    std::uint64_t n = 0;
    for (const auto& g : m_groups) {
        n += g->getEncodedLength(encoding != kImplicitLittle, groupLengths, encapsulated);
    }
    return n;
}

void SFElementSet::writeGroups(ZubStream& stream, int encoding, bool groupLengths, bool encapsulated) {
    for (auto& g : m_groups) {
        // Every encoding but implicit little endian is written with explicit VRs, the same test
        // getEncodedLength uses.
        g->write(stream, encoding != kImplicitLittle, groupLengths, encapsulated);
    }
}

bool SFElementSet::writeValue(const std::string& path, std::uint16_t group, std::uint16_t element,
                              int index) const {
    SFElementBase* e = getElement(group, element);
    return e && e->writeValue(path, index);
}
