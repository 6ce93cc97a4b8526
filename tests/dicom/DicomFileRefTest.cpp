// The counted hold on a shared DICOM file: every way a handle takes, shares and lets go of a
// file keeps the file's count right and deletes it with its last holder.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"

namespace {

/// A file that says when it is deleted.
class WatchedFile : public SFDicomFile {
public:
    explicit WatchedFile(bool& deleted) : SFDicomFile(nullptr), m_deleted(deleted) {}
    ~WatchedFile() override { m_deleted = true; }

private:
    bool& m_deleted;
};

TEST(DicomFileRefTest, CopiesAndMovesCountTheHoldersAndTheLastDeletes) {
    bool deleted = false;
    auto* file = new WatchedFile(deleted);
    {
        DicomFileRef first(file);
        EXPECT_EQ(file->getReferenceCount(), 1);
        DicomFileRef copy = first;
        EXPECT_EQ(file->getReferenceCount(), 2);
        DicomFileRef moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), file);
        EXPECT_EQ(file->getReferenceCount(), 2);
        DicomFileRef assigned;
        assigned = first;
        EXPECT_EQ(file->getReferenceCount(), 3);
        assigned = std::move(moved);
        EXPECT_EQ(file->getReferenceCount(), 2);
        // Taking the file it holds again must not let the count touch 0 on the way.
        first.reset(file);
        const DicomFileRef& same = first;
        first = same;
        EXPECT_EQ(file->getReferenceCount(), 2);
        assigned.reset();
        EXPECT_EQ(file->getReferenceCount(), 1);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(DicomFileRefTest, ANewFileHasTheHandleAsItsOnlyHolder) {
    bool deleted = false;
    DicomFileRef handle(std::make_unique<WatchedFile>(deleted));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->getReferenceCount(), 1);
    // A holder outside the handle keeps the file after the handle lets go.
    SFDicomFile* file = handle.get();
    file->addRef();
    handle = DicomFileRef();
    EXPECT_FALSE(deleted);
    file->release();
    EXPECT_TRUE(deleted);

    const DicomFileRef empty(static_cast<SFDicomFile*>(nullptr));
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
}

} // namespace
