#include "annotclin/LabelKinds.h"

#include <memory>
#include <string>

#include "annot/AntFactory.h"
#include "annotclin/AntSpines.h"

void registerLabelAnnotations() {
    AntFactory::registerCreator("spine", [](const std::string&, IniFile&, const std::string&) {
        std::unique_ptr<AntObject> made = std::make_unique<AntSpines>("", "", 0);
        return made;
    });
}
