#pragma once

#include <memory>
#include <vector>

#include "dicom/SFElementBase.h"
#include "dicom/internal/ElementMemory.h"
#include "dicom/internal/FragmentBytes.h"

namespace util {
class SyncDataBuffer;
}

/// A bulk value (OB, OW, OF, OD, OL, OV, UT, UC, UR) and in particular pixel data (7FE0,0010),
/// held as fragments: one for an ordinary value, one per frame of native multi-frame pixel
/// data, one per item of encapsulated pixel data. Pixel fragments can stay in the stream and be
/// located only (deferred), loaded later, and released again.
class SFElementOBOW : public SFElementBase {
public:
    /// One fragment. bytes is null when the fragment is deferred, released or empty.
    class FrameData {
    public:
        virtual ~FrameData() = default;
        /// Fragments come and go with their elements, from the same kept memory.
        static void* operator new(std::size_t bytes);
        static void operator delete(void* memory, std::size_t bytes) noexcept;
        dicom_internal::FragmentBytes bytes;
        std::uint64_t sourcePosition = 0; ///< offset of the bytes in the stream they came from
        std::uint32_t length = 0;
        /// Size of the units (2, 4 or 8) to byte-swap when the bytes are loaded later; 0 for none.
        std::uint8_t swapUnit = 0;
    };

    SFElementOBOW(std::uint16_t group, std::uint16_t element, std::uint16_t vr);

    /// Appends a fragment, copying the bytes or (copy clear) taking ownership of them.
    void addFragment(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t length);
    void addFragment(const void* bytes, std::uint32_t length);
    void clearFragments() { m_fragments.clear(); }
    std::size_t getFragmentCount() const { return m_fragments.size(); }
    const FrameData* getFragment(std::size_t index) const {
        return index < m_fragments.size() ? m_fragments[index].get() : nullptr;
    }
    /// Loads fragment index from its source position into buffer; false when the fragment does
    /// not exist, has no source position or the stream does not hold its bytes.
    bool loadFrame(util::SyncDataBuffer& buffer, ZubStream& stream, int index) const;

    std::unique_ptr<SFElementBase> clone(bool skipPixelBytes) const override;
    const std::uint8_t* getValue(int index) const override;
    std::uint64_t getLength(int index) const override;
    std::string toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const override;
    std::uint16_t getUShort(int index) const override;
    std::uint32_t getULong(int index) const override;
    bool writeValue(const std::string& path, int index) const override;
    void setValue(const void* bytes, std::uint32_t length) override;
    bool read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) override;
    void write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const override;
    std::uint64_t getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const override;
    bool hasPixelData() const override { return m_group == 0x7FE0 && !m_fragments.empty(); }
    void releaseFrames() override;
    bool isEmpty() const override { return m_fragments.empty(); }

    /// More native frames than this are taken as one fragment: such a count only comes from a
    /// frame size that does not fit the data, and a record per frame would cost more than it.
    static constexpr std::uint64_t kMaxFrames = 1u << 17;

private:
    bool isEncapsulatedWrite(bool explicitVR, bool encapsulate) const;
    void writeBytes(ZubStream& stream, const FrameData& f, int swapUnit) const;
    std::uint64_t totalLength() const;
    bool loadFragment(ZubStream& stream, std::uint32_t n, bool defer, std::uint8_t swapUnit);
    bool readEncapsulated(ZubStream& stream, bool defer, const ReadContext& context);
    bool bytesAt(std::uint64_t offset, std::size_t size, void* out) const;

    std::vector<std::unique_ptr<FrameData>, dicom_internal::ElementAllocator<std::unique_ptr<FrameData>>>
        m_fragments;
};
