// The line and point families' kinds, and the free arrow head, in the type factory.
#include <memory>
#include <string>

#include "annot/AntArrow.h"
#include "annot/AntArrowHead.h"
#include "annot/AntBalloon.h"
#include "annot/AntDistance.h"
#include "annot/AntFactory.h"
#include "annot/AntLine.h"
#include "annot/AntLineMap.h"
#include "annot/AntMultiAxis.h"
#include "annot/AntMultiLine.h"
#include "annot/AntParallel.h"
#include "annot/AntPoint.h"
#include "annot/AntPt2Line.h"
#include "annot/AntRatio.h"
#include "annot/AntSplit.h"

namespace {

/// A creator that makes the kind whatever the section holds.
template <typename Kind, typename... Args> AntFactory::Creator creatorOf(Args... args) {
    // The arguments are captured by value at registration, so every call builds a fresh object
    // from the same values: creatorOf<AntArrow>(0, false, 0) makes AntArrow(0, false, 0) each
    // time. The three parameters go unread, so the new object holds nothing from its section yet.
    return [args...](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>(args...);
    };
}

} // namespace

// A key ties a stored kind name to a class. AntLine's getTypeName returns "line", the same string
// as its key here; changing one without the other would part the two names.
void registerLineAnnotations() {
    AntFactory::registerCreator("line", creatorOf<AntLine>());
    AntFactory::registerCreator("arrow", creatorOf<AntArrow>(0, false, 0));
    AntFactory::registerCreator("balloon", creatorOf<AntBalloon>());
    AntFactory::registerCreator("distance", creatorOf<AntDistance>());
    AntFactory::registerCreator("angle_horz", creatorOf<AntHorizonAngle>());
    // AntCenterLine inherits getTypeName from AntLine and so reports "line", a key already taken
    // above. It therefore goes in through a registration of its own that takes no key.
    AntFactory::registerCenterLine([] { return std::make_unique<AntCenterLine>(); });
    AntFactory::registerCreator("multiAxis", creatorOf<AntMultiAxis>());
    AntFactory::registerCreator("multiDistance", creatorOf<AntMultiDistance>());
    AntFactory::registerCreator("ratio", creatorOf<AntRatio>());
    AntFactory::registerCreator("axis", creatorOf<AntAxis>());
    AntFactory::registerCreator("split", creatorOf<AntSplit>());
    AntFactory::registerCreator("pt2line", creatorOf<AntPt2Line>());
    AntFactory::registerCreator("parallel", creatorOf<AntParallel>());
    AntFactory::registerCreator("parallelDistance", creatorOf<AntParallelDistance>());
    AntFactory::registerCreator("parallelRatio", creatorOf<AntParallelRatio>());
    AntFactory::registerCreator("vertical", creatorOf<AntVertical>());
    AntFactory::registerCreator("lineMap", creatorOf<AntLineMap>());
}

void registerPointAnnotations() {
    AntFactory::registerCreator("point", creatorOf<AntPoint>());
    AntFactory::registerCreator("density", creatorOf<AntDensity>());
    // Older files name densities by where their point came from; they are saved back as "density".
    AntFactory::registerCreator("2Dpos", creatorOf<AntDensity>());
    AntFactory::registerCreator("3Dpos", creatorOf<AntDensity>());
    // The 0 is fixed at registration, so each AntNumber made here starts from the same constructor
    // argument, whatever its section holds.
    AntFactory::registerCreator("number", creatorOf<AntNumber>(0));
    AntFactory::registerCreator("pointArrow", creatorOf<AntPointArrow>(0));
    AntFactory::registerCreator("arrowHead", creatorOf<AntArrowHead>());
}
