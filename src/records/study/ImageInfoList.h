#pragma once

#include <cstddef>
#include <vector>

class ImageInfo;

/// Image records in order; deletes them when it owns its items.
class ImageInfoList : public std::vector<ImageInfo*> {
public:
    explicit ImageInfoList(bool owns) : m_owns(owns) {}
    virtual ~ImageInfoList();
    ImageInfoList(const ImageInfoList&) = delete;
    ImageInfoList& operator=(const ImageInfoList&) = delete;

    bool ownsItems() const { return m_owns; }
    /// Sorts stably by compareImageOrder.
    void sortByImageOrder();
    /// Sorts the records from firstIndex to the end stably by content time, the latest first
    /// when descending.
    void sortByContentTime(bool descending, std::size_t firstIndex);

private:
    bool m_owns;
};

/// The series and instance order of two records: negative when a comes first. Series by number
/// (their UIDs when the numbers are equal), the ThinSlice server's images first within a
/// series, instances by number (their UIDs when equal), frames of one instance by number.
int compareImageOrder(const ImageInfo* a, const ImageInfo* b);
/// The order by Content Time (attribute 16): the earlier first when ascending.
int compareContentTime(const ImageInfo* a, const ImageInfo* b, bool ascending);
