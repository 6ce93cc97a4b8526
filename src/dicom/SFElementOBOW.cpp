/*
 * Keeps a bulk value as a list of fragments and moves it between a stream, memory and a file.
 * Reading works out the value's length, decides how the value is cut into fragments, and for each
 * one either takes the bytes or records just where they lie. A fragment's length therefore stays
 * valid while its bytes are absent, and the length methods rely on that, whereas writing needs the
 * bytes in memory. The predicted encoded length and the writer follow the same branches and have
 * to be changed together, because enclosing sequences write their lengths from the prediction.
 */
#include "dicom/SFElementOBOW.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/i18n/MultibyteCtrl.h"
#include "core/streams/ZubFile.h"
#include "core/streams/ZubStream.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/ReadContext.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "platform/os/SafeFile.h"

using dicom_internal::message;

namespace {
// The length field value for a value of undefined length, which ends at a delimitation item
// instead of after a byte count.
constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
// Rounds an odd length up to the even one the encoding requires: 101 gives 102, and 102 stays.
// Taking 64 bits keeps a 32-bit length near the maximum from wrapping to 0.
std::uint64_t even(std::uint64_t n) {
    return n + (n & 1);
}
} // namespace

void* SFElementOBOW::FrameData::operator new(std::size_t bytes) {
    return dicom_internal::takeElementMemory(bytes);
}

// The size has to be the one operator new was given. The virtual destructor ensures this, since
// the language then passes the size of the object's real class.
void SFElementOBOW::FrameData::operator delete(void* memory, std::size_t bytes) noexcept {
    dicom_internal::giveElementMemory(memory, bytes);
}

SFElementOBOW::SFElementOBOW(std::uint16_t group, std::uint16_t element, std::uint16_t vrCode)
    : SFElementBase(group, element, vrCode) {}

// Null bytes or a zero length still append a fragment, an empty one, so the fragment count matches
// the number of calls. The source position stays 0, which loadFrame takes as having no place in a
// stream.
void SFElementOBOW::addFragment(std::unique_ptr<std::uint8_t[]> bytes, std::uint32_t length) {
    auto f = std::make_unique<FrameData>();
    if (bytes && length > 0) {
        f->bytes = std::move(bytes);
        f->length = length;
    }
    m_fragments.push_back(std::move(f));
}

void SFElementOBOW::addFragment(const void* bytes, std::uint32_t length) {
    auto f = std::make_unique<FrameData>();
    if (bytes && length > 0) {
        std::memcpy(f->bytes.allocate(length), bytes, length);
        f->length = length;
    }
    m_fragments.push_back(std::move(f));
}

// Position, length and swap unit are copied even when the bytes are not, so a copy without bytes
// still reports its lengths and can be served by loadFrame from the same stream. Writing such a
// copy throws in writeBytes.
std::unique_ptr<SFElementBase> SFElementOBOW::clone(bool skipPixelBytes) const {
    auto copy = std::make_unique<SFElementOBOW>(m_group, m_element, m_vr);
    // The skip applies to the pixel data group alone; bulk values of other groups are copied whole
    // even when it is asked for.
    bool skip = skipPixelBytes && m_group == 0x7FE0;
    for (const auto& f : m_fragments) {
        auto c = std::make_unique<FrameData>();
        c->sourcePosition = f->sourcePosition;
        c->length = f->length;
        c->swapUnit = f->swapUnit;
        if (f->bytes && !skip) {
            std::memcpy(c->bytes.allocate(f->length), f->bytes.get(), f->length);
        }
        copy->m_fragments.push_back(std::move(c));
    }
    return copy;
}

// Replaces the first fragment's bytes, making that fragment if there is none; later fragments are
// left as they are. The old bytes go before the new ones are copied, so the argument must not
// point into them.
void SFElementOBOW::setValue(const void* bytes, std::uint32_t length) {
    if (m_fragments.empty()) {
        addFragment(bytes, length);
        return;
    }
    FrameData& f = *m_fragments.front();
    f.bytes.reset();
    f.length = 0;
    if (bytes && length > 0) {
        std::memcpy(f.bytes.allocate(length), bytes, length);
        f.length = length;
    }
}

