// The label texts of measurements that show several items: region statistics, perimeters,
// left-ventricle volumes, Doppler traces, E/A, point densities, axes, the cardiothoracic ratio
// and the Evans index.
#include <algorithm>
#include <string>
#include <vector>

#include "core/text/Numbers.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSettings.h"
#include "measure/PerfusionKind.h"

namespace {

// The peak counts as an item only while the global peak mode is non-zero. The setting is read on
// each call, and the bare-number, entry and default paths all ask here before they show the peak.
bool roiPeakExists() {
    return getMeasureSettings().roiPeakMode != 0;
}

/// The items a text shows: on the entry path the entry's list in its order, on the default
/// path every item whose show flag is set, in the group's order.
std::vector<int> shownItems(const std::vector<int>* entryItems, const std::vector<bool>& showFlags) {
    // The entry's list wins outright: the show flags are not consulted, and repeated items stay
    // repeated.
    if (entryItems)
        return *entryItems;
    std::vector<int> items;
    // The index becomes the item number, so a caller must pass its flags in the order of the
    // group's item numbers: {true, false, true} gives items 0 and 2.
    for (std::size_t i = 0; i < showFlags.size(); ++i)
        if (showFlags[i])
            items.push_back(static_cast<int>(i));
    return items;
}

// The value is formatted as passed in, without conversion; calibration only chooses between the
// style's unit and its pixel unit.
std::string styled(const MeasureItemStyle& style, double value, bool calibrated) {
    return MeasureLabelFormatter::formatValue(style.precision, style.rounding, value, style.label,
                                              calibrated ? style.unit : style.pixelUnit);
}

} // namespace

// Region statistics.

std::string MeasureLabelFormatter::getRoiText(const std::string& modality, const RoiValues& v) const {
    // An entry for the modality takes over completely: its own mode and item list apply, and the
    // show flags of the default path play no part.
    if (const MeasureLabelEntry* entry = findEntry(modality))
        return roiEntryText(*entry, v);
    return roiDefaultText(v);
}

// Gives one region value without label or unit, for mode 3 of both paths. An empty string means
// the item cannot be shown as a number, which is also the answer for RoiTotal and for unknown
// items.
std::string MeasureLabelFormatter::roiBareNumber(int item, const RoiValues& v) const {
    const auto number = [](const MeasureNumberStyle& style, double value) {
        return formatValue(style.precision, style.rounding, value);
    };
    switch (item) {
    case RoiArea:
        return number(areaStyle, v.area);
    case RoiAcross: {
        // The product of two lengths: as a bare number it stays in mm × mm like the area, which
        // mode 3 leaves in mm² too.
        const double product = v.longAxis * v.shortAxis;
        return v.axesValid ? number(lengthStyle, product) : std::string();
    }
    default:
        break;
    }
    // Area and axis product were answered above, so they still come out for an area-only region;
    // the pixel statistics below are withheld from it.
    if (v.areaOnly)
        return {};
    switch (item) {
    case RoiMin:
        return number(pixelValueStyle, v.minimum);
    case RoiMax:
        return number(pixelValueStyle, v.maximum);
    case RoiAve:
        return number(pixelValueStyle, v.mean);
    case RoiMedian:
        return number(pixelValueStyle, v.median);
    case RoiSd:
        return number(sdStyle, v.sd);
    case RoiPeak:
        return roiPeakExists() ? number(peakStyle, v.peak) : std::string();
    default:
        return {};
    }
}

namespace {

/// One statistic of a region: its style, label, value and unit.
struct RoiStatistic {
    // The pointers refer to members of the formatter that statisticOf was given, so a statistic
    // must not outlive that formatter.
    const MeasureNumberStyle* style = nullptr;
    const MeasureShownItem* item = nullptr;
    double value = 0;
    // Null stands for a statistic written without a unit, as for the standard deviation and the
    // peak.
    const std::string* unit = nullptr;

    // The override replaces the statistic's own unit. The callers use it to put "/" after a
    // minimum, so that a range carries its unit only once, behind the maximum.
    std::string text(const std::string* unitOverride = nullptr) const {
        static const std::string none;
        const std::string& u = unitOverride ? *unitOverride : (unit ? *unit : none);
        return MeasureLabelFormatter::formatValue(style->precision, style->rounding, value, item->label, u);
    }
};

} // namespace

