#pragma once

#include "records/rows/TreeItem.h"

/// One fat-analysis result of an image, as the image server gives it (15 columns): column 0 the
/// analysis date, column 1 the result's folder name.
class FatInfo : public TreeItem {
public:
    static constexpr unsigned kColumnCount = 15;

    FatInfo() : TreeItem(kColumnCount) {}
    int getKind() const override { return kRecordFat; }
    /// Rewrites the date column in display form when it reads as a compact date.
    void buildDerivedValues();
};
