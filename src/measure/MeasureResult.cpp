/*
 * Supplies the defaults a result class inherits when it has no such value: empty texts, null,
 * false or (0, 0). One flag ties the rest together: markMeasured sets it, invalidate clears it and
 * isValid reports it, while the figures themselves stay as they are.
 */
#include "measure/MeasureResult.h"

#include <cmath>

#include "core/text/Numbers.h"
#include "records/study/ImageInfo.h"

MeasureResult::~MeasureResult() = default;

bool MeasureResult::isValid() const {
    return m_valid;
}

void MeasureResult::invalidate() {
    m_valid = false;
}

bool MeasureResult::getValueText(std::string&, int) const {
    return false;
}

std::string MeasureResult::getItemText(const MeasureLabelFormatter*, int) const {
    return {};
}

std::string MeasureResult::getItemTextAlt(const MeasureLabelFormatter*, int) const {
    return {};
}

const std::vector<double>* MeasureResult::getPixelValues() const {
    return nullptr;
}

void MeasureResult::saveIni(IniFile&, const std::string&) const {}

bool MeasureResult::loadIni(IniFile&, const std::string&) {
    return false;
}

platform::gfx::Point MeasureResult::getAnchorPoint() const {
    return {};
}

bool MeasureResult::writeValue(std::string& out, double value, int decimals) {
    // NaN and the infinities stop here, before out is assigned; 3.14159 with two decimals becomes
    // 3.14.
    if (!std::isfinite(value))
        return false;
    out = util::formatDouble(value, 'f', decimals);
    return true;
}

// Makes no check for a finite value, unlike writeValue.
std::string MeasureResult::twoDecimals(double value) {
    return util::formatDouble(value, 'f', 2);
}

void MeasureResult::markMeasured(const ImageInfo& image) {
    m_valid = true;
    m_modality = image.getAttribute(ImageAttribute::Modality);
}