namespace {

// Pairs an item number with its style, label, value and unit. A number without its own case comes
// back as the peak, so callers must first make sure that the item is a statistic and that the peak
// exists.
RoiStatistic statisticOf(const MeasureLabelFormatter& f, int item,
                         const MeasureLabelFormatter::RoiValues& v) {
    switch (item) {
    case MeasureLabelFormatter::RoiMin:
        return {&f.pixelValueStyle, &f.roi.minimum, v.minimum, &f.pixelValueUnit};
    case MeasureLabelFormatter::RoiMax:
        return {&f.pixelValueStyle, &f.roi.maximum, v.maximum, &f.pixelValueUnit};
    case MeasureLabelFormatter::RoiAve:
        return {&f.pixelValueStyle, &f.roi.average, v.mean, &f.pixelValueUnit};
    case MeasureLabelFormatter::RoiMedian:
        return {&f.pixelValueStyle, &f.roi.median, v.median, &f.pixelValueUnit};
    case MeasureLabelFormatter::RoiTotal:
        return {&f.pixelValueStyle, &f.roi.total, v.total, &f.pixelValueUnit};
    case MeasureLabelFormatter::RoiSd:
        return {&f.sdStyle, &f.roi.sd, v.sd, nullptr};
    default:
        return {&f.peakStyle, &f.roi.peak, v.peak, nullptr};
    }
}

bool isStatistic(int item) {
    // This range test relies on the item numbers: the statistics must stay together between RoiMin
    // and RoiPeak, with area and axes outside that range.
    return item >= MeasureLabelFormatter::RoiMin && item <= MeasureLabelFormatter::RoiPeak;
}

std::string roiAreaText(const MeasureLabelFormatter& f, const MeasureLabelFormatter::RoiValues& v) {
    // Number and unit are both chosen by the same calibrated flag; passing different flags would
    // put a unit behind a number of another scale.
    return MeasureLabelFormatter::formatValue(f.areaStyle.precision, f.areaStyle.rounding,
                                              f.convertArea(v.calibrated, v.area), f.roi.area.label,
                                              f.getAreaUnitText(v.calibrated));
}

/// Both axes: on one line joined by the axis joiner with the unit once at the end, else each on
/// its own line with its unit.
std::string roiAcrossText(const MeasureLabelFormatter& f, int mode,
                          const MeasureLabelFormatter::RoiValues& v) {
    const std::string unit = f.getLengthUnitText(v.calibrated);
    const auto axisText = [&](const std::string& label, double value, const std::string& axisUnit) {
        return MeasureLabelFormatter::formatValue(f.lengthStyle.precision, f.lengthStyle.rounding,
                                                  f.convertLength(v.calibrated, value), label, axisUnit);
    };
    // In both layouts the short axis comes first and takes the first label. The joined form passes
    // an empty unit for it, because the unit behind the long axis serves both.
    if (mode == 1)
        return axisText(f.roi.acrossFirstLabel, v.shortAxis, {}) + f.axis.axisJoiner +
               axisText(f.roi.acrossSecondLabel, v.longAxis, unit);
    return axisText(f.roi.acrossFirstLabel, v.shortAxis, unit) + "\n" +
           axisText(f.roi.acrossSecondLabel, v.longAxis, unit);
}

} // namespace

