#pragma once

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

private:
    bool m_owns;
};
