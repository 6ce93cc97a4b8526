/*
 * Builds label texts for single measured values from the host's settings. A modality selects an
 * entry, and the entry's mode and item list, or the formatter's own mode and show flags when no
 * entry applies, decide whether a text appears and in what form. Numbers then pass through
 * formatValue, which rounds them and joins label and unit, after lengths have been scaled to
 * centimetres where the settings ask for it. Only the constructor fills anything, splitting the
 * group table into itemNames; the other methods leave the settings as they are.
 */
#include "measure/MeasureLabelFormatter.h"

#include <algorithm>
#include <cmath>

#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

namespace {

// The item names of each group, in the order the positions of an entry refer to.
const char* const kGroupItems[MeasureGroup::Count] = {
    "DENSITY,2D,3D",
    "AREA,ACROSS,MIN,MAX,AVE,MEDIAN,TOTAL,SD,PEAK",
    "SHORT,LONG,PRODUCT",
    "RATIO,DISTANCE",
    "ECHODISTANCE,TIME,SPEED,ACCEL",
    "PERIMETER_LENGTH,PERIMETER_AREA,PERIMETER_LONG,PERIMETER_SHORT",
    "EDA,EDV,ESA,ESV,SV,EF",
    "EPAKV,MEANV,PEAKPG,MEANPG,VTI",
    "E,A,E_A,DT,PHT",
    "VOLUME,DIAMETER,AVE,MEDIAN,MIN,MAX,SD,PEAK,MTV,TLG,CUTOFFAVE",
    "RATIO,EVANSIDX_DISTANCE",
};

constexpr double kLengthToCm = 0.1;
constexpr double kAreaToCm2 = 0.01;

bool listHolds(const std::vector<int>& items, int item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

// Splits each group's comma list so that a name's index in itemNames equals the item position that
// entries store. Reordering names in the table would therefore change what existing entries show,
// and would break the match with the item enums in the header.
MeasureLabelFormatter::MeasureLabelFormatter() {
    for (int group = 0; group < MeasureGroup::Count; ++group) {
        std::string names = kGroupItems[group];
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = names.find(',', start);
            // For the last name comma is npos; the count is then larger than what remains and
            // substr stops at the end of the text. With "RATIO,DISTANCE" the first pass takes
            // "RATIO" and moves start to 6, the second takes "DISTANCE" and leaves the loop.
            itemNames[static_cast<std::size_t>(group)].push_back(names.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
}

// The returned pointer refers into the entries map, so it must not be kept after that entry is
// erased or the map is cleared.
const MeasureLabelEntry* MeasureLabelFormatter::findEntry(const std::string& modality) const {
    auto found = entries.find(modality);
    if (found == entries.end())
        found = entries.find(std::string());
    return found == entries.end() ? nullptr : &found->second;
}

int MeasureLabelFormatter::getDisplayMode(const std::string& modality, const std::string&) const {
    const MeasureLabelEntry* entry = findEntry(modality);
    return entry ? entry->displayMode : displayMode;
}

int MeasureLabelFormatter::getItemIndex(int group, const std::string& name) const {
    if (group < 0 || group >= MeasureGroup::Count)
        return -1;
    const auto& names = itemNames[static_cast<std::size_t>(group)];
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

std::string MeasureLabelFormatter::formatValue(int precision, int rounding, double value,
                                               const std::string& label, const std::string& unit,
                                               const std::string* nonFinite) {
    // Infinity and NaN leave before any rounding, and without a unit, so a ratio over zero cannot
    // print as a number.
    if (!std::isfinite(value))
        return nonFinite ? label + *nonFinite : label;
    // The marker is tested before roundOff, since it selects another notation and is no real
    // rounding digit. At least one significant digit is kept, even for a precision of 0 or below.
    if (rounding == kSignificantDigits)
        return label + util::formatSignificant(value, std::max(precision, 1)) + unit;
    // The label is text, never a format: a "%" in it is written as it stands.
    const int decimals = std::max(precision, 0);
    // The value is rounded by the rounding digit first, and the output then uses the same number
    // of decimals, so the formatting only pads or prints what roundOff left.
    return label + util::formatDouble(util::roundOff(value, decimals, rounding), 'f', decimals) + unit;
}

std::string MeasureLabelFormatter::formatValue(int precision, int rounding, double value) {
    return formatValue(precision, rounding, value, {}, {});
}

void MeasureLabelFormatter::appendItem(std::string& text, int mode, const std::string& item) {
    if (!text.empty())
        text += mode == 1 ? " " : "\n";
    text += item;
}

// Tests the same flags as convertLength, so number and unit stay in step: with lengthInCm set, a
// calibrated 25 becomes 2.5 with " cm". A change to one needs the same change in the other.
std::string MeasureLabelFormatter::getLengthUnitText(bool calibrated) const {
    if (!calibrated)
        return pixelLengthUnit;
    return lengthInCm ? " cm" : " mm";
}

std::string MeasureLabelFormatter::getAreaUnitText(bool calibrated) const {
    if (!calibrated)
        return pixelAreaUnit;
    return areaInCm2 ? " cm2" : " mm2";
}

double MeasureLabelFormatter::convertLength(bool calibrated, double value) const {
    return calibrated && lengthInCm ? value * kLengthToCm : value;
}

double MeasureLabelFormatter::convertArea(bool calibrated, double value) const {
    return calibrated && areaInCm2 ? value * kAreaToCm2 : value;
}

// A product of two lengths follows lengthInCm, not areaInCm2, and takes the factor twice: 20 mm ×
// 30 mm = 600 becomes 6.
double MeasureLabelFormatter::convertLengthProduct(bool calibrated, double value) const {
    return calibrated && lengthInCm ? value * kLengthToCm * kLengthToCm : value;
}

// The group indexes the array unchecked, so callers must pass a value below MeasureGroup::Count. A
// null list means the default path, whereas an empty list from an entry means that no item is
// shown.
MeasureLabelFormatter::Layout MeasureLabelFormatter::layoutOf(const std::string& modality, int group) const {
    if (const MeasureLabelEntry* entry = findEntry(modality))
        return {entry->displayMode, &entry->items[static_cast<std::size_t>(group)]};
    return {displayMode, nullptr};
}

std::string MeasureLabelFormatter::getDistanceText(const std::string& modality, bool calibrated,
                                                   double length) const {
    const int mode = getDisplayMode(modality);
    if (mode == 0 || mode == 4)
        return {};
    // The bare number skips convertLength and keeps the incoming scale, so 25 mm is written as 25
    // even with lengthInCm set.
    if (mode == 3)
        return formatValue(lengthStyle.precision, lengthStyle.rounding, length);
    return formatValue(lengthStyle.precision, lengthStyle.rounding, convertLength(calibrated, length), {},
                       getLengthUnitText(calibrated));
}

namespace {

// Shared by the angle and ratio texts, which differ only in style, label, unit and where their
// mode comes from.
std::string styledText(int mode, const MeasureNumberStyle& style, double value, const std::string& label,
                       const std::string& unit) {
    if (mode == 0 || mode == 4)
        return {};
    if (mode == 3)
        return MeasureLabelFormatter::formatValue(style.precision, style.rounding, value);
    return MeasureLabelFormatter::formatValue(style.precision, style.rounding, value, label, unit);
}

} // namespace

std::string MeasureLabelFormatter::getAngleText(const std::string& modality, double angle) const {
    return styledText(getDisplayMode(modality), angleStyle, angle, angleLabel, angleUnit);
}

// Looks up no entry, for results that pass no modality; an entry's display mode has no effect
// here.
std::string MeasureLabelFormatter::getDefaultAngleText(double angle) const {
    return styledText(displayMode, angleStyle, angle, angleLabel, angleUnit);
}

std::string MeasureLabelFormatter::getRatioText(const std::string& modality, double ratio) const {
    return styledText(getDisplayMode(modality), ratioStyle, ratio, ratioLabel, ratioUnit);
}

std::string MeasureLabelFormatter::echoText(const std::string& modality, int item,
                                            const MeasureItemStyle& style, bool calibrated,
                                            double value) const {
    const Layout layout = layoutOf(modality, MeasureGroup::Echo);
    // An entry's list overrides the style's show flag entirely: an item missing from the list
    // stays hidden even when its flag is on, and a listed one appears even when it is off.
    const bool shown = layout.items ? listHolds(*layout.items, item) : style.show;
    if (!shown || layout.mode == 0 || layout.mode == 4)
        return {};
    if (layout.mode == 3)
        return formatValue(style.precision, style.rounding, value);
    // Calibration only chooses between the two unit texts; the value itself is written unscaled,
    // so it must arrive in the unit that the style names.
    return formatValue(style.precision, style.rounding, value, style.label,
                       calibrated ? style.unit : style.pixelUnit);
}

std::string MeasureLabelFormatter::getEchoDistanceText(const std::string& modality, bool calibrated,
                                                       double value) const {
    return echoText(modality, EchoDistance, echoDistance, calibrated, value);
}

std::string MeasureLabelFormatter::getTimeText(const std::string& modality, bool calibrated,
                                               double value) const {
    return echoText(modality, EchoTime, echoTime, calibrated, value);
}

std::string MeasureLabelFormatter::getSpeedText(const std::string& modality, bool calibrated,
                                                double value) const {
    return echoText(modality, EchoSpeed, echoSpeed, calibrated, value);
}

std::string MeasureLabelFormatter::getAccelText(const std::string& modality, bool calibrated,
                                                double value) const {
    return echoText(modality, EchoAccel, echoAccel, calibrated, value);
}

std::string MeasureLabelFormatter::getVertebralText(bool calibrated, double anterior, double central,
                                                    double posterior, int grade) const {
    const int mode = displayMode;
    if (mode == 0 || mode == 4)
        return {};
    // Mode 3 drops the labels and the unit but still writes all three heights, each on its own
    // line.
    const std::string unit = mode == 3 ? std::string() : getLengthUnitText(calibrated);
    const auto height = [&](const char* label, double value) {
        return formatValue(lengthStyle.precision, lengthStyle.rounding, convertLength(calibrated, value),
                           mode == 3 ? std::string() : std::string(label), unit);
    };
    // Mode 1 uses " / " instead of the single space of appendItem. In millimetres with two
    // decimals a label may read "A:20.00 mm / C:15.00 mm / P:22.00 mm / Grade:1".
    const std::string separator = mode == 1 ? " / " : "\n";
    std::string text =
        height("A:", anterior) + separator + height("C:", central) + separator + height("P:", posterior);
    // A negative grade means that there is none to write, while 0 is a grade and is shown.
    if (mode != 3 && grade >= 0)
        text += separator + "Grade:" + std::to_string(grade);
    return text;
}

// Modes 0 and 4 fall through without a change, because their labels are empty and a part alone
// would make a text appear.
void MeasureLabelFormatter::appendByMode(std::string& text, int mode, const std::string& part) {
    if (mode == 1 || mode == 3)
        text += part;
    else if (mode == 2)
        text += "\n" + part;
}