// Walks the entry's list in its order. In mode 1 a minimum or maximum directly behind an average
// or median is attached to it in brackets; everything else becomes an item of its own through
// appendItem.
std::string MeasureLabelFormatter::roiEntryText(const MeasureLabelEntry& entry, const RoiValues& v) const {
    const int mode = entry.displayMode;
    const std::vector<int>& items = entry.items[MeasureGroup::Roi];
    if (mode == 0 || mode == 4)
        return {};
    // Only the first listed item counts here. If it has no bare number, the text stays empty and
    // the next item is not tried.
    if (mode == 3)
        return items.empty() ? std::string() : roiBareNumber(items.front(), v);
    std::string text;
    // The start value must be -2: the test below compares a position with averageAt + 1, and -1
    // would make position 0 look as if it followed an average.
    int averageAt = -2;
    int medianAt = -2;
    for (std::size_t at = 0; at < items.size(); ++at) {
        const int item = items[at];
        // Positions count list places, not written items. For average, peak, minimum with the peak
        // switched off, the minimum is at 2 and the average at 0, so the minimum gets no brackets.
        const int position = static_cast<int>(at);
        if (item == RoiArea) {
            appendItem(text, mode, roiAreaText(*this, v));
        } else if (item == RoiAcross) {
            if (v.axesValid)
                appendItem(text, mode, roiAcrossText(*this, mode, v));
        } else if (isStatistic(item)) {
            if (item == RoiPeak && !roiPeakExists())
                continue;
            const RoiStatistic statistic = statisticOf(*this, item, v);
            // For an area-only region mode 1 leaves the statistics out, while the other modes keep
            // the label alone, without a value.
            if (v.areaOnly) {
                if (mode != 1)
                    appendItem(text, mode, statistic.item->label);
                continue;
            }
            // With average, minimum, maximum the average is at 0 and the minimum at 1, so the
            // brackets open. With average, maximum, minimum only the maximum is bracketed; the
            // minimum at 2 becomes a separate item.
            const bool bracketed = mode == 1 && (item == RoiMin || item == RoiMax) &&
                                   (position == averageAt + 1 || position == medianAt + 1);
            if (!bracketed) {
                appendItem(text, mode, statistic.text());
                // Only an average or median that was really written is remembered, so brackets
                // never attach to one left out for an area-only region.
                if (item == RoiAve)
                    averageAt = position;
                else if (item == RoiMedian)
                    medianAt = position;
                continue;
            }
            // Added directly rather than through appendItem, so the bracket closes up to the
            // average or median before it.
            text += "(";
            // A minimum followed by the maximum shares one pair of brackets: values 10 and 90 give
            // the minimum with "/" in place of its unit, then the maximum with its unit.
            if (item == RoiMin && at + 1 < items.size() && items[at + 1] == RoiMax) {
                static const std::string slash = "/";
                text += statistic.text(&slash) + statisticOf(*this, RoiMax, v).text();
                // The maximum has just been written; without this step the loop would reach it
                // again and append it a second time.
                ++at;
            } else {
                text += statistic.text();
            }
            text += ")";
        }
    }
    return text;
}

// Builds the text from the show flags in a fixed order, for modalities without an entry. Mode 3
// gives one bare number, mode 1 a compact line with the range in brackets, and the remaining modes
// one item per value.
std::string MeasureLabelFormatter::roiDefaultText(const RoiValues& v) const {
    const int mode = displayMode;
    if (mode == 0 || mode == 4)
        return {};
    // Both conditions are needed: the flag asks for the peak, the global mode decides whether
    // there is one.
    const bool peakShown = roi.peak.show && roiPeakExists();
    // Unlike the entry path, this one looks for the first shown item that applies: the area, then
    // the axis product if the axes are valid, then the statistics.
    if (mode == 3) {
        if (roi.area.show)
            return roiBareNumber(RoiArea, v);
        if (roi.showAcross && v.axesValid)
            return roiBareNumber(RoiAcross, v);
        if (v.areaOnly)
            return {};
        // This order differs from the one used for full texts: with minimum and average both
        // shown, mode 3 gives the minimum. The total is not a candidate, as it has no bare form.
        const std::pair<bool, int> order[] = {{roi.minimum.show, RoiMin}, {roi.maximum.show, RoiMax},
                                              {roi.average.show, RoiAve}, {roi.median.show, RoiMedian},
                                              {roi.sd.show, RoiSd},       {peakShown, RoiPeak}};
        for (const auto& [shown, item] : order)
            if (shown)
                return roiBareNumber(item, v);
        return {};
    }
    std::string text;
    // The perfusion kind leads the text, ahead of the area. It belongs to the default path and
    // does not appear in mode 3, which has returned by now.
    if (showPerfusionKind)
        appendItem(text, mode, perfusionKindName(perfusionKind));
    if (roi.area.show)
        appendItem(text, mode, roiAreaText(*this, v));
    if (roi.showAcross && v.axesValid)
        appendItem(text, mode, roiAcrossText(*this, mode, v));
    if (mode == 1) {
        // An area-only region loses all its statistics in this mode, labels included; the label
        // number below is still added.
        if (!v.areaOnly) {
            if (roi.average.show)
                appendItem(text, mode, statisticOf(*this, RoiAve, v).text());
            if (roi.median.show)
                appendItem(text, mode, statisticOf(*this, RoiMedian, v).text());
            if (roi.minimum.show || roi.maximum.show) {
                // One shown average or median is enough. If both are shown, the range stands
                // behind the median, which is written last.
                const bool bracket = roi.average.show || roi.median.show;
                // Without a value to attach to, an empty item goes through appendItem first,
                // because the range itself is added with += and would otherwise bypass it.
                if (bracket)
                    text += "(";
                else
                    appendItem(text, mode, {});
                static const std::string slash = "/";
                // The slash replaces the minimum's unit only if the maximum follows; a minimum
                // shown alone passes null and keeps its own unit.
                if (roi.minimum.show)
                    text += statisticOf(*this, RoiMin, v).text(roi.maximum.show ? &slash : nullptr);
                if (roi.maximum.show)
                    text += statisticOf(*this, RoiMax, v).text();
                if (bracket)
                    text += ")";
            }
            if (roi.total.show)
                appendItem(text, mode, statisticOf(*this, RoiTotal, v).text());
            if (roi.sd.show)
                appendItem(text, mode, statisticOf(*this, RoiSd, v).text());
            if (peakShown)
                appendItem(text, mode, statisticOf(*this, RoiPeak, v).text());
        }
        if (appendLabelNumber)
            appendItem(text, mode, std::to_string(labelNumber));
        return text;
    }
    // In the other modes average and median still come before the range, but minimum and maximum
    // are separate items without brackets.
    const std::pair<bool, int> statistics[] = {{roi.average.show, RoiAve}, {roi.median.show, RoiMedian},
                                               {roi.minimum.show, RoiMin}, {roi.maximum.show, RoiMax},
                                               {roi.total.show, RoiTotal}, {roi.sd.show, RoiSd},
                                               {peakShown, RoiPeak}};
    for (const auto& [shown, item] : statistics) {
        if (!shown)
            continue;
        const RoiStatistic statistic = statisticOf(*this, item, v);
        // An area-only region keeps the labels of its shown statistics, without values.
        appendItem(text, mode, v.areaOnly ? statistic.item->label : statistic.text());
    }
    return text;
}

