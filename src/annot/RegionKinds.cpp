// The region, circle and shutter kinds in the type factory.
#include "annot/RegionKinds.h"

#include <memory>
#include <string>

#include "annot/AntCircle2p.h"
#include "annot/AntCircle3p.h"
#include "annot/AntFactory.h"
#include "annot/AntPoly.h"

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
    AntFactory::registerCreator("circle2p", creatorOf<AntCircle2p>());
    AntFactory::registerCreator("circle_shutter", creatorOf<AntCircleShutter>(true));
    AntFactory::registerCreator("circle3p", creatorOf<AntCircle3p>());
}
