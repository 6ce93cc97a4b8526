#pragma once

#include <memory>

class SFDicomFile;

/// A counted hold on a shared DICOM file: the handle adds a reference when it takes a file and
/// releases it when it lets go, so that holders never pair addRef and release by hand. A file
/// fresh from new (count 0) handed to a handle has the handle as its only holder.
class DicomFileRef {
public:
    DicomFileRef() = default;
    /// Takes a reference on the file; null holds nothing.
    explicit DicomFileRef(SFDicomFile* file);
    /// Takes a new file over: the handle becomes its only holder.
    explicit DicomFileRef(std::unique_ptr<SFDicomFile> file);
    DicomFileRef(const DicomFileRef& other);
    DicomFileRef(DicomFileRef&& other) noexcept;
    DicomFileRef& operator=(const DicomFileRef& other);
    DicomFileRef& operator=(DicomFileRef&& other) noexcept;
    ~DicomFileRef();

    SFDicomFile* get() const { return m_file; }
    SFDicomFile* operator->() const { return m_file; }
    SFDicomFile& operator*() const { return *m_file; }
    explicit operator bool() const { return m_file != nullptr; }

    /// Holds the file instead (a reference taken on it first, so that resetting to the file
    /// already held keeps it alive); null lets go.
    void reset(SFDicomFile* file = nullptr);
    /// Lets go of the file without releasing it, for a file whose life the count does not
    /// govern (one on the stack, or owned elsewhere); answers it.
    SFDicomFile* detach();

private:
    SFDicomFile* m_file = nullptr;
};