namespace {

/// One item of a text whose items each have their own style.
struct StyledItem {
    // Points to a style held by the formatter, so a table is meant to live only within the call
    // that builds it.
    const MeasureItemStyle* style = nullptr;
    double value = 0;
    bool exists = true;      ///< false: the item is skipped wherever it is listed
    bool alwaysUnit = false; ///< the style's unit also on uncalibrated images
};

// Writes the listed items from a table whose index is the item number. A table must therefore
// follow the group's numbering, and an item that does not exist keeps its row with exists set to
// false, so that later rows don't shift.
std::string styledItems(int mode, const std::vector<int>& items, const std::vector<StyledItem>& table,
                        bool calibrated) {
    std::string text;
    for (int item : items) {
        // An entry's list may name numbers the table does not have; they are skipped before the
        // table is indexed.
        if (item < 0 || item >= static_cast<int>(table.size()))
            continue;
        const StyledItem& entry = table[static_cast<std::size_t>(item)];
        if (entry.exists)
            MeasureLabelFormatter::appendItem(
                text, mode, styled(*entry.style, entry.value, calibrated || entry.alwaysUnit));
    }
    return text;
}

// Yields one flag per row, also for rows that do not exist, so that shownItems can turn positions
// back into item numbers.
std::vector<bool> showFlagsOf(const std::vector<StyledItem>& table) {
    std::vector<bool> flags;
    for (const StyledItem& item : table)
        flags.push_back(item.exists && item.style->show);
    return flags;
}

} // namespace

std::string MeasureLabelFormatter::getPerimeterText(const std::string& modality, bool calibrated,
                                                    bool areaOnly, bool axesValid, double shortAxis,
                                                    double longAxis, double area, double length) const {
    const Layout layout = layoutOf(modality, MeasureGroup::Perimeter);
    // The long and short axis rows depend on axesValid; when it is false they are dropped even if
    // an entry lists them.
    const std::vector<StyledItem> table = {{&perimeter.length, length},
                                           {&perimeter.area, area},
                                           {&perimeter.longAxis, longAxis, axesValid},
                                           {&perimeter.shortAxis, shortAxis, axesValid}};
    const int mode = layout.mode;
    // Mode 3 is empty only on the entry path; the default path still writes its shown items. An
    // area-only measurement gets a text in mode 1 alone.
    if (mode == 0 || mode == 4 || (layout.items && mode == 3) || (mode != 1 && areaOnly))
        return {};
    return styledItems(mode, shownItems(layout.items, showFlagsOf(table)), table, calibrated);
}

