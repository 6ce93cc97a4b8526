#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomTag.h"
#include "dicom/SFElementGroup.h"
#include "dicom/internal/ElementRegion.h"

class SFElementSQ;
class SFElementSet;

/// The items of a sequence, in stream order. With owns set the list deletes its items.
class SFElementSetList {
public:
    explicit SFElementSetList(bool owns = true) : m_owns(owns) {}
    virtual ~SFElementSetList();
    SFElementSetList(const SFElementSetList&) = delete;
    SFElementSetList& operator=(const SFElementSetList&) = delete;

    /// Deletes every item, whatever the owns flag, and empties the list.
    void clear();
    void push_back(SFElementSet* item) { m_items.push_back(item); }
    void reserve(std::size_t count) { m_items.reserve(count); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    SFElementSet* operator[](std::size_t i) const { return m_items[i]; }
    /// Deletes item i and removes it from the list.
    void erase(std::size_t i);
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<SFElementSet*, dicom_internal::ElementAllocator<SFElementSet*>> m_items;
    bool m_owns;
};

/// An in-memory DICOM data set: element groups in ascending group order, one per number. It is
/// the top level of a file, every sequence item, and the base of command sets and identifiers.
class SFElementSet {
public:
    SFElementSet() = default;
    virtual ~SFElementSet() = default;
    /// The items of sequences are made and freed with their elements, from the same kept memory.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* memory, std::size_t bytes) noexcept;
    SFElementSet(const SFElementSet&) = delete;
    SFElementSet& operator=(const SFElementSet&) = delete;

    void clear();
    /// Clears this set and appends a deep copy of every group of the source.
    void copyFrom(const SFElementSet& source, bool skipPixelBytes);
    std::size_t getGroupCount() const { return m_groups.size(); }
    SFElementGroup* getGroupAt(std::size_t index) const { return m_groups[index].get(); }
    SFElementGroup* findGroup(std::uint16_t group) const;
    bool isEmpty() const { return m_groups.empty(); }
    bool isModified() const { return m_modified; }
    bool sortGroups();

    // Lookup and typed getters: an absent element gives the default and creates nothing.
    SFElementBase* getElement(std::uint16_t group, std::uint16_t element) const;
    /// The whole value as display text (text VRs decoded when a control is given: through the
    /// set's own control when it is a sequence item with a character set of its own, or nested
    /// in one, else through ctrl).
    std::string getString(std::uint16_t group, std::uint16_t element,
                          const MultibyteCtrl* ctrl = nullptr) const;
    std::string getTrimmedString(std::uint16_t group, std::uint16_t element,
                                 const MultibyteCtrl* ctrl = nullptr) const;
    std::uint16_t getUShort(std::uint16_t group, std::uint16_t element, int index = 0) const;
    std::uint32_t getULong(std::uint16_t group, std::uint16_t element, int index = 0) const;
    double getDouble(std::uint16_t group, std::uint16_t element, int index = 0) const;
    /// The element when it is a sequence; for a UN element the sequence it was parsed into.
    SFElementSQ* getSequence(std::uint16_t group, std::uint16_t element) const;
    SFElementSet* getSequenceItem(std::uint16_t group, std::uint16_t element, int index) const;
    bool hasPixelData() const;
    /// The control that decodes this set's texts: the set's own where it is a sequence item that
    /// declares its own Specific Character Set (0008,0005), or is nested in one; else inherited
    /// (the control of the data set around it, which callers hold).
    const MultibyteCtrl* charsetFor(const MultibyteCtrl* inherited) const {
        return m_itemCharset ? m_itemCharset.get() : inherited;
    }
    /// The first item of a functional group macro sequence inside the first item of the Shared
    /// Functional Groups Sequence (5200,9229); null when any level is missing or empty.
    SFElementSet* getSharedFunctionalGroup(std::uint16_t group, std::uint16_t element) const;
    /// The same inside item number frame of the Per-frame Functional Groups Sequence (5200,9230).
    SFElementSet* getPerFrameFunctionalGroup(int frame, std::uint16_t group, std::uint16_t element) const;
    /// A window spanning the smallest and largest pixel values (of the series, else the image).
    bool getWindowFromPixelRange(double& center, double& width) const;

