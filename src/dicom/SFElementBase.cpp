/*
 * Writes the part of an element's header that comes before its length field.
 */
#include "dicom/SFElementBase.h"

#include "core/streams/ZubStream.h"

void SFElementBase::writeLongHeader(ZubStream& stream, bool explicitVR, std::uint16_t vrCode) const {
    stream.writeTag(m_group, m_element);
    if (explicitVR) {
        stream.writeVR(vrCode);
        stream.writeUShort(0);
    }
}