std::string MeasureLabelFormatter::getQlvText(const std::string& modality, bool calibrated, bool areaOnly,
                                              const std::string& typeName, double area, double volume,
                                              double otherVolume, double strokeVolume,
                                              double ejectionFraction) const {
    // The type name tells which phase the area and volume belong to. Any name other than the two
    // known ones gives an empty text before the layout is looked up.
    const bool endDiastole = typeName == "qlv_ed";
    if (!endDiastole && typeName != "qlv_es")
        return {};
    const Layout layout = layoutOf(modality, MeasureGroup::Qlv);
    const int mode = layout.mode;
    if (mode == 0 || mode == 4 || (mode != 1 && areaOnly))
        return {};
    // Stroke volume and ejection fraction need both phases, so they appear only once the other
    // phase has a volume above zero.
    const bool bothPhases = otherVolume > 0;
    // The phase selects the rows: "qlv_ed" enables the first two and disables the next two,
    // "qlv_es" the reverse. The ejection fraction always keeps its unit, since a ratio of volumes
    // does not depend on the pixel scale.
    const std::vector<StyledItem> table = {
        {&qlv.eda, area, endDiastole},       {&qlv.edv, volume, endDiastole},
        {&qlv.esa, area, !endDiastole},      {&qlv.esv, volume, !endDiastole},
        {&qlv.sv, strokeVolume, bothPhases}, {&qlv.ef, ejectionFraction, bothPhases, true}};
    return styledItems(mode, shownItems(layout.items, showFlagsOf(table)), table, calibrated);
}

// The simplified Bernoulli equation, 4v² with v in m/s and the result in mmHg. The velocity
// arrives in cm/s: 200 becomes 2 m/s and gives 16.
double MeasureLabelFormatter::pressureGradient(double velocity) {
    const double metresPerSecond = velocity / 100;
    return 4 * metresPerSecond * metresPerSecond;
}

std::string MeasureLabelFormatter::getDopplerText(const std::string& modality, bool calibrated, bool areaOnly,
                                                  double vti, double peakVelocity,
                                                  double meanVelocity) const {
    const Layout layout = layoutOf(modality, MeasureGroup::Doppler);
    const int mode = layout.mode;
    if (mode == 0 || mode == 4)
        return {};
    // The gradients are not passed in but derived here from the peak and the mean velocity, so
    // they change with them.
    const std::vector<StyledItem> table = {{&doppler.peakVelocity, peakVelocity},
                                           {&doppler.meanVelocity, meanVelocity},
                                           {&doppler.peakGradient, pressureGradient(peakVelocity)},
                                           {&doppler.meanGradient, pressureGradient(meanVelocity)},
                                           {&doppler.vti, vti}};
    std::string text;
    // An area-only trace keeps its items in mode 1 alone; in the other modes the text may still
    // consist of the label number below.
    if (mode == 1 || !areaOnly)
        text = styledItems(mode, shownItems(layout.items, showFlagsOf(table)), table, calibrated);
    // The label number comes last, and only on the default path outside mode 1. An entry's text
    // never gets it.
    if (!layout.items && mode != 1 && appendLabelNumber)
        appendItem(text, mode, std::to_string(labelNumber));
    return text;
}

std::string MeasureLabelFormatter::getEAText(const std::string& modality, bool calibrated, double e, double a,
                                             double dt, double pht) const {
    const Layout layout = layoutOf(modality, MeasureGroup::EA);
    if (layout.mode == 0 || layout.mode == 4)
        return {};
    // The ratio is marked to keep its unit on uncalibrated images too, because a quotient of two
    // velocities has no pixel scale; the other rows switch to their pixel unit.
    const std::vector<StyledItem> table = {
        {&ea.e, e}, {&ea.a, a}, {&ea.ratio, e / a, true, true}, {&ea.dt, dt}, {&ea.pht, pht}};
    return styledItems(layout.mode, shownItems(layout.items, showFlagsOf(table)), table, calibrated);
}

