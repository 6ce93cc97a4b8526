/*
 * Holds the value of one plain data element and converts it between the stream form, numbers and
 * text. The bytes are kept in the machine's order with a zero byte after them: read swaps them on
 * the way in, and write swaps a copy on the way out. The VR decides how the same bytes are
 * counted, read as numbers and printed, so the getters, toString and the header forms all depend
 * on it. The numeric getters answer 0 for an index or VR they cannot serve, whereas read reports
 * an excessive length and write throws for one.
 */
#include "dicom/SFElement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/i18n/MultibyteCtrl.h"
#include "core/streams/ZubStream.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/ReadContext.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

using dicom_internal::message;

// The flag makes no difference here: a plain element copies its value in full.
std::unique_ptr<SFElementBase> SFElement::clone(bool) const {
    auto copy = std::make_unique<SFElement>(m_group, m_element, m_vr);
    copy->setValue(m_value.get(), m_length);
    return copy;
}

// Changes how the bytes are interpreted, not the bytes: four bytes are two values as US but one as
// UL. A call for another tag does nothing.
void SFElement::setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vrCode) {
    if (group == m_group && element == m_element && vrCode != m_vr) {
        m_vr = vrCode;
    }
}

void SFElement::noteOwnerInRegion() {
    // Hands the region a callback that runs this element's destructor. The region passes back a
    // plain void pointer, so it must be registered as an SFElement pointer for the cast to be
    // valid.
    dicom_internal::ElementRegion::of(this).noteOwner(
        this, [](void* element) noexcept { static_cast<SFElement*>(element)->~SFElement(); });
    m_placement = Placement::RegionWithValue;
}

void SFElement::setValue(const void* bytes, std::uint32_t length) {
    noteNewValue();
    // The old value goes before the new one is copied, so bytes must not point into this element's
    // own value. With the length already 0, a failing allocation leaves a consistent empty
    // element.
    m_value.reset();
    m_length = 0;
    if (bytes && length > 0) {
        // The extra byte holds the terminator that textView needs; m_length does not count it.
        std::memcpy(m_value.allocate(static_cast<std::size_t>(length) + 1), bytes, length);
        m_value[length] = 0;
        m_length = length;
    }
}

// Counts whole values: five bytes of US make 2, the odd byte being ignored. Text VRs have no
// binary size and count as 0.
std::uint32_t SFElement::valueCount() const {
    int size = vr::binarySize(m_vr);
    return size > 0 && m_value ? m_length / static_cast<std::uint32_t>(size) : 0;
}

