// The line family's kinds in the type factory.
#include "annot/AntArrow.h"
#include "annot/AntBalloon.h"
#include "annot/AntDistance.h"
#include "annot/AntFactory.h"
#include "annot/AntLine.h"

void registerLineAnnotations() {
    // Adapts a maker without parameters to the creator signature of the factory. The creator
    // ignores its three arguments, so the object comes out as its constructor leaves it, with
    // nothing read from the ini file.
    const auto kind = [](auto make) {
        return [make](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
            return make();
        };
    };
    AntFactory::registerCreator("line", kind([] { return std::make_unique<AntLine>(); }));
    AntFactory::registerCreator("arrow", kind([] { return std::make_unique<AntArrow>(0, false, 0); }));
    AntFactory::registerCreator("balloon", kind([] { return std::make_unique<AntBalloon>(); }));
    AntFactory::registerCreator("distance", kind([] { return std::make_unique<AntDistance>(); }));
    AntFactory::registerCreator("angle_horz", kind([] { return std::make_unique<AntHorizonAngle>(); }));
    // The centre line goes through its own registration call, without a kind name and without the
    // wrapper.
    AntFactory::registerCenterLine([] { return std::make_unique<AntCenterLine>(); });
}