std::string MeasureLabelFormatter::getDensityText(const std::string& modality, double density, int x, int y,
                                                  double px, double py, double pz) const {
    const Layout layout = layoutOf(modality, MeasureGroup::Pos);
    const int mode = layout.mode;
    if (mode == 0 || mode == 4)
        return {};
    const auto densityText = [&](const std::string& unit) {
        return formatValue(pixelValueStyle.precision, pixelValueStyle.rounding, density, {}, unit);
    };
    // Decided before the items are looked at, so mode 3 gives the density whatever the entry lists
    // or the flags say.
    if (mode == 3)
        return densityText({});
    // Six significant digits, not six decimals: 123.4567 becomes 123.457.
    const auto coordinate = [](double v) { return util::formatDouble(v, 'g', 6); };
    std::string text;
    // The flags must stand in the order of the position items, density, 2D, 3D, because shownItems
    // turns their index into the item number.
    for (int item : shownItems(layout.items, {pos.showDensity, pos.show2D, pos.show3D})) {
        if (item == PosDensity)
            appendItem(text, mode, densityText(pixelValueUnit));
        else if (item == Pos2D)
            appendItem(text, mode, "X:" + std::to_string(x) + ",Y:" + std::to_string(y));
        else if (item == Pos3D)
            appendItem(text, mode, "X:" + coordinate(px) + ",Y:" + coordinate(py) + ",Z:" + coordinate(pz));
    }
    return text;
}

std::string MeasureLabelFormatter::getAxisText(const std::string& modality, bool calibrated, double longAxis,
                                               double shortAxis, bool productHidden) const {
    const Layout layout = layoutOf(modality, MeasureGroup::Axis);
    const int mode = layout.mode;
    if (mode == 0 || mode == 4)
        return {};
    const auto number = [&](double value, const std::string& label, const std::string& unit) {
        return formatValue(lengthStyle.precision, lengthStyle.rounding, value, label, unit);
    };
    const double l = convertLength(calibrated, longAxis);
    const double sh = convertLength(calibrated, shortAxis);
    // The product is built from the unconverted lengths and converted once as a product. Using l
    // and sh here would apply the length conversion before the product's own.
    const double p = convertLengthProduct(calibrated, longAxis * shortAxis);
    // Mode 3 gives the bare product whichever axis items are shown.
    if (mode == 3)
        return number(p, {}, {});
    const std::string unit = getLengthUnitText(calibrated);
    // The item numbers put the short axis before the long one, so the flags do too; the order of
    // writing is settled separately below.
    const std::vector<int> items =
        shownItems(layout.items, {axis.shortAxis.show, axis.longAxis.show, axis.product.show});
    const auto present = [&](int item) { return std::find(items.begin(), items.end(), item) != items.end(); };
    // The one-line form has a fixed order, long axis, short axis, product, and asks only whether
    // an item is present. An entry's order has no effect here.
    if (mode == 1) {
        std::string text;
        if (present(AxisLong)) {
            text = number(l, {}, {});
            if (present(AxisShort))
                text += axis.axisJoiner + number(sh, {}, {});
        } else if (present(AxisShort)) {
            text = number(sh, {}, {});
        }
        // The unit is written once, at the end: behind the product if that is shown, otherwise
        // behind the last axis. With no items the text stays empty.
        if (present(AxisProduct))
            text += axis.productJoiner + number(p, {}, unit);
        else if (present(AxisLong) || present(AxisShort))
            text += unit;
        return text;
    }
    // The default path writes the long axis first whatever the group's order.
    const std::vector<int> order = layout.items ? items : std::vector<int>{AxisLong, AxisShort, AxisProduct};
    std::string text;
    for (int item : order) {
        // On the entry path this holds for every item, as the order is the list itself; on the
        // default path it filters the fixed order by the show flags.
        if (!present(item))
            continue;
        if (item == AxisLong)
            appendItem(text, mode, number(l, axis.longAxis.label, unit));
        else if (item == AxisShort)
            appendItem(text, mode, number(sh, axis.shortAxis.label, unit));
        else if (item == AxisProduct && !productHidden)
            appendItem(text, mode, number(p, axis.product.label, unit));
    }
    return text;
}

std::string MeasureLabelFormatter::getCRatioText(const std::string& modality, bool calibrated, double first,
                                                 double second) const {
    return widthsAndRatioText(modality, calibrated, first, second, false);
}

