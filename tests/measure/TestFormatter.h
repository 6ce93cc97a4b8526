/*
 * Builds the two inputs a label test needs: a formatter preset with recognisable label and unit
 * strings, and an entry with its display mode and one filled group. Both functions return by
 * value, so a test changes its own copy and no state passes from one test to the next. Neither
 * calls the other, so they can be used in either order.
 */
#pragma once

#include "measure/MeasureLabelFormatter.h"

namespace measuretest {

/// A formatter with distinct labels, units and styles, so that each text shows which setting
/// wrote each part. Every item is shown on the default path; tests switch single ones off.
inline MeasureLabelFormatter makeFormatter() {
    MeasureLabelFormatter f;
    f.pixelLengthUnit = " px";
    f.pixelAreaUnit = " px2";
    f.pixelValueUnit = " HU";
    f.lengthStyle = {2, 4};
    f.areaStyle = {1, 4};
    f.pixelValueStyle = {1, 4};
    f.angleStyle = {1, 4};
    f.angleLabel = "ANG:";
    f.angleUnit = " deg";
    f.ratioStyle = {1, 4};
    f.ratioLabel = "R:";
    f.ratioUnit = " %";
    f.sdStyle = {2, 4};
    f.peakStyle = {3, 4};
    f.cratio = {true, "H:", "B:", "CTR:"};
    f.axis = {{true, "S:"}, {true, "L:"}, {true, "P:"}, "x", " = "};
    f.roi.area = {true, "A:"};
    f.roi.average = {true, "ave"};
    f.roi.median = {true, "med"};
    f.roi.minimum = {true, "min"};
    f.roi.maximum = {true, "max"};
    f.roi.total = {true, "sum"};
    f.roi.sd = {true, "SD:"};
    f.roi.peak = {true, "PK:"};
    f.roi.showAcross = true;
    f.roi.acrossFirstLabel = "a:";
    f.roi.acrossSecondLabel = "b:";
    f.pos = {true, true, true};
    f.echoDistance = {true, "D:", 2, 4, " mm", " px"};
    f.echoTime = {true, "T:", 3, 4, " s", " px"};
    // Starts with false where the other echo entries start with true, so don't count on this item
    // in texts from an unchanged formatter.
    f.echoSpeed = {false, "V:", 1, 4, " cm/s", " px"};
    f.echoAccel = {true, "Acc:", 2, 9, " cm/s2", " px"};
    // Filled by position: entries of the same shape still compile when swapped, and only the
    // labels in the resulting text would show it.
    f.perimeter = {{true, "PL:", 1, 4, " cm", " px"},
                   {true, "PA:", 1, 4, " cm2", " px2"},
                   {true, "PLo:", 1, 4, " cm", " px"},
                   {true, "PSh:", 1, 4, " cm", " px"}};
    f.qlv = {{true, "EDA:", 1, 4, " cm2", " px2"}, {true, "EDV:", 1, 4, " ml", " px3"},
             {true, "ESA:", 1, 4, " cm2", " px2"}, {true, "ESV:", 1, 4, " ml", " px3"},
             {true, "SV:", 1, 4, " ml", " px3"},   {true, "EF:", 1, 4, " %", ""}};
    f.doppler = {{true, "PkV:", 1, 4, " cm/s", " px"},
                 {true, "MnV:", 1, 4, " cm/s", " px"},
                 {true, "PkPG:", 2, 4, " mmHg", " px"},
                 {true, "MnPG:", 2, 4, " mmHg", " px"},
                 {true, "VTI:", 1, 4, " cm", " px2"}};
    f.ea = {{true, "E:", 1, 4, " cm/s", " px"},
            {true, "A:", 1, 4, " cm/s", " px"},
            {true, "E/A:", 2, 4, "", ""},
            {true, "DT:", 3, 4, " s", " px"},
            {true, "PHT:", 3, 4, " s", " px"}};
    f.evans = {{2, 4}, {1, 4}, true, "IN:", "OUT:", "EI:", " mm", " px"};
    return f;
}

/// The entry of a modality with a display mode and, for one group, a list of positions.
inline MeasureLabelEntry entryOf(int mode, int group = 0, std::vector<int> items = {}) {
    MeasureLabelEntry entry;
    entry.displayMode = mode;
    // The cast is unchecked and would turn a negative group into a huge index, so callers must
    // pass an existing group. With the default arguments, group 0 gets an empty list.
    entry.items[static_cast<std::size_t>(group)] = std::move(items);
    return entry;
}

} // namespace measuretest