// Null has two meanings: no such fragment, or a fragment whose bytes are deferred, released or
// empty. getLength tells a deferred fragment from an empty one.
const std::uint8_t* SFElementOBOW::getValue(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_fragments.size()) {
        return nullptr;
    }
    return m_fragments[static_cast<std::size_t>(index)]->bytes.get();
}

std::uint64_t SFElementOBOW::totalLength() const {
    std::uint64_t sum = 0;
    for (const auto& f : m_fragments) {
        sum += f->length;
    }
    return sum;
}

// A negative index asks for the sum over the fragments, an index past the end gives 0. Deferred
// and released fragments count with their full length.
std::uint64_t SFElementOBOW::getLength(int index) const {
    if (index < 0) {
        return totalLength();
    }
    return static_cast<std::size_t>(index) < m_fragments.size()
               ? m_fragments[static_cast<std::size_t>(index)]->length
               : 0;
}

// Treats the fragments as one continuous run of bytes, but a value has to lie within a single
// fragment. With fragments of 6 and 4 bytes, two bytes at offset 6 are the start of the second
// fragment, while four bytes at offset 4 would cross the border and give false.
bool SFElementOBOW::bytesAt(std::uint64_t offset, std::size_t size, void* out) const {
    std::uint64_t base = 0;
    for (const auto& f : m_fragments) {
        if (offset < base + f->length) {
            if (!f->bytes || offset + size > base + f->length) {
                return false;
            }
            std::memcpy(out, f->bytes.get() + (offset - base), size);
            return true;
        }
        base += f->length;
    }
    return false;
}

// The index counts 16-bit units over all fragments, not fragments. A result of 0 may be a stored
// zero, an index out of range or bytes that are not loaded. Widening before the multiplication
// keeps a large index from overflowing.
std::uint16_t SFElementOBOW::getUShort(int index) const {
    std::uint16_t v = 0;
    if (index < 0 || !bytesAt(static_cast<std::uint64_t>(index) * 2, 2, &v)) {
        return 0;
    }
    return v;
}

std::uint32_t SFElementOBOW::getULong(int index) const {
    std::uint32_t v = 0;
    if (index < 0 || !bytesAt(static_cast<std::uint64_t>(index) * 4, 4, &v)) {
        return 0;
    }
    return v;
}

// Fragments are joined by a backslash or a newline, and an empty one still adds its separator. One
// with a length but no bytes shows as a placeholder.
std::string SFElementOBOW::toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const {
    std::string out;
    for (std::size_t i = 0; i < m_fragments.size(); ++i) {
        if (i > 0) {
            out += newline ? '\n' : '\\';
        }
        const FrameData& f = *m_fragments[i];
        if (f.bytes) {
            const char* p = reinterpret_cast<const char*>(f.bytes.get());
            // The bytes need not end in a zero, so the search for one is bounded by the fragment's
            // length; text behind a first zero is dropped.
            std::string text(p, strnlen(p, f.length));
            out += ctrl ? ctrl->decode(text) : text;
        } else if (f.length > 0) {
            out += "(rawdata)";
        }
    }
    // The limit counts bytes after decoding and excludes the two dots: a limit of 8 gives at most
    // 10 bytes. Zero or a negative limit means no cut.
    if (maxLength > 0 && out.size() > static_cast<std::size_t>(maxLength)) {
        out.resize(static_cast<std::size_t>(maxLength));
        out += "..";
    }
    return out;
}