std::string MeasureLabelFormatter::getEvansIdxText(const std::string& modality, bool calibrated, double first,
                                                   double second) const {
    return widthsAndRatioText(modality, calibrated, first, second, true);
}

// Shared by the cardiothoracic ratio and the Evans index; evansIndex selects the layout group,
// styles, unit and labels. Both show two widths and their ratio, and both treat a second width of
// zero or less as not yet available.
std::string MeasureLabelFormatter::widthsAndRatioText(const std::string& modality, bool calibrated,
                                                      double first, double second, bool evansIndex) const {
    const Layout layout = layoutOf(modality, evansIndex ? MeasureGroup::EvansIdx : MeasureGroup::CRatio);
    const int mode = layout.mode;
    if (mode == 0 || mode == 4)
        return {};
    const MeasureNumberStyle& widthStyle = evansIndex ? evans.widthStyle : lengthStyle;
    const MeasureNumberStyle& rStyle = evansIndex ? evans.ratioStyle : ratioStyle;
    const std::string unit =
        evansIndex ? (calibrated ? evans.unit : evans.pixelUnit) : getLengthUnitText(calibrated);
    // Evans widths are written as measured, with the index's own units; the cardiothoracic widths
    // go through the length conversion that belongs to their unit.
    const auto width = [&](const std::string& label, double value) {
        return formatValue(widthStyle.precision, widthStyle.rounding,
                           evansIndex ? value : convertLength(calibrated, value), label, unit);
    };
    // Widths of 140 and 280 give 0.5 as Evans index and 50 as cardiothoracic ratio, which is a
    // percentage. The quotient is used only where second is above zero.
    const double ratio = evansIndex ? first / second : first * 100 / second;
    const std::string ratioText = second > 0 ? formatValue(rStyle.precision, rStyle.rounding, ratio,
                                                           evansIndex ? evans.ratioLabel : cratio.ratioLabel,
                                                           evansIndex ? std::string() : ratioUnit)
                                             : std::string();
    if (mode == 3)
        return second > 0 ? formatValue(rStyle.precision, rStyle.rounding, ratio) : std::string();
    const std::string& firstLabel = evansIndex ? evans.firstLabel : cratio.firstLabel;
    const std::string& secondLabel = evansIndex ? evans.secondLabel : cratio.secondLabel;
    const std::string joiner = mode == 1 ? "/" : "\n";
    // Until the second width exists, the first stands alone, without a joiner behind it.
    const auto widthsText = [&] {
        std::string text = width(firstLabel, first);
        if (second > 0)
            text += joiner + width(secondLabel, second);
        return text;
    };
    std::string text;
    if (layout.items) {
        const int distanceItem =
            evansIndex ? static_cast<int>(EvansDistance) : static_cast<int>(CRatioDistance);
        const int ratioItem = evansIndex ? static_cast<int>(EvansRatio) : static_cast<int>(CRatioRatio);
        // The two widths form a single item, so the entry can only order them together against the
        // ratio. Other item numbers are ignored, and the ratio is left out while the second width
        // is missing.
        for (int item : *layout.items) {
            if (item == distanceItem)
                appendItem(text, mode, widthsText());
            else if (item == ratioItem && second > 0)
                appendItem(text, mode, ratioText);
        }
        return text;
    }
    if (evansIndex ? evans.showWidths : cratio.showWidths) {
        text = widthsText();
        // Returning here keeps the joiner from ending the text when there is no ratio to follow
        // it.
        if (second <= 0)
            return text;
        text += joiner;
    }
    if (second > 0)
        text += ratioText;
    return text;
}

std::string MeasureLabelFormatter::getVoiText(const std::string& modality, bool calibrated, bool areaOnly,
                                              const VoiLabelSettings::Values& values) const {
    // The VOI settings are optional; without them there is no text at all, whatever the modality's
    // entry says.
    if (!voiSettings)
        return {};
    // The entry is handed on as found, possibly null, together with the default display mode.
    return voiSettings->getText(findEntry(modality), calibrated, displayMode, areaOnly, values);
}

bool MeasureLabelFormatter::hasVoiThresholdItems() const {
    // False as well when no VOI settings are attached.
    return voiSettings && voiSettings->hasThresholdItems();
}
