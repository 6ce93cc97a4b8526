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

    // What the sphere annotation asks of the host; a host without sections keeps the defaults.
    /// Withdraws the annotation (moved, or its image goes away).
    virtual void detach(AntSphericalVOI* annotation) {}
    /// The sphere's outline and the section of it the image shows, in the annotation's stored
    /// units at rate (empty when the sphere does not reach the image); section is set when the
    /// section is drawn apart from the outline. False when the host tells nothing.
    virtual bool getSection(AntSphericalVOI* annotation, const ImageInfo& image, platform::gfx::Rect& outline,
                            platform::gfx::Rect& sectionRect, bool& section, const platform::gfx::Rect& rect,
                            double rate) {
        return false;
    }
    /// The sphere's result after a measurement for display.
    virtual void registerResult(AntSphericalVOI* annotation, MeasureVOI& result) {}
};