    // The same by named tag (dicom/Tags.h).
    SFElementBase* getElement(DicomTag tag) const { return getElement(tag.group, tag.element); }
    std::string getString(DicomTag tag, const MultibyteCtrl* ctrl = nullptr) const {
        return getString(tag.group, tag.element, ctrl);
    }
    std::string getTrimmedString(DicomTag tag, const MultibyteCtrl* ctrl = nullptr) const {
        return getTrimmedString(tag.group, tag.element, ctrl);
    }
    std::uint16_t getUShort(DicomTag tag, int index = 0) const {
        return getUShort(tag.group, tag.element, index);
    }
    std::uint32_t getULong(DicomTag tag, int index = 0) const {
        return getULong(tag.group, tag.element, index);
    }
    double getDouble(DicomTag tag, int index = 0) const { return getDouble(tag.group, tag.element, index); }
    SFElementSQ* getSequence(DicomTag tag) const { return getSequence(tag.group, tag.element); }
    SFElementSet* getSequenceItem(DicomTag tag, int index) const {
        return getSequenceItem(tag.group, tag.element, index);
    }
    SFElementSet* getSharedFunctionalGroup(DicomTag tag) const {
        return getSharedFunctionalGroup(tag.group, tag.element);
    }
    SFElementSet* getPerFrameFunctionalGroup(int frame, DicomTag tag) const {
        return getPerFrameFunctionalGroup(frame, tag.group, tag.element);
    }

    // Creation and setters; the VR is given as two letters.
    SFElementBase* createElement(std::uint16_t group, std::uint16_t element, const char* vr);
    SFElementSQ* createSequence(std::uint16_t group, std::uint16_t element);
    void setValue(std::uint16_t group, std::uint16_t element, const char* vr, const void* bytes,
                  std::uint32_t length);
    /// Stores the text, padded to even length with a NUL for UI and a space otherwise.
    void setString(std::uint16_t group, std::uint16_t element, const char* vr, const std::string& text);
    /// setString when the element exists or the text is not empty; an empty optional attribute
    /// is never added.
    void setOptionalString(std::uint16_t group, std::uint16_t element, const char* vr,
                           const std::string& text);
    void setDouble(std::uint16_t group, std::uint16_t element, const char* vr, double value);
    void setUShort(std::uint16_t group, std::uint16_t element, const char* vr, std::uint16_t value);
    void setULong(std::uint16_t group, std::uint16_t element, const char* vr, std::uint32_t value);
    void setVR(std::uint16_t group, std::uint16_t element, const char* vr);
    void copyElementFrom(std::uint16_t group, std::uint16_t element, const SFElementSet& source);

