// The region, circle and shutter kinds in the type factory.
#include "annot/RegionKinds.h"

#include <memory>
#include <string>

#include "annot/AntCircle.h"
#include "annot/AntCircle2p.h"
#include "annot/AntCircle3p.h"
#include "annot/AntEllipse.h"
#include "annot/AntFactory.h"
#include "annot/AntFree.h"
#include "annot/AntPoly.h"
#include "annot/AntPreciseCircleROI.h"
#include "annot/AntRect.h"
#include "annot/AntSphericalVOI.h"

namespace {

/// A creator that makes the kind whatever the section holds.
template <typename Kind, typename... Args> AntFactory::Creator creatorOf(Args... args) {
    return [args...](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>(args...);
    };
}

} // namespace

void registerRegionAnnotations() {
    // The factory builds "polygon" open and "polygon_close" closed; CLOSE then decides.
    AntFactory::registerCreator("polygon", creatorOf<AntPolyLine>(false));
    AntFactory::registerCreator("polygon_close", creatorOf<AntPolyLine>(true));
    AntFactory::registerCreator("joint", creatorOf<AntJoint>());
    AntFactory::registerCreator("polygonMeasure", creatorOf<AntPolyROI>());
    AntFactory::registerCreator("polygon_shutter", creatorOf<AntPolyLineShutter>(true));
    AntFactory::registerCreator("freeline", creatorOf<AntFreeLine>());
    AntFactory::registerCreator("fill", creatorOf<AntFreeArea>());
    AntFactory::registerCreator("freelineMeasure", creatorOf<AntFreeROI>());
    AntFactory::registerCreator("freeDistance", creatorOf<AntFreeDistance>());
    AntFactory::registerCreator("perimeterMeasure", creatorOf<AntPerimeterROI>());
    AntFactory::registerCreator("rect", creatorOf<AntRect>(false));
    AntFactory::registerCreator("rectMeasure", creatorOf<AntRectROI>());
    AntFactory::registerCreator("rect_shutter", creatorOf<AntRectShutter>(true));
    AntFactory::registerCreator("ellipse", creatorOf<AntEllipse>());
    AntFactory::registerCreator("circle", creatorOf<AntCircle>(false, false));
    AntFactory::registerCreator("circleMeasure", creatorOf<AntCircleROI>());
    AntFactory::registerCreator("precisecircleMeasure", creatorOf<AntPreciseCircleROI>());
    AntFactory::registerCreator("voi_sphere", creatorOf<AntSphericalVOI>());
    AntFactory::registerCreator("circle2p", creatorOf<AntCircle2p>());
    AntFactory::registerCreator("circle_shutter", creatorOf<AntCircleShutter>(true));
    AntFactory::registerCreator("circle3p", creatorOf<AntCircle3p>());
}
