/*
 * Keeps the value of an element of unknown VR in at most one of three holders: raw bytes, a
 * sequence or a typed element. Reading looks at the length first and then lets the chosen holder
 * parse the header and value itself; a zero length leaves no holder at all. A raw value can later
 * be exchanged for a typed one once its VR is learnt. Writing and measuring try the holders in the
 * same order and end with a bare header, so the two must be changed together.
 */
#include "dicom/SFElementUN.h"

#include "core/streams/ZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

using dicom_internal::message;

SFElementUN::SFElementUN(std::uint16_t group, std::uint16_t element, std::uint16_t declaredVR)
    : SFElementBase(group, element, vr::UN), m_declaredVR(declaredVR) {}

// Builds a temporary element of the asked VR around each fragment and lets its toString do the
// formatting. The held value and VR stay as they are; without raw bytes the result is empty.
std::string SFElementUN::getStringAs(std::uint16_t vrCode, const MultibyteCtrl* ctrl) const {
    if (!m_raw) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; i < m_raw->getFragmentCount(); ++i) {
        if (i > 0) {
            out += '\\';
        }
        const auto* f = m_raw->getFragment(i);
        SFElement shown(m_group, m_element, vrCode);
        // A fragment without bytes is passed with length 0, so the length never promises bytes
        // that are absent. Its backslash is still added, which keeps the later fragments in their
        // places.
        shown.setValue(f->bytes.get(), f->bytes ? f->length : 0);
        out += shown.toString(ctrl, 0, false);
    }
    return out;
}

std::unique_ptr<SFElementBase> SFElementUN::clone(bool skipPixelBytes) const {
    auto copy = std::make_unique<SFElementUN>(m_group, m_element, m_declaredVR);
    if (m_raw) {
        // The clone comes back as a base pointer; release hands its ownership to the copy. The
        // cast is unchecked and relies on the holder cloning to its own type.
        copy->m_raw.reset(static_cast<SFElementOBOW*>(m_raw->clone(skipPixelBytes).release()));
    }
    if (m_sequence) {
        copy->m_sequence.reset(static_cast<SFElementSQ*>(m_sequence->clone(skipPixelBytes).release()));
    }
    return copy;
}

// Does nothing unless the tag is this element's, the VR is a short-form one other than UN, and raw
// bytes are held. A sequence or an empty element therefore stays as it is.
void SFElementUN::setVR(std::uint16_t group, std::uint16_t element, std::uint16_t vrCode) {
    if (group != m_group || element != m_element || vrCode == vr::UN || !vr::isShortForm(vrCode) || !m_raw) {
        return;
    }
    auto typed = std::make_unique<SFElement>(m_group, m_element, vrCode);
    const auto* first = m_raw->getFragment(0);
    if (first && first->bytes) {
        typed->setValue(first->bytes.get(), first->length);
    }
    // Dropped only after the typed element has been filled, because first points into m_raw.
    m_raw.reset();
    m_sequence.reset();
    m_typed = std::move(typed);
}

std::string SFElementUN::toString(const MultibyteCtrl* ctrl, int maxLength, bool newline) const {
    return m_raw ? m_raw->toString(ctrl, maxLength, newline) : std::string();
}

bool SFElementUN::read(ZubStream& stream, const ReadContext& context, std::uint64_t frameLength) {
    m_raw.reset();
    m_sequence.reset();
    m_typed.reset();
    // The tag, and in explicit encoding the VR letters, are already consumed, so this is where the
    // rest of the header begins.
    const std::uint64_t p0 = stream.getPosition();
    std::uint32_t length;
    if (context.encoding == kImplicitLittle) {
        length = stream.readULong();
    } else {
        // Every VR unknown here is read with the long header (two reserved bytes and a 4-byte
        // length), as the standard gives all VRs added after the short-form ones; non-zero
        // reserved bytes are a writer's short form.
        std::uint16_t reserved = stream.readUShort();
        // A first field of 6 gives length 6, and the 4-byte length is not read.
        length = reserved != 0 ? reserved : stream.readULong();
    }
    // The stream already stands behind the header here, so an empty element needs no rewind.
    if (length == 0) {
        return true;
    }
    // The holders read the length field themselves, so they must start from the same place as this
    // method did.
    stream.setPosition(p0);
    // The undefined length can come only from a 4-byte field, as the 2-byte form ends at 0xFFFF.
    if (length == 0xFFFFFFFF) {
        m_sequence = std::make_unique<SFElementSQ>(m_group, m_element, vr::UN);
        return m_sequence->read(stream, context, 0);
    }
    m_raw = std::make_unique<SFElementOBOW>(m_group, m_element, vr::UN);
    return m_raw->read(stream, context, frameLength);
}