    // The same by named tag, with the VR the dictionary gives the tag; the forms with a VR are
    // for the attributes whose dictionary VR is one of two ("US or SS") and the other is meant.
    SFElementBase* createElement(DicomTag tag) { return createElement(tag.group, tag.element, tag.vr); }
    SFElementBase* createElement(DicomTag tag, const char* vr) {
        return createElement(tag.group, tag.element, vr);
    }
    SFElementSQ* createSequence(DicomTag tag) { return createSequence(tag.group, tag.element); }
    void setValue(DicomTag tag, const void* bytes, std::uint32_t length) {
        setValue(tag.group, tag.element, tag.vr, bytes, length);
    }
    void setValue(DicomTag tag, const char* vr, const void* bytes, std::uint32_t length) {
        setValue(tag.group, tag.element, vr, bytes, length);
    }
    void setString(DicomTag tag, const std::string& text) { setString(tag.group, tag.element, tag.vr, text); }
    void setString(DicomTag tag, const char* vr, const std::string& text) {
        setString(tag.group, tag.element, vr, text);
    }
    void setOptionalString(DicomTag tag, const std::string& text) {
        setOptionalString(tag.group, tag.element, tag.vr, text);
    }
    void setDouble(DicomTag tag, double value) { setDouble(tag.group, tag.element, tag.vr, value); }
    void setDouble(DicomTag tag, const char* vr, double value) {
        setDouble(tag.group, tag.element, vr, value);
    }
    void setUShort(DicomTag tag, std::uint16_t value) { setUShort(tag.group, tag.element, tag.vr, value); }
    void setUShort(DicomTag tag, const char* vr, std::uint16_t value) {
        setUShort(tag.group, tag.element, vr, value);
    }
    void setULong(DicomTag tag, std::uint32_t value) { setULong(tag.group, tag.element, tag.vr, value); }
    void setULong(DicomTag tag, const char* vr, std::uint32_t value) {
        setULong(tag.group, tag.element, vr, value);
    }
    void setVR(DicomTag tag, const char* vr) { setVR(tag.group, tag.element, vr); }
    /// Gives the element the VR of the dictionary, for writers that stored another.
    void setVR(DicomTag tag) { setVR(tag.group, tag.element, tag.vr); }
    void copyElementFrom(DicomTag tag, const SFElementSet& source) {
        copyElementFrom(tag.group, tag.element, source);
    }

    // Removal.
    bool removeElement(std::uint16_t group, std::uint16_t element);
    bool removeElement(DicomTag tag) { return removeElement(tag.group, tag.element); }
    bool removeGroup(std::uint16_t group);
    bool removePrivateGroups();
    bool removeGroupLengths();

    // Traversals and writing.
    void releaseFrames();
    void collectText(MultibyteCtrl& ctrl) const;
    bool convertCharset(MultibyteCtrl* ctrl);
    bool normalizeText(bool keepKanji, bool keepKatakana);
    /// Checks every element against the dictionary and its own VR rules; true when all passed.
    bool validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl);
    /// Reads elements until the set ends (length bytes, or an item tag for an undefined length
    /// 0xFFFFFFFF); false only when an element could not be read.
    bool parse(ZubStream& stream, const ReadContext& context, std::uint64_t length);
    std::uint64_t getEncodedLength(int encoding, bool groupLengths, bool encapsulated) const;
    void writeGroups(ZubStream& stream, int encoding, bool groupLengths, bool encapsulated);
    bool writeValue(const std::string& path, std::uint16_t group, std::uint16_t element, int index) const;
    bool writeValue(const std::string& path, DicomTag tag, int index) const {
        return writeValue(path, tag.group, tag.element, index);
    }

    /// Deepest sequence nesting a parse follows; deeper data is a fault, not recursion.
    static constexpr int kMaxDepth = 64;

protected:
    SFElementGroup* findOrCreateGroup(std::uint16_t group);
    void setModified() { m_modified = true; }

private:
    bool parseElements(ZubStream& stream, const ReadContext& context, std::uint64_t length);
    /// After the parse of a top-level set: gives every item the control of the character set it
    /// declares, or that of the item around it, and in an implicit stream the VR of the
    /// attributes whose VR is "US or SS" that Pixel Representation (0028,0103) gives (the
    /// item's own, else the one around it; -1 when none is known).
    void settleItems(const std::shared_ptr<const MultibyteCtrl>& inherited, int pixelRepresentation,
                     bool implicitVR, int depth);

    /// The memory of the elements a parse of this set at the top level takes in place; declared
    /// before the groups, so that it goes after them.
    dicom_internal::ElementRegion m_region;
    std::vector<std::unique_ptr<SFElementGroup>,
                dicom_internal::ElementAllocator<std::unique_ptr<SFElementGroup>>>
        m_groups;
    /// The control of a sequence item's own character set (also of the items it nests); null
    /// where the data set's control applies.
    std::shared_ptr<const MultibyteCtrl> m_itemCharset;
    bool m_modified = false;
};