// A negative index writes the fragments one after the other without separators; otherwise just the
// one asked for. Fragments without bytes are passed over, and when nothing is left to write the
// result is false.
bool SFElementOBOW::writeValue(const std::string& path, int index) const {
    // Through a private temporary file renamed when whole: the value may be a patient's document,
    // and a kill half-way must leave neither a truncated file nor one others can read.
    try {
        platform::SafeFileWriter file(path, platform::kPrivateFileMode);
        bool any = false;
        for (std::size_t i = 0; i < m_fragments.size(); ++i) {
            const FrameData* f = m_fragments[i].get();
            if ((index < 0 || static_cast<std::size_t>(index) == i) && f->bytes && f->length > 0) {
                file.write(f->bytes.get(), f->length);
                any = true;
            }
        }
        if (!any) {
            return false; // the writer drops its temporary file; an old target stays
        }
        file.commit();
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

// Fills the caller's buffer and leaves the fragment itself unchanged, so the element does not grow
// as frames are shown one by one.
bool SFElementOBOW::loadFrame(util::SyncDataBuffer& buffer, ZubStream& stream, int index) const {
    const FrameData* f = index >= 0 ? getFragment(static_cast<std::size_t>(index)) : nullptr;
    // Position 0 marks a fragment that did not come from a stream. The length limit is the largest
    // int, as the buffer's resize takes one.
    if (!f || f->sourcePosition == 0 || f->length > 0x7FFFFFFF) {
        return false;
    }
    buffer.resize(static_cast<int>(f->length));
    if (f->length > 0 && !buffer.getData()) {
        return false;
    }
    if (!stream.seek(static_cast<std::int64_t>(f->sourcePosition), 0) ||
        stream.read(buffer.getData(), f->length) != f->length) {
        return false;
    }
    // A deferred read leaves the bytes in stream order, so the swap recorded at that time is made
    // up for here.
    if (f->swapUnit > 0 && f->length >= 2) {
        zubswap::swapUnits(buffer.getData(), f->length, f->swapUnit);
    }
    return true;
}

// Frees the pixel bytes but keeps each fragment's position, length and swap unit, which is what
// loadFrame needs to fetch a frame again.
void SFElementOBOW::releaseFrames() {
    if (m_group != 0x7FE0) {
        return;
    }
    for (auto& f : m_fragments) {
        f->bytes.reset();
    }
}

// Callers check n against the rest of the stream first. The position is taken before the bytes are
// read or skipped, so it names the first byte of the fragment. If the skip fails, nothing is
// appended.
bool SFElementOBOW::loadFragment(ZubStream& stream, std::uint32_t n, bool defer, std::uint8_t swapUnit) {
    auto f = std::make_unique<FrameData>();
    f->sourcePosition = stream.position();
    f->length = n;
    f->swapUnit = swapUnit;
    if (defer) {
        if (!stream.seek(n, 1)) {
            return false;
        }
    } else if (n > 0) {
        stream.readExact(f->bytes.allocate(n), n);
        if (swapUnit > 0 && n >= 2) {
            zubswap::swapUnits(f->bytes.get(), n, swapUnit);
        }
    }
    m_fragments.push_back(std::move(f));
    return true;
}

bool SFElementOBOW::readEncapsulated(ZubStream& stream, bool defer, const ReadContext& context) {
    // The reported range covers the four bytes before the current position, which is the length
    // field when a length has just been read.
    auto fail = [&](DicomMessage logId, DicomMessage recordId) {
        auto pos = static_cast<std::int64_t>(stream.position());
        context.report(SFFault::LengthPastEnd, LOG_ERROR, {m_group, m_element, pos - 4, pos},
                       message(recordId), message(logId, m_group, m_element));
        return false;
    };
    stream.readUShort(); // group FFFE
    // A sequence delimitation item in place of the offset table means there are no items. Its
    // length field is still consumed, so the parse goes on behind it.
    if (stream.readUShort() == 0xE0DD) {
        stream.readULong();
        return true;
    }
    std::uint32_t tableLength = stream.readULong();
    if (tableLength > stream.getRemaining()) {
        return fail(kMsgOffsetTableLengthDetail, kMsgOffsetTableLength);
    }
    stream.seek(tableLength, 1); // the basic offset table is rebuilt on writing, not kept
    while (true) {
        stream.readUShort();
        std::uint16_t element = stream.readUShort();
        std::uint32_t length = stream.readULong();
        if (element != 0xE000) {
            return true; // normally the sequence delimitation item
        }
        if (length > stream.getRemaining()) {
            return fail(kMsgFragmentLengthDetail, kMsgFragmentLength);
        }
        // No swap unit: the items hold a compressed byte stream, which has no 16-bit or larger
        // units to reverse.
        if (!loadFragment(stream, length, defer, 0)) {
            return fail(kMsgFragmentLengthDetail, kMsgFragmentLength);
        }
    }
}

// Explicit encodings have two reserved bytes and a 32-bit length, implicit has the 32-bit length
// alone. A true result can also mean an empty value, with no fragment made.
bool SFElementOBOW::read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) {
    m_fragments.clear();
    std::uint32_t length;
    if (context.encoding != kImplicitLittle) {
        std::uint16_t reserved = stream.readUShort();
        if (reserved != 0) {
            length = reserved; // a writer that used the short form
        } else {
            length = stream.readULong();
            // A length that cannot fit is taken as no length at all: the zero just read then
            // stands as a short-form length of 0, and the stream goes back four bytes so that the
            // next element is read from there.
            if (length != kUndefined && length > stream.getRemaining()) {
                auto pos = static_cast<std::int64_t>(stream.position());
                context.report(SFFault::LengthPastEnd, LOG_WARNING, {m_group, m_element, pos - 4, pos},
                               message(kMsgLongFormLength),
                               message(kMsgLongFormLengthDetail, m_group, m_element));
                stream.seek(-4, 1);
                return true;
            }
        }
    } else {
        length = stream.readULong();
    }
    if (length == 0) {
        return true;
    }
    std::uint8_t swapUnit = stream.getSwap() ? static_cast<std::uint8_t>(vr::swapUnit(m_vr)) : 0;
    bool defer = context.deferPixels && m_group == 0x7FE0;
    if (length == kUndefined) {
        return readEncapsulated(stream, defer, context);
    }
    if (length > stream.getRemaining()) {
        auto pos = static_cast<std::int64_t>(stream.position());
        context.report(SFFault::LengthPastEnd, LOG_ERROR, {m_group, m_element, pos - 4, pos},
                       message(kMsgPixelLengthPastEnd),
                       message(kMsgPixelLengthPastEndDetail, m_group, m_element));
        return false;
    }
    // Native pixel data is cut by frame size: 1001 bytes with frames of 500 give 500 and 501, and
    // 1100 bytes give 500, 500 and 100. Without a frame size, or when one frame covers the whole
    // value, it stays one fragment.
    std::uint64_t frames = frameLength > 0 ? length / frameLength : 0;
    if (m_group != 0x7FE0 || frameLength == 0 || frameLength >= length || frames > kMaxFrames) {
        return loadFragment(stream, length, defer, swapUnit);
    }
    std::uint64_t rest = length - frames * frameLength;
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The pad byte of an odd total stays with the last frame rather than making a fragment.
        std::uint64_t n = frameLength + (i + 1 == frames && rest == 1 ? 1 : 0);
        if (!loadFragment(stream, static_cast<std::uint32_t>(n), defer, swapUnit)) {
            return false;
        }
    }
    // The remainder becomes a fragment of its own so that no byte is lost; the fragment count is
    // then one more than the number of whole frames.
    if (rest > 1) {
        if (context.log) {
            context.log->write(LOG_WARNING, message(kMsgFramesIndivisible, m_group, m_element));
        }
        return loadFragment(stream, static_cast<std::uint32_t>(rest), defer, swapUnit);
    }
    return true;
}