void SFElementUN::setStartPosition(std::uint64_t offset) {
    SFElementBase::setStartPosition(offset);
    if (m_raw) {
        m_raw->setStartPosition(offset);
    }
    if (m_sequence) {
        m_sequence->setStartPosition(offset);
    }
}

void SFElementUN::setEndPosition(std::uint64_t offset) {
    SFElementBase::setEndPosition(offset);
    if (m_raw) {
        m_raw->setEndPosition(offset);
    }
    if (m_sequence) {
        m_sequence->setEndPosition(offset);
    }
}

// Goes through the two setters so that the holder gets the same range. The parse loop calls this
// after read, when the holder exists.
void SFElementUN::setStreamRange(std::uint64_t start, std::uint64_t end) {
    setStartPosition(start);
    setEndPosition(end);
}

void SFElementUN::write(ZubStream& stream, bool explicitVR, bool groupLength, bool encapsulate) const {
    if (m_raw) {
        m_raw->write(stream, explicitVR, groupLength, encapsulate);
    } else if (m_sequence) {
        m_sequence->write(stream, explicitVR, groupLength, encapsulate);
    } else if (m_typed) {
        m_typed->write(stream, explicitVR, groupLength, encapsulate);
    } else {
        // An empty element keeps the VR letters it was read with, as long as it is a long-form
        // VR (a short-form VR here would be read back with a 2-byte length).
        std::uint16_t code = m_declaredVR == 0 || vr::isShortForm(m_declaredVR) ? vr::UN : m_declaredVR;
        // A declared 0 or short-form code is written as UN, while an unknown long-form code goes
        // out unchanged.
        writeLongHeader(stream, explicitVR, code);
        stream.writeULong(0);
    }
}

std::uint64_t SFElementUN::getEncodedLength(bool explicitVR, bool groupLength, bool encapsulate) const {
    if (m_raw) {
        return m_raw->getEncodedLength(explicitVR, groupLength, encapsulate);
    }
    if (m_sequence) {
        return m_sequence->getEncodedLength(explicitVR, groupLength, encapsulate);
    }
    if (m_typed) {
        return m_typed->getEncodedLength(explicitVR, groupLength, encapsulate);
    }
    // Must equal what write puts out for an empty element: tag 4, VR 2, reserved 2 and length 4
    // make 12 bytes; implicit encoding has only tag and length, 8 bytes.
    return explicitVR ? 12 : 8;
}

bool SFElementUN::isEmpty() const {
    if (m_raw) {
        return m_raw->isEmpty();
    }
    if (m_sequence) {
        return m_sequence->isEmpty();
    }
    return true;
}

// Groups below 0008 and private elements the dictionary does not know are not faulted and just
// report the mark they already carry. Anything else is marked invalid, even when errors is null
// and nothing can be recorded.
bool SFElementUN::validate(SFErrorList* errors, const CTagDic* dictionary, const MultibyteCtrl*) {
    if (m_group < 0x0008) {
        return !m_invalid;
    }
    auto start = static_cast<std::int64_t>(m_start);
    auto end = static_cast<std::int64_t>(m_end);
    // Odd groups are private: 0009 is looked up in the dictionary, and a missing dictionary counts
    // as not found. An even group such as 0010 is faulted without a look-up.
    if (m_group & 1) {
        const CTagDicItem* item = dictionary ? dictionary->findItem(m_group, m_element) : nullptr;
        if (!item) {
            return !m_invalid;
        }
        if (errors) {
            errors->add(LOG_WARNING, m_group, m_element, start, end, SFFault::UNInDictionary,
                        message(kMsgUNInDictionary, item->name));
        }
    } else if (errors) {
        errors->add(LOG_WARNING, m_group, m_element, start, end, SFFault::UNInStandardGroup,
                    message(kMsgUNInStandardGroup));
    }
    m_invalid = true;
    // The holder is marked along with the element, so both agree on the state.
    if (m_raw) {
        m_raw->markInvalid();
    }
    if (m_sequence) {
        m_sequence->markInvalid();
    }
    return false;
}
