#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "dicom/SFElementBase.h"
#include "dicom/VR.h"
#include "dicom/internal/ElementRegion.h"

/// An element of a short-form VR (AE AS AT CS DA DS DT FD FL IS LO LT PN SH SL SS ST TM UI UL
/// US), and of the 64-bit integers SV and UV, held as its raw value bytes in host byte order.
/// Text values keep their padding and their backslash separators.
class SFElement final : public SFElementBase {
public:
    SFElement(std::uint16_t group, std::uint16_t element, std::uint16_t vr)
        : SFElementBase(group, element, vr) {}
    /// With the value as a stream in host byte order holds it: a copy of the length bytes and a
    /// NUL after them, no value for length 0 (the bytes need not outlive the call). readable
    /// bytes (at least length) may be read from bytes: where that covers a move of fixed size,
    /// a short value is copied in one such move, without a call.
    /// placement says where the element lies (make gives it).
    SFElement(std::uint16_t group, std::uint16_t element, std::uint16_t vr, const std::uint8_t* bytes,
              std::uint32_t length, std::size_t readable, Placement placement = Placement::Own)
        : SFElementBase(group, element, vr, placement) {
        if (movesShort(length, readable)) {
            m_length = length;
            m_value.moveShort(bytes)[length] = 0;
        } else {
            // Only a value past the inline room lies on the heap: the region needs to know of it.
            if (static_cast<std::size_t>(length) + 1 > ValueBytes::kInlineBytes) {
                noteNewValue();
            }
            copyIn(bytes, length);
        }
    }

    std::unique_ptr<SFElementBase> clone(bool skipPixelBytes) const override;
    void setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vr) override;
    const std::uint8_t* getValue(int index) const override { return m_value.get(); }
    std::uint64_t getLength(int index) const override { return m_length; }
    std::string toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const override;
    std::uint16_t getUShort(int index) const override;
    std::uint32_t getULong(int index) const override;
    double getDouble(int index) const override;
    void setValue(const void* bytes, std::uint32_t length) override;
    bool read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) override;
    void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const override;
    std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const override;
    bool isEmpty() const override { return !m_value || m_length == 0; }
    bool validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl* ctrl) override;
    bool convertCharset(MultibyteCtrl* ctrl) override;
    void collectText(MultibyteCtrl& ctrl) const override;
    bool filterText(bool keepKanji, bool keepKatakana) override;

    /// The element of the value constructor laid into a data set's region: only that set's
    /// groups may hold it, through ElementDelete. Inline in the parse, as new is.
    [[gnu::always_inline]] static SFElement* makeInRegion(dicom_internal::ElementRegion& region,
                                                          std::uint16_t group, std::uint16_t element,
                                                          std::uint16_t vr, const std::uint8_t* bytes,
                                                          std::uint32_t length, std::size_t readable) {
        void* memory = region.takeNamed(dicom_internal::ElementRegion::rounded(sizeof(SFElement)));
        return ::new (memory) SFElement(group, element, vr, bytes, length, readable, Placement::Region);
    }

    /// True when the value constructor keeps the value inside the element by one fixed-size
    /// move, with nothing to note with a region.
    static bool movesShort(std::uint32_t length, std::size_t readable) {
        return length > 0 && length <= ValueBytes::kMoveSize && readable >= ValueBytes::kMoveSize;
    }
    /// makeInRegion of a value that movesShort, laid into the region's room held by the caller.
    [[gnu::always_inline]] static SFElement* makeShortInRoom(dicom_internal::ElementRegion& region,
                                                             dicom_internal::ElementRegion::Room& room,
                                                             std::uint16_t group, std::uint16_t element,
                                                             std::uint16_t vr, const std::uint8_t* bytes,
                                                             std::uint32_t length, std::size_t readable) {
        void* memory = region.takeNamedFrom(room, dicom_internal::ElementRegion::rounded(sizeof(SFElement)));
        return ::new (memory) SFElement(group, element, vr, bytes, length, readable, Placement::Region);
    }

    /// An element of a short-form VR read straight from the stream's bytes in memory, its
    /// 2-byte length and value (in host byte order) whole there: one copy and no call per field.
    /// Null, with the stream unmoved, for any other VR, a swapping stream, a stream without its
    /// bytes in memory or a value past the end (the general read reports it).
    static std::unique_ptr<SFElement> readInPlace(ZubStream& stream, std::uint16_t group,
                                                  std::uint16_t number, std::uint16_t vrCode);

    /// The stored text up to its first NUL (the whole value for text VRs).
    std::string text() const;
    /// The same without a copy (valid while the value stays).
    std::string_view textView() const;

