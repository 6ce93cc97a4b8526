/*
 * Keeps the file's reference count in step with the handles: copies go through addRef, while moves
 * pass the pointer on with the count untouched.
 */
#include "dicom/DicomFileRef.h"

#include <utility>

#include "dicom/SFDicomFile.h"

DicomFileRef::DicomFileRef(SFDicomFile* file) : m_file(file) {
    if (m_file)
        m_file->addRef();
}

DicomFileRef::DicomFileRef(std::unique_ptr<SFDicomFile> file) : DicomFileRef(file.release()) {}

DicomFileRef::DicomFileRef(const DicomFileRef& other) : DicomFileRef(other.m_file) {}

DicomFileRef::DicomFileRef(DicomFileRef&& other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}

DicomFileRef& DicomFileRef::operator=(const DicomFileRef& other) {
    reset(other.m_file);
    return *this;
}

DicomFileRef& DicomFileRef::operator=(DicomFileRef&& other) noexcept {
    if (this != &other) {
        // The old file is released before the pointer is taken over; without the self check, a
        // self-move would drop its own file.
        reset();
        m_file = std::exchange(other.m_file, nullptr);
    }
    return *this;
}

DicomFileRef::~DicomFileRef() {
    reset();
}

void DicomFileRef::reset(SFDicomFile* file) {
    if (file)
        file->addRef();
    // The member already holds the new file when release runs.
    SFDicomFile* previous = std::exchange(m_file, file);
    if (previous)
        previous->release();
}

SFDicomFile* DicomFileRef::detach() {
    return std::exchange(m_file, nullptr);
}
