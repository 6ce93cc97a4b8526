/*
 * Supplies the WHO target's axis-pair annotation and its three values to the base class, which
 * calls these steps while loading, saving and recalculating.
 */
#include "dialogs/VeltoWhoTarget.h"

#include "core/settings/IniFile.h"

namespace dialogs {

std::unique_ptr<AntMultiAxis> VeltoWhoTarget::makeAnnotation() const {
    return std::make_unique<AntMultiAxis>();
}

// Also runs at the start of each load and when a recalculation lacks the annotation or image, so
// the numbers and the formula are emptied together.
void VeltoWhoTarget::clearValues() {
    total = 0;
    axis = 0;
    formula.clear();
}

void VeltoWhoTarget::loadValues(IniFile& file, const std::string& section) {
    total = file.getDouble(section, "TOTAL", 0);
    axis = file.getDouble(section, "AXIS", 0);
    formula = file.getValue(section, "FORMULA", "");
}

void VeltoWhoTarget::saveValues(IniFile& file, const std::string& section) const {
    file.setDouble(section, "TOTAL", total);
    file.setDouble(section, "AXIS", axis);
    file.setValue(section, "FORMULA", formula);
}

// Replaces all three values from one annotation and image, keeping the total in step with the
// formula that lists its products.
void VeltoWhoTarget::measure(const AntMultiAxis& annotation, const ImageInfo& image) {
    total = annotation.getProductSum(image);
    axis = annotation.getLongestAxis(image);
    formula = annotation.getSummaryText(image);
}

} // namespace dialogs
