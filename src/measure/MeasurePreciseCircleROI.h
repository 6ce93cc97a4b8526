#pragma once

#include "measure/MeasureROI.h"

/// The statistics of a circle of fixed physical size: the region's values as every ROI
/// measures them, with the area and both axes replaced by the chosen nominal size.
class MeasurePreciseCircleROI : public MeasureROI {
public:
    ~MeasurePreciseCircleROI() override;

    /// The nominal area and diameter in place of the measured ones.
    void setNominalSize(double area, double diameter);
};
