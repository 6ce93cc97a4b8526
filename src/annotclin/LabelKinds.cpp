#include "annotclin/LabelKinds.h"

#include <memory>
#include <string>

#include "annot/AntFactory.h"
#include "annotclin/AntBitmap.h"
#include "annotclin/AntSpines.h"
#include "annotclin/AntSpines2.h"
#include "annotclin/AntStamp.h"
#include "annotclin/AntTemplate.h"
#include "annotclin/AntText.h"

namespace {

/// The diameter in millimetres of a spine circle placed by a click, until a file says another.
constexpr int kClickDiameter = 20;

/// A creator that makes the kind whatever the section holds.
template <typename Kind> AntFactory::Creator labelKindsCreatorOf() {
    return [](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>();
    };
}

} // namespace

void registerLabelAnnotations() {
    AntFactory::registerCreator("spine", [](const std::string&, IniFile&, const std::string&) {
        std::unique_ptr<AntObject> made = std::make_unique<AntSpines>("", "", 0);
        return made;
    });
    AntFactory::registerCreator("spine2", [](const std::string&, IniFile&, const std::string&) {
        std::unique_ptr<AntObject> made = std::make_unique<AntSpines2>("", "", 0, kClickDiameter);
        return made;
    });
    AntFactory::registerCreator("text", labelKindsCreatorOf<AntText>());
    AntFactory::registerCreator("stamp", labelKindsCreatorOf<AntStamp>());
    AntFactory::registerCreator("template", labelKindsCreatorOf<AntTemplate>());
    AntFactory::registerCreator("bitmap", labelKindsCreatorOf<AntBitmap>());
}
