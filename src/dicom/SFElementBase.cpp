#include "dicom/SFElementBase.h"

#include "core/streams/ZubStream.h"
#include "dicom/internal/ElementMemory.h"

void* SFElementBase::operator new(std::size_t bytes) {
    return dicom_internal::takeElementMemory(bytes);
}

void SFElementBase::operator delete(void* memory, std::size_t bytes) noexcept {
    dicom_internal::giveElementMemory(memory, bytes);
}

void SFElementBase::writeLongHeader(ZubStream& stream, bool explicitVR, std::uint16_t vrCode) const {
    stream.writeTag(m_group, m_element);
    if (explicitVR) {
        stream.writeVR(vrCode);
        stream.writeUShort(0);
    }
}