// T must have the size that the VR prescribes: the bound comes from the VR, the offset from T. The
// copy through memcpy avoids any demand on the alignment of the buffer.
template <typename T> T SFElement::valueAt(int index) const {
    if (index < 0 || static_cast<std::uint32_t>(index) >= valueCount()) {
        return T{};
    }
    T v;
    std::memcpy(&v, m_value.get() + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
    return v;
}

std::uint16_t SFElement::getUShort(int index) const {
    switch (m_vr) {
    case vr::US:
    case vr::SS:
        return valueAt<std::uint16_t>(index);
    case vr::UL:
    case vr::SL:
        // Keeps the low 16 bits, so 70000 comes back as 4464.
        return static_cast<std::uint16_t>(valueAt<std::uint32_t>(index));
    default:
        return 0;
    }
}

std::uint32_t SFElement::getULong(int index) const {
    switch (m_vr) {
    case vr::US:
        return valueAt<std::uint16_t>(index);
    case vr::SS:
        // Widened with its sign first: -1 becomes 0xFFFFFFFF and not 0x0000FFFF.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(valueAt<std::int16_t>(index)));
    case vr::UL:
    case vr::SL:
        return valueAt<std::uint32_t>(index);
    case vr::SV:
    case vr::UV:
        // Keeps the low 32 bits of the 64-bit value.
        return static_cast<std::uint32_t>(valueAt<std::uint64_t>(index));
    case vr::AT:
        return valueAt<std::uint32_t>(index); // the group in the low half, the element in the high one
    default:
        return 0;
    }
}

double SFElement::getDouble(int index) const {
    switch (m_vr) {
    case vr::FL:
        return valueAt<float>(index);
    case vr::FD:
        return valueAt<double>(index);
    case vr::SV:
        return static_cast<double>(valueAt<std::int64_t>(index));
    case vr::UV:
        return static_cast<double>(valueAt<std::uint64_t>(index));
    case vr::DS: {
        // Decimal strings are split again at each call; in "1.5\2.5" index 1 gives 2.5.
        auto values = util::tokenize(text(), "\\");
        if (index < 0 || static_cast<std::size_t>(index) >= values.size()) {
            return 0.0;
        }
        return util::readLeadingNumber<double>(values[static_cast<std::size_t>(index)]);
    }
    default:
        return 0.0;
    }
}

std::string SFElement::text() const {
    return std::string(textView());
}

// The view ends at the first zero byte, not at m_length, and points into the element's value, so
// it must not be used after that value changes.
std::string_view SFElement::textView() const {
    if (!m_value) {
        return {};
    }
    return std::string_view(reinterpret_cast<const char*>(m_value.get()));
}

namespace {

// A limit of 0 or less means no limit. The two dots come on top of it: "ABCDEF" cut at 4 gives
// "ABCD..", six characters.
std::string cut(std::string text, int maxLength) {
    if (maxLength > 0 && text.size() > static_cast<std::size_t>(maxLength)) {
        text.resize(static_cast<std::size_t>(maxLength));
        text += "..";
    }
    return text;
}

// Prints one binary value. p must have the full size of the VR readable, which toString ensures by
// staying below valueCount; a VR not listed gives an empty string.
std::string formatValue(std::uint16_t vrCode, const std::uint8_t* p) {
    char buf[64];
    switch (vrCode) {
    case vr::FD: {
        double v;
        std::memcpy(&v, p, 8);
        return util::formatDouble(v);
    }
    case vr::FL: {
        float v;
        std::memcpy(&v, p, 4);
        return util::formatDouble(static_cast<double>(v));
    }
    case vr::US: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        std::snprintf(buf, sizeof buf, "%d", v);
        break;
    }
    case vr::SS: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        std::snprintf(buf, sizeof buf, "%d", v);
        break;
    }
    case vr::SL: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        std::snprintf(buf, sizeof buf, "%d", v);
        break;
    }
    case vr::UL: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        std::snprintf(buf, sizeof buf, "%u", v);
        break;
    }
    case vr::SV: {
        long long v;
        std::memcpy(&v, p, 8);
        std::snprintf(buf, sizeof buf, "%lld", v);
        break;
    }
    case vr::UV: {
        unsigned long long v;
        std::memcpy(&v, p, 8);
        std::snprintf(buf, sizeof buf, "%llu", v);
        break;
    }
    case vr::AT: {
        std::uint16_t g, e;
        std::memcpy(&g, p, 2);
        std::memcpy(&e, p + 2, 2);
        std::snprintf(buf, sizeof buf, "%04X,%04X", g, e);
        break;
    }
    default:
        buf[0] = 0;
    }
    return buf;
}

} // namespace

std::string SFElement::toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const {
    if (!m_value) {
        return {};
    }
    int size = vr::binarySize(m_vr);
    std::string out;
    if (size > 0) {
        std::uint32_t n = valueCount();
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i > 0) {
                out += newline ? '\n' : '\\';
            }
            out += formatValue(m_vr, m_value.get() + static_cast<std::size_t>(i) * size);
        }
    } else {
        // Padding is trimmed before decoding, line breaks replace the backslashes after it, and
        // the length limit applies to the finished text.
        out = dicom_internal::trimRight(text());
        if (ctrl && isDecodedText()) {
            out = ctrl->decode(out);
        }
        if (newline) {
            for (char& c : out) {
                if (c == '\\') {
                    c = '\n';
                }
            }
        }
    }
    return cut(std::move(out), maxLength);
}

