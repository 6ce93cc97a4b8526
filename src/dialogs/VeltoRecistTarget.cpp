/*
 * Supplies the RECIST target's annotation and values to the loading, saving and measuring sequence
 * of its base class.
 */
#include "dialogs/VeltoRecistTarget.h"

#include "core/settings/IniFile.h"

namespace dialogs {

std::unique_ptr<AntMultiDistance> VeltoRecistTarget::makeAnnotation() const {
    return std::make_unique<AntMultiDistance>();
}

void VeltoRecistTarget::clearValues() {
    result = 0;
    formula.clear();
}

void VeltoRecistTarget::loadValues(IniFile& file, const std::string& section) {
    result = file.getDouble(section, "RESULT", 0);
    formula = file.getValue(section, "FORMULA", "");
}

void VeltoRecistTarget::saveValues(IniFile& file, const std::string& section) const {
    file.setDouble(section, "RESULT", result);
    file.setValue(section, "FORMULA", formula);
}

// Sum and formula are taken from the same annotation and image in one go, so they can't describe
// different measurements. Storing both lets the CSV and the file be written without the pixels.
void VeltoRecistTarget::measure(const AntMultiDistance& annotation, const ImageInfo& image) {
    result = annotation.getLengthSum(image);
    formula = annotation.getSummaryText(image);
}

} // namespace dialogs
