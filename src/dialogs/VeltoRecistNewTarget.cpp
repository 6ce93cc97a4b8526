/*
 * Gives the new lesion its one measured value, the length of a distance line, by filling in the
 * steps that the annotated base class calls when loading, saving and recalculating.
 */
#include "dialogs/VeltoRecistNewTarget.h"

#include "core/settings/IniFile.h"

namespace dialogs {

std::unique_ptr<AntDistance> VeltoRecistNewTarget::makeAnnotation() const {
    return std::make_unique<AntDistance>();
}

void VeltoRecistNewTarget::clearValues() {
    result = 0;
}

void VeltoRecistNewTarget::loadValues(IniFile& file, const std::string& section) {
    result = file.getDouble(section, "RESULT", 0);
}

void VeltoRecistNewTarget::saveValues(IniFile& file, const std::string& section) const {
    file.setDouble(section, "RESULT", result);
}

// Reached from recalculate() only when the lesion, its annotation and the image are all there;
// otherwise clearValues() sets the length to 0.
void VeltoRecistNewTarget::measure(const AntDistance& annotation, const ImageInfo& image) {
    result = annotation.measureLength(image);
}

} // namespace dialogs