// Expects the stream just behind the tag and, in explicit encodings, behind the VR. The length
// takes four bytes in implicit form, four after two reserved ones with a long header, and two
// otherwise.
bool SFElement::read(ZubStream& stream, const ReadContext& context, std::uint64_t) {
    noteNewValue();
    m_value.reset();
    m_length = 0;
    std::uint64_t length;
    if (context.encoding == kImplicitLittle) {
        length = stream.readULong();
    } else if (hasLongHeader()) {
        stream.readUShort();
        length = stream.readULong();
    } else {
        length = stream.readUShort();
    }
    // Checked before allocating, so a wrong length cannot request a huge buffer. The element stays
    // empty in that case.
    if (length > stream.getRemaining()) {
        auto pos = static_cast<std::int64_t>(stream.position());
        context.report(SFFault::LengthPastEnd, LOG_ERROR, {m_group, m_element, pos - 4, pos},
                       message(kMsgLengthPastEnd), message(kMsgLengthPastEndDetail, m_group, m_element));
        return false;
    }
    if (length == 0) {
        return true;
    }
    m_length = static_cast<std::uint32_t>(length);
    stream.readExact(m_value.allocate(static_cast<std::size_t>(length) + 1), m_length);
    m_value[m_length] = 0;
    if (!stream.getSwap()) {
        return true;
    }
    // A unit of 0 marks VRs whose bytes have no order to change, such as text.
    if (int unit = vr::swapUnit(m_vr); unit > 0) {
        zubswap::swapUnits(m_value.get(), m_length, static_cast<std::size_t>(unit));
    }
    return true;
}

// A shortcut for elements with a two-byte length when the stream can expose its memory and needs
// no swapping. Null means that the shortcut does not apply, so the caller has to be ready for it.
std::unique_ptr<SFElement> SFElement::readInPlace(ZubStream& stream, std::uint16_t group,
                                                  std::uint16_t number, std::uint16_t vrCode) {
    constexpr std::size_t kLengthBytes = 2;
    const std::uint8_t* header = stream.peekInPlace(kLengthBytes);
    if (header == nullptr || stream.getSwap() || vr::holderOf(vrCode) != vr::Holder::PlainShort) {
        return nullptr;
    }
    const auto length = static_cast<std::uint32_t>(header[0] | (header[1] << 8));
    // Counts from the start of the value to the end of the stream, so it must be taken before
    // takeInPlace moves on: with 100 bytes remaining it is 98, however short the value.
    const std::size_t readable = static_cast<std::size_t>(stream.getRemaining()) - kLengthBytes;
    const std::uint8_t* bytes = stream.takeInPlace(kLengthBytes + length);
    if (bytes == nullptr) {
        return nullptr;
    }
    return std::make_unique<SFElement>(group, number, vrCode, bytes + kLengthBytes, length, readable);
}

void SFElement::write(ZubStream& stream, bool explicitVR, bool, bool) const {
    stream.writeTag(m_group, m_element);
    if (!explicitVR) {
        stream.writeULong(m_length);
    } else if (hasLongHeader()) {
        stream.writeVR(m_vr);
        stream.writeUShort(0);
        stream.writeULong(m_length);
    } else {
        // A length of 65535 still fits. The tag is already in the stream when this throws, so the
        // output is incomplete and the caller has to give it up.
        if (m_length > 0xFFFF) {
            throw std::length_error("value too long for the explicit 2-byte length of " + vr::toText(m_vr));
        }
        stream.writeVR(m_vr);
        stream.writeUShort(static_cast<std::uint16_t>(m_length));
    }
    if (m_length == 0) {
        return;
    }
    int unit = vr::swapUnit(m_vr);
    if (!stream.getSwap() || unit == 0) {
        stream.write(m_value.get(), m_length);
        return;
    }
    // Swapped in a copy, because the element must keep its value in the machine's order for the
    // getters and for later writes.
    std::vector<std::uint8_t> swapped(m_value.get(), m_value.get() + m_length);
    zubswap::swapUnits(swapped.data(), swapped.size(), static_cast<std::size_t>(unit));
    stream.write(swapped.data(), swapped.size());
}

std::uint64_t SFElement::getEncodedLength(bool explicitVR, bool, bool) const {
    // Must agree with what write puts out: tag 4, VR 2, reserved 2 and length 4 make 12; the short
    // explicit form (4 + 2 + 2) and the implicit form (4 + 4) make 8. One explicit US value takes
    // 10 bytes.
    return (explicitVR && hasLongHeader() ? 12 : 8) + static_cast<std::uint64_t>(m_length);
}
