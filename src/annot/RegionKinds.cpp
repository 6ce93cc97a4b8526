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
template <typename Kind, typename... Args> AntFactory::Creator regionKindsCreatorOf(Args... args) {
    // The arguments are copied into the creator and handed to the constructor each time it runs,
    // so objects made under one key start from the same values. The lambda is not mutable, so the
    // constructor receives them as const, and a pointer to Kind must convert to one to AntObject
    // for the return to compile.
    return [args...](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>(args...);
    };
}

} // namespace

// Each call ties a type name to one class and its fixed constructor arguments. A change to one of
// these constructors has to be matched here, or make_unique no longer compiles.
void registerRegionAnnotations() {
    // The factory builds "polygon" open and "polygon_close" closed; CLOSE then decides.
    AntFactory::registerCreator("polygon", regionKindsCreatorOf<AntPolyLine>(false));
    // The same class as "polygon"; the two keys differ in the constructor flag alone.
    AntFactory::registerCreator("polygon_close", regionKindsCreatorOf<AntPolyLine>(true));
    AntFactory::registerCreator("joint", regionKindsCreatorOf<AntJoint>());
    AntFactory::registerCreator("polygonMeasure", regionKindsCreatorOf<AntPolyROI>());
    AntFactory::registerCreator("polygon_shutter", regionKindsCreatorOf<AntPolyLineShutter>(true));
    AntFactory::registerCreator("freeline", regionKindsCreatorOf<AntFreeLine>());
    AntFactory::registerCreator("fill", regionKindsCreatorOf<AntFreeArea>());
    AntFactory::registerCreator("freelineMeasure", regionKindsCreatorOf<AntFreeROI>());
    AntFactory::registerCreator("freeDistance", regionKindsCreatorOf<AntFreeDistance>());
    AntFactory::registerCreator("perimeterMeasure", regionKindsCreatorOf<AntPerimeterROI>());
    AntFactory::registerCreator("rect", regionKindsCreatorOf<AntRect>(false));
    AntFactory::registerCreator("rectMeasure", regionKindsCreatorOf<AntRectROI>());
    // The shutter keys each have a class of their own, built with true, while "rect" builds
    // AntRect with false.
    AntFactory::registerCreator("rect_shutter", regionKindsCreatorOf<AntRectShutter>(true));
    AntFactory::registerCreator("ellipse", regionKindsCreatorOf<AntEllipse>());
    AntFactory::registerCreator("circle", regionKindsCreatorOf<AntCircle>(false, false));
    AntFactory::registerCreator("circleMeasure", regionKindsCreatorOf<AntCircleROI>());
    AntFactory::registerCreator("precisecircleMeasure", regionKindsCreatorOf<AntPreciseCircleROI>());
    AntFactory::registerCreator("voi_sphere", regionKindsCreatorOf<AntSphericalVOI>());
    // "circle2p" and "circle3p" use separate classes without arguments, not AntCircle with other
    // flags.
    AntFactory::registerCreator("circle2p", regionKindsCreatorOf<AntCircle2p>());
    AntFactory::registerCreator("circle_shutter", regionKindsCreatorOf<AntCircleShutter>(true));
    AntFactory::registerCreator("circle3p", regionKindsCreatorOf<AntCircle3p>());
}
