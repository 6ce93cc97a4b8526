/*
 * Overwrites a circle's area and both axes with a chosen nominal size.
 */
#include "measure/MeasurePreciseCircleROI.h"

MeasurePreciseCircleROI::~MeasurePreciseCircleROI() = default;

void MeasurePreciseCircleROI::setNominalSize(double area, double diameter) {
    m_area = area;
    m_longAxis = diameter;
    m_shortAxis = diameter;
}
