#pragma once

#include <memory>
#include <vector>

#include "image/ImageOverlay.h"

class SFDicomFile;

/// The overlay planes of one image, owned, in order.
class ImageOverlayList : public std::vector<std::unique_ptr<ImageOverlay>> {
public:
    virtual ~ImageOverlayList() = default;

    /// Appends the planes of the data set's overlay groups 6000, 6002, … 60FE, stopping at the
    /// first group without Overlay Data.
    void readDataSet(const SFDicomFile& dataSet);
    /// A deep copy.
    std::unique_ptr<ImageOverlayList> clone() const;
};