private:
    /// The value of the constructor's copy, into an element without one.
    void copyIn(const std::uint8_t* bytes, std::uint32_t length) {
        m_length = length;
        if (length > 0) {
            std::uint8_t* value = m_value.allocateEmpty(static_cast<std::size_t>(length) + 1);
            std::memcpy(value, bytes, length);
            value[length] = 0;
        }
    }
    /// An element of a region given a new value may now hold it on the heap: the region is
    /// told to destroy the element when it goes (once; before the value is taken).
    void noteNewValue() {
        if (m_placement == Placement::Region) {
            noteOwnerInRegion();
        }
    }
    void noteOwnerInRegion();
    /// SH, LO, PN, LT and ST: the VRs whose text follows the data set's character set.
    bool isDecodedText() const;
    /// SV and UV take the long explicit header with a 4-byte length.
    bool hasLongHeader() const { return m_vr == vr::SV || m_vr == vr::UV; }
    /// Number of whole binary values held (0 for text VRs).
    std::uint32_t valueCount() const;
    template <typename T> T valueAt(int index) const;

    /// Value bytes: a short value (most values of a header) is kept inside the element and a
    /// longer one on the heap, so that reading an element costs one allocation, not two.
    class ValueBytes {
    public:
        ValueBytes() = default;
        ~ValueBytes() { reset(); }
        ValueBytes(const ValueBytes&) = delete;
        ValueBytes& operator=(const ValueBytes&) = delete;

        /// Room for n bytes, uninitialised; the old value is dropped.
        std::uint8_t* allocate(std::size_t n) {
            reset();
            return allocateEmpty(n);
        }
        /// The bytes a short value is moved in: a fixed size that fits the inline room with
        /// the NUL after the longest value moved.
        static constexpr std::size_t kMoveSize = 32;
        /// The inline room, sized so that the element fills a 96-byte heap block.
        static constexpr std::size_t kInlineBytes = 36;
        /// Takes the inline room while there is no value and fills it with kMoveSize bytes.
        std::uint8_t* moveShort(const std::uint8_t* bytes) {
            static_assert(kMoveSize < sizeof m_inline);
            std::memcpy(m_inline, bytes, kMoveSize);
            m_data = m_inline;
            return m_data;
        }
        /// allocate while there is no value.
        std::uint8_t* allocateEmpty(std::size_t n) {
            m_data = n <= sizeof m_inline ? m_inline : new std::uint8_t[n];
            return m_data;
        }
        void reset() {
            if (m_data != m_inline) {
                delete[] m_data;
            }
            m_data = nullptr;
        }
        std::uint8_t* get() const { return m_data; }
        explicit operator bool() const { return m_data != nullptr; }
        std::uint8_t& operator[](std::size_t i) const { return m_data[i]; }

    private:
        std::uint8_t* m_data = nullptr;
        std::uint8_t m_inline[kInlineBytes];
    };

    std::uint32_t m_length = 0;
    ValueBytes m_value; // length + 1 bytes, the last a NUL
};

/// How an element a group drops goes: one of the kept element memory by its delete; one laid
/// into its data set's region (always an SFElement) stays, its bytes left to the region, which
/// destroys it when it goes if the element noted itself as an owner. A unique_ptr of the
/// default delete converts into one with this.
struct ElementDelete {
    ElementDelete() = default;
    template <typename T> ElementDelete(std::default_delete<T>) noexcept {}
    void operator()(SFElementBase* element) const noexcept {
        if (element->placement() == SFElementBase::Placement::Own) {
            delete element;
        }
    }
};

/// An element as a group holds it.
using HeldElement = std::unique_ptr<SFElementBase, ElementDelete>;