void SFElementOBOW::writeBytes(ZubStream& stream, const FrameData& f, int swapUnit) const {
    if (f.length == 0) {
        return;
    }
    if (!f.bytes) {
        // Writing the length without the bytes would leave a stream that lies about itself.
        throw std::logic_error("pixel data fragment not loaded; load it before writing");
    }
    if (swapUnit == 0) {
        stream.write(f.bytes.get(), f.length);
        return;
    }
    // Swapped in a copy, because the fragment keeps its order in memory and may be read or written
    // again.
    std::vector<std::uint8_t> swapped(f.bytes.get(), f.bytes.get() + f.length);
    zubswap::swapUnits(swapped.data(), swapped.size(), static_cast<std::size_t>(swapUnit));
    stream.write(swapped.data(), swapped.size());
}

// Shared by write and getEncodedLength so that both choose the same form.
bool SFElementOBOW::isEncapsulatedWrite(bool explicitVR, bool encapsulate) const {
    // Compressed fragments keep their items in either encoding: joined into one native value
    // they could not be told apart again.
    return encapsulate && m_group == 0x7FE0 && !(explicitVR && m_fragments.empty());
}

// Non-empty fragments need their bytes in memory beforehand; a missing one throws after the header
// has already gone out.
void SFElementOBOW::write(ZubStream& stream, bool explicitVR, bool, bool encapsulate) const {
    writeLongHeader(stream, explicitVR, m_vr);
    if (explicitVR && m_fragments.empty()) {
        stream.writeULong(0);
        return;
    }
    if (isEncapsulatedWrite(explicitVR, encapsulate)) {
        stream.writeULong(kUndefined);
        stream.writeTag(0xFFFE, 0xE000);
        // A single fragment gets an empty offset table. Several get one 32-bit offset each,
        // counted from the tag of the first item behind the table: for fragments of 101 and 50
        // bytes these are 0 and 110, the padded 102 plus the 8 bytes of an item header.
        if (m_fragments.size() == 1) {
            stream.writeULong(0);
        } else {
            stream.writeULong(static_cast<std::uint32_t>(4 * m_fragments.size()));
            std::uint64_t offset = 0;
            for (const auto& f : m_fragments) {
                stream.writeULong(static_cast<std::uint32_t>(offset));
                offset += even(f->length) + 8;
            }
        }
        for (const auto& f : m_fragments) {
            stream.writeTag(0xFFFE, 0xE000);
            stream.writeULong(static_cast<std::uint32_t>(even(f->length)));
            writeBytes(stream, *f, 0);
            if (f->length & 1) {
                stream.writeByte(0);
            }
        }
        stream.writeTag(0xFFFE, 0xE0DD);
        stream.writeULong(0);
        return;
    }
    // In native form the fragments run together under one length, and only the total is padded; a
    // pad byte between frames would shift all that follow.
    std::uint64_t total = totalLength();
    stream.writeULong(static_cast<std::uint32_t>(even(total)));
    int unit = stream.getSwap() ? vr::swapUnit(m_vr) : 0;
    for (const auto& f : m_fragments) {
        writeBytes(stream, *f, unit);
    }
    if (total & 1) {
        stream.writeByte(0);
    }
}

// Must equal what write puts out, byte for byte. It needs lengths alone, so it also works while
// fragments are deferred.
std::uint64_t SFElementOBOW::getEncodedLength(bool explicitVR, bool, bool encapsulate) const {
    if (explicitVR && m_fragments.empty()) {
        return 12;
    }
    if (isEncapsulatedWrite(explicitVR, encapsulate)) {
        // The writer puts out an item for every fragment, empty ones included.
        std::uint64_t n = (explicitVR ? 12 : 8) + 8 + 8;
        // Example in explicit form with fragments of 101 and 50 bytes: 12 for the header, 8 for
        // the table item and 8 for the delimitation item make 28; the table adds 8, the items 110
        // and 58, in all 204.
        if (m_fragments.size() > 1) {
            n += 4 * m_fragments.size();
        }
        for (const auto& f : m_fragments) {
            n += 8 + even(f->length);
        }
        return n;
    }
    return (explicitVR ? 12 : 8) + even(totalLength());
}
