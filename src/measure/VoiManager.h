#pragma once

#include "measure/Invoker.h"
#include "platform/gfx/Rect.h"

class AntSphericalVOI;
class ImageInfo;
class MeasureVOI;
class VOIAnalysisResult;

/// What a host attaches to image records to analyse spherical volumes of interest over its
/// stacks. The measurement hands it the VOI; the host walks its stack with MeasureVOI::analyze
/// and appends to the result's vectors. A handle given to postInvoker must reach
/// invokeRegistered on the user-interface thread.
class VoiManager {
public:
    virtual ~VoiManager() = default;
    /// Analyses the VOI drawn as the circle in rect (display coordinates at rate) on image;
    /// true when result holds the VOI's count, sum, PEAK and SUV fields.
    virtual bool analyzeVOI(AntSphericalVOI* annotation, const ImageInfo& image,
                            const platform::gfx::Rect& rect, double rate, int peakType, MeasureVOI& voi,
                            VOIAnalysisResult& result) = 0;
    /// The VOI's values changed.
    virtual void updateVOI(AntSphericalVOI* annotation, MeasureVOI& voi) = 0;
    /// Called on a worker thread: deliver the handle to the user-interface thread.
    virtual void postInvoker(HINVOKER handle) = 0;
};
