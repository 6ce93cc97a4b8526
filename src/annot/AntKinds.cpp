// The line and point families' kinds, and the free arrow head, in the type factory.
#include <memory>
#include <string>

#include "annot/AntArrow.h"
#include "annot/AntArrowHead.h"
#include "annot/AntBalloon.h"
#include "annot/AntDistance.h"
#include "annot/AntFactory.h"
#include "annot/AntLine.h"
#include "annot/AntPoint.h"

namespace {

/// A creator that makes the kind whatever the section holds.
template <typename Kind, typename... Args> AntFactory::Creator creatorOf(Args... args) {
    return [args...](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>(args...);
    };
}

} // namespace

void registerLineAnnotations() {
    AntFactory::registerCreator("line", creatorOf<AntLine>());
    AntFactory::registerCreator("arrow", creatorOf<AntArrow>(0, false, 0));
    AntFactory::registerCreator("balloon", creatorOf<AntBalloon>());
    AntFactory::registerCreator("distance", creatorOf<AntDistance>());
    AntFactory::registerCreator("angle_horz", creatorOf<AntHorizonAngle>());
    AntFactory::registerCenterLine([] { return std::make_unique<AntCenterLine>(); });
}

void registerPointAnnotations() {
    AntFactory::registerCreator("point", creatorOf<AntPoint>());
    AntFactory::registerCreator("density", creatorOf<AntDensity>());
    AntFactory::registerCreator("number", creatorOf<AntNumber>(0));
    AntFactory::registerCreator("pointArrow", creatorOf<AntPointArrow>(0));
    AntFactory::registerCreator("arrowHead", creatorOf<AntArrowHead>());
}
