#include "annotclin/LabelKinds.h"

#include <memory>
#include <string>

#include "annot/AntFactory.h"
#include "annotclin/AntSpines.h"
#include "annotclin/AntSpines2.h"

namespace {
/// The diameter in millimetres of a spine circle placed by a click, until a file says another.
constexpr int kClickDiameter = 20;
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
}
