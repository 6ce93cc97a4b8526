#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dicom/internal/ElementMemory.h"

class CTagDic;
class MultibyteCtrl;
class SFElementSetList;
class SFErrorList;
class ZubStream;
struct ReadContext;

/// Encodings of a data set on a stream; the byte order itself is the stream's swap flag.
enum DicomEncoding : int { kImplicitLittle = 0, kExplicitLittle = 1, kExplicitBig = 2 };

/// One DICOM data element in memory. The concrete class is chosen by VR when the element is
/// created: SFElement (short-form VRs), SFElementSQ, SFElementOBOW (bulk and pixel data) and
/// SFElementUN (UN and unknown VRs).
///
/// Contract with the data set parser: the parser reads the tag (and, explicitly, the VR letters),
/// creates the element and calls read, which consumes the length and the value. read returns
/// false only when the stream cannot be parsed any further; tolerated faults are recorded in the
/// error list and logged, and read returns true.
class SFElementBase {
public:
    /// Where an element lies: in the kept element memory (freed by its delete), or laid into
    /// its data set's region (dicom/internal/ElementRegion.h), whose bytes the region frees,
    /// with nothing outside it or, once given a value that may lie on the heap, noted as an
    /// owner the region destroys when it goes.
    enum class Placement : std::uint8_t { Own, Region, RegionWithValue };
    SFElementBase(std::uint16_t group, std::uint16_t element, std::uint16_t vr)
        : m_group(group), m_element(element), m_vr(vr) {}
    virtual ~SFElementBase() = default;
    SFElementBase(const SFElementBase&) = delete;
    /// Elements are made and freed by the hundred per file read: their memory comes from this
    /// thread's freed elements (dicom/internal/ElementMemory.h) where it can.
    static void* operator new(std::size_t bytes) { return dicom_internal::takeElementMemory(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept {
        dicom_internal::giveElementMemory(memory, bytes);
    }
    SFElementBase& operator=(const SFElementBase&) = delete;

    /// A deep copy; with skipPixelBytes, pixel data fragments (group 7FE0) come without bytes.
    virtual std::unique_ptr<SFElementBase> clone(bool skipPixelBytes) const = 0;
    /// Changes the VR when the tag is this element's and the VR differs.
    virtual void setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vr) {}
    /// The items of a sequence, else null.
    virtual SFElementSetList* getItems() { return nullptr; }
    /// The value bytes (of one fragment for bulk data); null when there are none.
    virtual const std::uint8_t* getValue(int index) const { return nullptr; }
    /// Value length in bytes (of one fragment, or of all for a negative index on bulk data).
    virtual std::uint64_t getLength(int index) const { return 0; }
    /// Display text; maxLength > 0 cuts it and appends "..", newline separates values by LF.
    virtual std::string toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const { return {}; }
    virtual std::uint16_t getUShort(int index) const { return 0; }
    virtual std::uint32_t getULong(int index) const { return 0; }
    virtual double getDouble(int index) const { return 0.0; }
    /// Writes raw value bytes to the file at path (private mode, through a temporary file renamed
    /// when whole, so a failure leaves any old file as it was); true on success.
    virtual bool writeValue(const std::string& path, int index) const { return false; }
    /// Replaces the value with a copy of the bytes.
    virtual void setValue(const void* bytes, std::uint32_t length) = 0;
    /// Reads the length and the value (the stream stands after the tag, or after the VR letters
    /// explicitly); frameLength is the size of one native frame of the data set, 0 when unknown.
    virtual bool read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) = 0;
    virtual void setStartPosition(std::uint64_t offset) { m_start = offset; }
    virtual void setEndPosition(std::uint64_t offset) { m_end = offset; }
    virtual void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const = 0;
    /// Bytes that write produces.
    virtual std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const = 0;
    /// True when private groups were removed inside sequence items.
    virtual bool removePrivateGroups() { return false; }
    virtual bool sortElements() { return false; }
    /// True for pixel data (group 7FE0) with a fragment, or a sequence whose items hold one.
    virtual bool hasPixelData() const { return false; }
    /// Frees the bytes of pixel data fragments, keeping their records.
    virtual void releaseFrames() {}
    virtual bool isEmpty() const { return false; }
    /// Checks the value; false when the element is marked invalid (now or earlier).
    virtual bool validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) {
        return !m_invalid;
    }
    /// True when the value was rewritten for writing in the control's character set.
    virtual bool convertCharset(MultibyteCtrl* ctrl) { return false; }
    /// Hands text values to the control, which notes the code sets they use.
    virtual void collectText(MultibyteCtrl& ctrl) const {}
    /// True when group length elements were removed inside sequence items.
    virtual bool removeGroupLengths() { return false; }
    /// True when a text value was changed by the ISO 2022 repertoire filter.
    virtual bool filterText(bool keepKanji, bool keepKatakana) { return false; }

    /// Both positions at once: the parser records them on every element it reads.
    virtual void setStreamRange(std::uint64_t start, std::uint64_t end) {
        m_start = start;
        m_end = end;
    }
    /// Stores a VR code without any check or conversion.
    void setVRCode(std::uint16_t vr) { m_vr = vr; }

    std::uint16_t group() const { return m_group; }
    std::uint16_t element() const { return m_element; }
    std::uint16_t vr() const { return m_vr; }
    std::uint64_t startPosition() const { return m_start; }
    std::uint64_t endPosition() const { return m_end; }
    bool isInvalid() const { return m_invalid; }
    void markInvalid() { m_invalid = true; }
    Placement placement() const { return m_placement; }

protected:
    SFElementBase(std::uint16_t group, std::uint16_t element, std::uint16_t vr, Placement placement)
        : m_group(group), m_element(element), m_vr(vr), m_placement(placement) {}
    /// Writes the tag and, explicitly, the VR with the long header (two zero bytes follow).
    void writeLongHeader(ZubStream& stream, bool explicitVR, std::uint16_t vrCode) const;

    std::uint16_t m_group;
    std::uint16_t m_element;
    std::uint16_t m_vr;
    std::uint64_t m_start = 0;
    std::uint64_t m_end = 0;
    bool m_invalid = false;
    Placement m_placement = Placement::Own;
};
