// The label texts of measurements that show several items, by display mode, on the modality's
// entry, the default entry and the default path.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "TestFormatter.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSettings.h"

using measuretest::entryOf;
using measuretest::makeFormatter;
using F = MeasureLabelFormatter;

namespace {

/// Where a text takes its mode from: the modality's own entry, the default entry, or neither
/// (the formatter's display mode and the show flags).
enum class Path { Entry, DefaultEntry, None };

using Text = std::function<std::string(const MeasureLabelFormatter&)>;
using Adjust = std::function<void(MeasureLabelFormatter&)>;

// One row of a table. The last two fields have defaults, so most rows stop at the expected text; a
// row that sets roiPeakMode has to write a nullptr for adjust first, because aggregates are filled
// in order. Rows on Path::None leave group and items unused and pass 0 or an empty list.
struct TextCase {
    const char* name;
    Path path;
    int mode;
    int group;
    std::vector<int> items; ///< the entry's positions for the group
    Text text;
    const char* expected;
    // Runs last on the finished formatter, so it can override what the path has set up. Null means
    // no change.
    Adjust adjust = nullptr;
    int roiPeakMode = 0;
};

/// Modality "CT" meets the case's mode on its path; the other entries carry another mode so
/// that a text read from the wrong place shows.
MeasureLabelFormatter formatterFor(const TextCase& c) {
    MeasureLabelFormatter f = makeFormatter();
    // On the two entry paths the display mode is a decoy. With Path::None it carries the case's
    // mode, and no entry is added that could take precedence over it.
    f.displayMode = c.path == Path::None ? c.mode : 2;
    if (c.path == Path::Entry) {
        f.entries["CT"] = entryOf(c.mode, c.group, c.items);
        f.entries[""] = entryOf(2);
    } else if (c.path == Path::DefaultEntry) {
        // The text functions ask for "CT", which is left without an entry here. The lookup must
        // pass over "MR" and end at the entry with the empty name.
        f.entries["MR"] = entryOf(1);
        f.entries[""] = entryOf(c.mode, c.group, c.items);
    }
    if (c.adjust)
        c.adjust(f);
    return f;
}

// Each row gets its own formatter and its own settings, so no row depends on the one before it. A
// mismatch is reported with the row's name and the remaining rows still run.
void runCases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        MeasureSettings settings;
        settings.roiPeakMode = c.roiPeakMode;
        // The guard needs a name: as an unnamed temporary it would end at once, and the text on
        // the next line would be built without the case's settings.
        const ScopedMeasureSettings scoped(settings);
        EXPECT_EQ(c.text(formatterFor(c)), c.expected) << c.name;
    }
}

// The numbers are picked up again in the expected texts. 100.25 must read 100.3, so a half is
// rounded up rather than to the even digit; 12.346 reads 12.35 with two decimals; the axes 20 and
// 40 give the bare product 800.00.
F::RoiValues roiValues(bool areaOnly = false, bool axesValid = true) {
    F::RoiValues v;
    v.calibrated = true;
    v.areaOnly = areaOnly;
    v.area = 1234.5;
    v.axesValid = axesValid;
    v.shortAxis = 20;
    v.longAxis = 40;
    v.minimum = -5;
    v.maximum = 300;
    v.mean = 100.25;
    v.median = 98;
    v.total = 5000;
    v.sd = 12.346;
    v.peak = 250.5;
    return v;
}

// The values are copied into the function, since the table calls it long after the argument is
// gone. The modality is fixed to the "CT" that formatterFor prepares.
Text roi(const F::RoiValues& v) {
    return [v](const MeasureLabelFormatter& f) { return f.getRoiText("CT", v); };
}

/// Only the given statistics keep their show flag on the default path (area and axes too).
Adjust showOnly(std::vector<int> items) {
    // The list is captured by value because the returned function outlives the parameter. Each
    // flag is assigned, not just cleared, so an item in the list is switched on even if it was off
    // before.
    return [items](MeasureLabelFormatter& f) {
        const auto shown = [&](int item) {
            for (int i : items)
                if (i == item)
                    return true;
            return false;
        };
        f.roi.area.show = shown(F::RoiArea);
        f.roi.showAcross = shown(F::RoiAcross);
        f.roi.minimum.show = shown(F::RoiMin);
        f.roi.maximum.show = shown(F::RoiMax);
        f.roi.average.show = shown(F::RoiAve);
        f.roi.median.show = shown(F::RoiMedian);
        f.roi.total.show = shown(F::RoiTotal);
        f.roi.sd.show = shown(F::RoiSd);
        f.roi.peak.show = shown(F::RoiPeak);
    };
}

} // namespace

// The modes run through all tables of this file: 1 writes one line, 2 writes one item per line, 3
// writes a bare value, and 0 and 4 hide the text. For a region, mode 3 takes the first position
// alone.
TEST(MeasureLabelFormatterItems, RegionStatistics) {
    constexpr int kRoi = MeasureGroup::Roi;
    // On one line, minimum and maximum move into a bracket when they directly follow the average
    // or median, in that order. With maximum before minimum the bracket closes after the maximum
    // and the minimum stands apart; with the minimum ahead of the average there is no bracket. Per
    // line there are no brackets at all.
    const Text full = roi(roiValues());
    // An area-only region has no statistics to show. One line drops them, one item per line keeps
    // their labels without numbers, and the bare mode gives an empty text for them.
    const Text areaOnly = roi(roiValues(true, false));
    // Invalid axes are skipped without leaving a gap. In the bare mode this differs by path: an
    // entry that names the axes first gives an empty text, while the default path moves on to the
    // next shown item and answers -5.0.
    const Text noAxes = roi(roiValues(false, false));
    // Turns 1234.5 mm2 into 12.3 cm2 by dividing by 100. The bare rows use it to show that a bare
    // area stays at 1234.5.
    const Adjust areaInCm2 = [](MeasureLabelFormatter& f) { f.areaInCm2 = 1; };
    // Divides the axes by 10, so 20 x 40 mm reads 2.00 by 4.00 cm. The bare product of the axes
    // ignores it and stays at 800.00.
    const Adjust lengthInCm = [](MeasureLabelFormatter& f) { f.lengthInCm = 1; };
    // Sets a kind and a running number for the default path. On one line the kind opens the text
    // and the number closes it; with one item per line the kind stays on top and the number is
    // left out.
    const Adjust perfusion = [](MeasureLabelFormatter& f) {
        f.showPerfusionKind = true;
        f.perfusionKind = 9;
        f.appendLabelNumber = true;
        f.labelNumber = 7;
    };
    // With average and median switched off there is nothing for a bracket to follow, so the
    // default line joins the two values with a slash: min-5.0/max300.0 HU.
    const Adjust minMaxOnly = showOnly({F::RoiArea, F::RoiMin, F::RoiMax});
    // The PEAK rows need roiPeakMode, the last field: at 0 the item vanishes, label included, even
    // when an entry lists it. The default bare mode tries the minimum before the average, although
    // the default line writes the average first, so the two orders must not be merged.
    runCases({
        {"hidden", Path::Entry, 0, kRoi, {F::RoiArea}, full, ""},
        {"running number", Path::DefaultEntry, 4, kRoi, {F::RoiArea}, full, ""},
        {"hidden on the default path", Path::None, 0, kRoi, {}, full, ""},
        {"average with a bracket of minimum and maximum",
         Path::Entry,
         1,
         kRoi,
         {F::RoiAve, F::RoiMin, F::RoiMax},
         full,
         "ave100.3 HU(min-5.0/max300.0 HU)"},
        {"median with a bracket of the maximum alone",
         Path::DefaultEntry,
         1,
         kRoi,
         {F::RoiMedian, F::RoiMax, F::RoiMin},
         full,
         "med98.0 HU(max300.0 HU) min-5.0 HU"},
        {"minimum before the average: no bracket",
         Path::Entry,
         1,
         kRoi,
         {F::RoiMin, F::RoiAve},
         full,
         "min-5.0 HU ave100.3 HU"},
        {"brackets only on one line",
         Path::Entry,
         2,
         kRoi,
         {F::RoiAve, F::RoiMin, F::RoiMax},
         full,
         "ave100.3 HU\nmin-5.0 HU\nmax300.0 HU"},
        {"area and axes on one line",
         Path::Entry,
         1,
         kRoi,
         {F::RoiArea, F::RoiAcross, F::RoiTotal, F::RoiSd},
         full,
         "A:1234.5 mm2 a:20.00xb:40.00 mm sum5000.0 HU SD:12.35"},
        {"axes per line, positions of other groups skipped",
         Path::Entry,
         2,
         kRoi,
         {F::RoiAcross, 42, F::RoiArea},
         full,
         "a:20.00 mm\nb:40.00 mm\nA:1234.5 mm2"},
        {"axes left out when not valid",
         Path::Entry,
         1,
         kRoi,
         {F::RoiAcross, F::RoiArea},
         noAxes,
         "A:1234.5 mm2"},
        {"area in cm2 and axes in cm",
         Path::Entry,
         1,
         kRoi,
         {F::RoiArea, F::RoiAcross},
         full,
         "A:12.3 cm2 a:2.00xb:4.00 cm",
         [=](MeasureLabelFormatter& f) {
             // A row holds a single adjust function, so two changes are combined by calling both
             // on the same formatter. The helpers are captured by copy.
             areaInCm2(f);
             lengthInCm(f);
         }},
        {"area only on one line drops the statistics",
         Path::Entry,
         1,
         kRoi,
         {F::RoiArea, F::RoiAve, F::RoiMin, F::RoiMax},
         areaOnly,
         "A:1234.5 mm2"},
        {"area only per line writes their labels",
         Path::Entry,
         2,
         kRoi,
         {F::RoiArea, F::RoiAve, F::RoiSd},
         areaOnly,
         "A:1234.5 mm2\nave\nSD:"},
        {"PEAK absent while its mode is 0",
         Path::Entry,
         2,
         kRoi,
         {F::RoiPeak, F::RoiAve},
         full,
         "ave100.3 HU"},
        {"PEAK absent as a label too", Path::Entry, 2, kRoi, {F::RoiPeak}, areaOnly, ""},
        {"PEAK with its mode set",
         Path::Entry,
         1,
         kRoi,
         {F::RoiAve, F::RoiPeak},
         full,
         "ave100.3 HU PK:250.500",
         nullptr,
         1},
        // The bare number: the first position alone, unconverted.
        {"bare area stays in mm2", Path::Entry, 3, kRoi, {F::RoiArea, F::RoiAve}, full, "1234.5", areaInCm2},
        {"bare axes product", Path::Entry, 3, kRoi, {F::RoiAcross}, full, "800.00", lengthInCm},
        {"bare axes product without axes", Path::Entry, 3, kRoi, {F::RoiAcross}, noAxes, ""},
        {"bare minimum", Path::DefaultEntry, 3, kRoi, {F::RoiMin, F::RoiArea}, full, "-5.0"},
        {"bare SD", Path::Entry, 3, kRoi, {F::RoiSd}, full, "12.35"},
        {"bare total never", Path::Entry, 3, kRoi, {F::RoiTotal}, full, ""},
        {"bare statistic of an area-only region", Path::Entry, 3, kRoi, {F::RoiMax}, areaOnly, ""},
        {"bare PEAK while its mode is 0", Path::Entry, 3, kRoi, {F::RoiPeak}, full, ""},
        {"bare PEAK", Path::Entry, 3, kRoi, {F::RoiPeak}, full, "250.500", nullptr, 2},
        {"bare of an empty list", Path::Entry, 3, kRoi, {}, full, ""},
        // The default path: show flags in the group's order.
        {"default line",
         Path::None,
         1,
         kRoi,
         {},
         full,
         "A:1234.5 mm2 a:20.00xb:40.00 mm ave100.3 HU med98.0 HU(min-5.0/max300.0 HU) sum5000.0 HU "
         "SD:12.35"},
        {"default line with PEAK",
         Path::None,
         1,
         kRoi,
         {},
         roi(roiValues(false, false)),
         "A:1234.5 mm2 ave100.3 HU med98.0 HU(min-5.0/max300.0 HU) sum5000.0 HU SD:12.35 PK:250.500",
         nullptr,
         1},
        {"default minimum and maximum without a bracket",
         Path::None,
         1,
         kRoi,
         {},
         full,
         "A:1234.5 mm2 min-5.0/max300.0 HU",
         minMaxOnly},
        {"default maximum alone after the average",
         Path::None,
         1,
         kRoi,
         {},
         full,
         "ave100.3 HU(max300.0 HU)",
         showOnly({F::RoiAve, F::RoiMax})},
        {"default minimum alone first", Path::None, 1, kRoi, {}, full, "min-5.0 HU", showOnly({F::RoiMin})},
        {"default perfusion kind first and the running number last",
         Path::None,
         1,
         kRoi,
         {},
         full,
         "LIVER A:1234.5 mm2 min-5.0/max300.0 HU 7",
         [=](MeasureLabelFormatter& f) {
             // The first call clears the show flags of the statistics that are not wanted, and the
             // second sets the kind and number. They touch different fields, so their order does
             // not matter.
             minMaxOnly(f);
             perfusion(f);
         }},
        {"default per line: kind, area, axes, statistics, no running number",
         Path::None,
         2,
         kRoi,
         {},
         full,
         "LIVER\nA:1234.5 mm2\na:20.00 mm\nb:40.00 mm\nave100.3 HU\nmed98.0 HU\nmin-5.0 HU\nmax300.0 HU\n"
         "sum5000.0 HU\nSD:12.35",
         perfusion},
        {"default area only per line",
         Path::None,
         2,
         kRoi,
         {},
         areaOnly,
         "A:1234.5 mm2\nave\nmed\nmin\nmax\nsum\nSD:"},
        {"default area only on one line", Path::None, 1, kRoi, {}, areaOnly, "A:1234.5 mm2"},
        {"default bare area", Path::None, 3, kRoi, {}, full, "1234.5", areaInCm2},
        {"default bare axes product",
         Path::None,
         3,
         kRoi,
         {},
         full,
         "800.00",
         showOnly({F::RoiAcross, F::RoiAve})},
        {"default bare: minimum before the average",
         Path::None,
         3,
         kRoi,
         {},
         noAxes,
         "-5.0",
         showOnly({F::RoiAcross, F::RoiAve, F::RoiMin})},
        {"default bare: total never", Path::None, 3, kRoi, {}, full, "", showOnly({F::RoiTotal})},
        {"default bare PEAK", Path::None, 3, kRoi, {}, full, "250.500", showOnly({F::RoiPeak}), 1},
        {"default bare of an area-only region", Path::None, 3, kRoi, {}, areaOnly, "", showOnly({F::RoiAve})},
    });
}

TEST(MeasureLabelFormatterItems, UltrasoundTexts) {
    // Builds a text with short axis 20, long axis 40, area 1234.5 and length 120. Without
    // calibration the units become px and px2. Invalid axes drop both axis items.
    const auto perimeter = [](bool areaOnly, bool axesValid, bool calibrated = true) -> Text {
        return [=](const MeasureLabelFormatter& f) {
            return f.getPerimeterText("CT", calibrated, areaOnly, axesValid, 20, 40, 1234.5, 120);
        };
    };
    // The type name picks the labels: "qlv_ed" gives EDA and EDV, "qlv_es" gives ESA and ESV, and
    // another name gives an empty text. other is the volume of the second phase. SV and EF are
    // handed in ready-made, matching 80 - 30 = 50 and 50 / 80 = 62.5 %, and the default path
    // leaves them out when other is 0.
    const auto qlv = [](const char* type, double other, bool areaOnly = false,
                        bool calibrated = true) -> Text {
        // type is copied as a pointer, not as text, so callers have to pass string literals or
        // something else that outlives the table.
        return [=](const MeasureLabelFormatter& f) {
            return f.getQlvText("CT", calibrated, areaOnly, type, 1234.5, 80, other, 50, 62.5);
        };
    };
    // Hands over VTI 25.5, peak 150 and mean 100 cm/s; the gradients are worked out by the
    // formatter as 4 times the square of the velocity in m/s. So 4 x 1.5 x 1.5 = 9.00 mmHg and 4 x
    // 1 x 1 = 4.00 mmHg.
    const auto doppler = [](bool areaOnly) -> Text {
        return [=](const MeasureLabelFormatter& f) {
            return f.getDopplerText("CT", true, areaOnly, 25.5, 150, 100);
        };
    };
    // E is fixed at 80 and a varies, so the ratio is 80 / 64 = 1.25 or 80 / 40 = 2.00. With a = 0
    // there is no quotient, and the label E/A: is written without a number.
    const auto ea = [](double a) -> Text {
        return [=](const MeasureLabelFormatter& f) { return f.getEAText("CT", true, 80, a, 0.2, 0.05); };
    };
    // The Doppler default text appends this number with one item per line and not on a single
    // line, the reverse of the region statistics. An entry's text does not carry it in either case
    // shown.
    const Adjust runningNumber = [](MeasureLabelFormatter& f) {
        f.appendLabelNumber = true;
        f.labelNumber = 3;
    };
    // These groups matter in rows with an entry, where they tie the list of positions to one kind
    // of text. A list filed under the wrong group would not reach the text under test.
    constexpr int kPerimeter = MeasureGroup::Perimeter;
    constexpr int kQlv = MeasureGroup::Qlv;
    constexpr int kDoppler = MeasureGroup::Doppler;
    constexpr int kEA = MeasureGroup::EA;
    // The bare mode means something else here than for regions: it writes the items one below the
    // other. The perimeter on an entry is the exception and stays empty. The area-only flag
    // empties the multi-line texts, but on one line the listed items are still written with their
    // values.
    runCases({
        {"perimeter default line",
         Path::None,
         1,
         0,
         {},
         perimeter(false, true),
         "PL:120.0 cm PA:1234.5 cm2 PLo:40.0 cm PSh:20.0 cm"},
        {"perimeter without axes, pixel units",
         Path::None,
         2,
         0,
         {},
         perimeter(false, false, false),
         "PL:120.0 px\nPA:1234.5 px2"},
        {"perimeter default bare writes the items",
         Path::None,
         3,
         0,
         {},
         perimeter(false, false),
         "PL:120.0 cm\nPA:1234.5 cm2"},
        {"perimeter default area only per line", Path::None, 2, 0, {}, perimeter(true, true), ""},
        {"perimeter default area only on one line",
         Path::None,
         1,
         0,
         {},
         perimeter(true, false),
         "PL:120.0 cm PA:1234.5 cm2"},
        {"perimeter entry order",
         Path::Entry,
         2,
         kPerimeter,
         {F::PerimeterShort, F::PerimeterArea},
         perimeter(false, true),
         "PSh:20.0 cm\nPA:1234.5 cm2"},
        {"perimeter entry bare is empty",
         Path::Entry,
         3,
         kPerimeter,
         {F::PerimeterArea},
         perimeter(false, true),
         ""},
        {"perimeter entry area only per line",
         Path::DefaultEntry,
         2,
         kPerimeter,
         {F::PerimeterArea},
         perimeter(true, true),
         ""},
        {"perimeter entry area only on one line",
         Path::Entry,
         1,
         kPerimeter,
         {F::PerimeterArea, F::PerimeterLength},
         perimeter(true, true),
         "PA:1234.5 cm2 PL:120.0 cm"},
        {"perimeter hidden", Path::Entry, 4, kPerimeter, {F::PerimeterArea}, perimeter(false, true), ""},

        {"QLV end diastole with both phases",
         Path::None,
         1,
         0,
         {},
         qlv("qlv_ed", 30),
         "EDA:1234.5 cm2 EDV:80.0 ml SV:50.0 ml EF:62.5 %"},
        {"QLV end systole, uncalibrated: EF keeps its unit",
         Path::None,
         2,
         0,
         {},
         qlv("qlv_es", 30, false, false),
         "ESA:1234.5 px2\nESV:80.0 px3\nSV:50.0 px3\nEF:62.5 %"},
        {"QLV without the other phase", Path::None, 1, 0, {}, qlv("qlv_ed", 0), "EDA:1234.5 cm2 EDV:80.0 ml"},
        {"QLV of another type name", Path::None, 1, 0, {}, qlv("qlv", 30), ""},
        {"QLV of another type name on an entry", Path::Entry, 1, kQlv, {F::QlvEda}, qlv("doppler", 30), ""},
        {"QLV entry skips the other phase",
         Path::Entry,
         2,
         kQlv,
         {F::QlvEsa, F::QlvEf, F::QlvEda, F::QlvEdv},
         qlv("qlv_ed", 30),
         "EF:62.5 %\nEDA:1234.5 cm2\nEDV:80.0 ml"},
        {"QLV entry bare writes the list",
         Path::Entry,
         3,
         kQlv,
         {F::QlvEsv, F::QlvSv},
         qlv("qlv_es", 30),
         "ESV:80.0 ml\nSV:50.0 ml"},
        {"QLV entry area only per line", Path::Entry, 2, kQlv, {F::QlvEda}, qlv("qlv_ed", 30, true), ""},
        {"QLV entry area only on one line",
         Path::Entry,
         1,
         kQlv,
         {F::QlvEda, F::QlvSv},
         qlv("qlv_ed", 30, true),
         "EDA:1234.5 cm2 SV:50.0 ml"},
        {"QLV default area only per line", Path::None, 3, 0, {}, qlv("qlv_ed", 30, true), ""},
        {"QLV hidden", Path::None, 4, 0, {}, qlv("qlv_ed", 30), ""},

        {"Doppler default line, no running number",
         Path::None,
         1,
         0,
         {},
         doppler(true),
         "PkV:150.0 cm/s MnV:100.0 cm/s PkPG:9.00 mmHg MnPG:4.00 mmHg VTI:25.5 cm",
         runningNumber},
        {"Doppler default per line with the running number",
         Path::None,
         2,
         0,
         {},
         doppler(false),
         "PkV:150.0 cm/s\nMnV:100.0 cm/s\nPkPG:9.00 mmHg\nMnPG:4.00 mmHg\nVTI:25.5 cm\n3",
         runningNumber},
        {"Doppler default area only per line", Path::None, 2, 0, {}, doppler(true), ""},
        {"Doppler entry bare writes the list",
         Path::Entry,
         3,
         kDoppler,
         {F::DopplerPeakPg, F::DopplerVti},
         doppler(false),
         "PkPG:9.00 mmHg\nVTI:25.5 cm"},
        {"Doppler entry area only per line", Path::Entry, 2, kDoppler, {F::DopplerPeakV}, doppler(true), ""},
        {"Doppler entry area only on one line",
         Path::Entry,
         1,
         kDoppler,
         {F::DopplerPeakV, F::DopplerMeanPg},
         doppler(true),
         "PkV:150.0 cm/s MnPG:4.00 mmHg"},
        {"Doppler entry has no running number",
         Path::DefaultEntry,
         2,
         kDoppler,
         {F::DopplerMeanV},
         doppler(false),
         "MnV:100.0 cm/s",
         runningNumber},

        {"E/A with A = 0 writes the ratio's label alone",
         Path::None,
         1,
         0,
         {},
         ea(0),
         "E:80.0 cm/s A:0.0 cm/s E/A: DT:0.200 s PHT:0.050 s"},
        {"E/A default bare writes the items",
         Path::None,
         3,
         0,
         {},
         ea(40),
         "E:80.0 cm/s\nA:40.0 cm/s\nE/A:2.00\nDT:0.200 s\nPHT:0.050 s"},
        {"E/A entry", Path::Entry, 2, kEA, {F::EARatio, F::EAPht}, ea(64), "E/A:1.25\nPHT:0.050 s"},
        {"E/A hidden", Path::Entry, 0, kEA, {F::EARatio}, ea(64), ""},
    });
}

TEST(MeasureLabelFormatterItems, DensityAxesAndWidthRatios) {
    // The density rounds from 40.25 to 40.3, while the 3D position is cut to six significant
    // digits: 50.123456789 becomes 50.1235 and -80 keeps no decimals. The bare mode writes the
    // density even when the entry lists just the position.
    const Text density = [](const MeasureLabelFormatter& f) {
        return f.getDensityText("CT", 40.25, 12, 34, -80, -90.5, 50.123456789);
    };
    // Long axis 40 and short axis 20; the product of 800 is computed by the formatter. Hiding the
    // product affects the text with one item per line, while the single line and the bare mode
    // still write it.
    const auto axes = [](bool productHidden, bool calibrated = true) -> Text {
        return [=](const MeasureLabelFormatter& f) {
            return f.getAxisText("CT", calibrated, 40, 20, productHidden);
        };
    };
    // The ratio is 120 / second in percent, so 300 gives 40.0 %. A second width of 0 means it is
    // not there yet: the ratio and the second width are left out, the first width stays, and the
    // bare mode gives an empty text.
    const auto cratio = [](double second, bool calibrated = true) -> Text {
        return [=](const MeasureLabelFormatter& f) { return f.getCRatioText("CT", calibrated, 120, second); };
    };
    // 36 / 120 gives 0.30, written as a plain number rather than in percent. A second width of 0
    // drops the ratio as above.
    const auto evans = [](double second, bool calibrated = true) -> Text {
        return
            [=](const MeasureLabelFormatter& f) { return f.getEvansIdxText("CT", calibrated, 36, second); };
    };
    // Axes and cardiothoracic widths follow this flag, while the Evans widths stay in mm. The bare
    // axes product is converted as well, 4 x 2 = 8.00, unlike the bare product of a region.
    const Adjust lengthInCm = [](MeasureLabelFormatter& f) { f.lengthInCm = 1; };
    // Works on the default path's show flags. The x between the axes goes with the short axis,
    // leaving "40.00 = 800.00 mm".
    const Adjust noShortAxis = [](MeasureLabelFormatter& f) { f.axis.shortAxis.show = false; };
    // Switches off the widths of both ratio texts, so the same function serves the two groups of
    // rows; what remains is the ratio alone.
    const Adjust widthsHidden = [](MeasureLabelFormatter& f) {
        f.cratio.showWidths = false;
        f.evans.showWidths = false;
    };
    constexpr int kPos = MeasureGroup::Pos;
    constexpr int kAxis = MeasureGroup::Axis;
    constexpr int kCRatio = MeasureGroup::CRatio;
    constexpr int kEvans = MeasureGroup::EvansIdx;
    // On one line the axes are written long before short whatever the entry's order, but one item
    // per line follows the entry. The ratio texts join the two widths with a slash as one item, so
    // an entry that puts the ratio first gives "CTR:40.0 % H:120.00 px/B:300.00 px".
    runCases({
        {"density line", Path::None, 1, 0, {}, density, "40.3 HU X:12,Y:34 X:-80,Y:-90.5,Z:50.1235"},
        {"density bare", Path::Entry, 3, kPos, {F::Pos3D}, density, "40.3"},
        {"density entry order",
         Path::DefaultEntry,
         2,
         kPos,
         {F::Pos3D, F::PosDensity},
         density,
         "X:-80,Y:-90.5,Z:50.1235\n40.3 HU"},
        {"density hidden", Path::None, 4, 0, {}, density, ""},

        {"axes line", Path::None, 1, 0, {}, axes(true), "40.00x20.00 = 800.00 mm"},
        {"axes line in cm", Path::None, 1, 0, {}, axes(false), "4.00x2.00 = 8.00 cm", lengthInCm},
        {"axes line: the entry's order does not matter",
         Path::Entry,
         1,
         kAxis,
         {F::AxisShort, F::AxisLong},
         axes(false, false),
         "40.00x20.00 px"},
        {"axes line, short axis alone", Path::Entry, 1, kAxis, {F::AxisShort}, axes(false), "20.00 mm"},
        {"axes line, long axis and product",
         Path::None,
         1,
         0,
         {},
         axes(false),
         "40.00 = 800.00 mm",
         noShortAxis},
        {"axes bare product", Path::Entry, 3, kAxis, {F::AxisShort}, axes(true), "8.00", lengthInCm},
        {"axes per line without the hidden product",
         Path::None,
         2,
         0,
         {},
         axes(true),
         "L:40.00 mm\nS:20.00 mm"},
        {"axes per line in the entry's order",
         Path::Entry,
         2,
         kAxis,
         {F::AxisShort, 9, F::AxisProduct, F::AxisLong},
         axes(false),
         "S:20.00 mm\nP:800.00 mm\nL:40.00 mm"},
        {"axes hidden", Path::Entry, 4, kAxis, {F::AxisShort}, axes(false), ""},

        {"cardiothoracic ratio line",
         Path::None,
         1,
         0,
         {},
         cratio(300),
         "H:120.00 mm/B:300.00 mm/CTR:40.0 %"},
        {"cardiothoracic ratio per line in cm",
         Path::None,
         2,
         0,
         {},
         cratio(300),
         "H:12.00 cm\nB:30.00 cm\nCTR:40.0 %",
         lengthInCm},
        {"cardiothoracic ratio without the second width", Path::None, 1, 0, {}, cratio(0), "H:120.00 mm"},
        {"cardiothoracic ratio widths hidden", Path::None, 2, 0, {}, cratio(300), "CTR:40.0 %", widthsHidden},
        {"cardiothoracic ratio bare", Path::None, 3, 0, {}, cratio(300), "40.0"},
        {"cardiothoracic ratio bare without the second width",
         Path::Entry,
         3,
         kCRatio,
         {F::CRatioRatio},
         cratio(0),
         ""},
        {"cardiothoracic ratio entry order",
         Path::Entry,
         1,
         kCRatio,
         {F::CRatioRatio, F::CRatioDistance},
         cratio(300, false),
         "CTR:40.0 % H:120.00 px/B:300.00 px"},
        {"cardiothoracic ratio entry without the second width",
         Path::Entry,
         2,
         kCRatio,
         {F::CRatioRatio, F::CRatioDistance},
         cratio(0),
         "H:120.00 mm"},

        {"Evans index line, widths not converted",
         Path::None,
         1,
         0,
         {},
         evans(120),
         "IN:36.0 mm/OUT:120.0 mm/EI:0.30",
         lengthInCm},
        {"Evans index per line uncalibrated",
         Path::None,
         2,
         0,
         {},
         evans(120, false),
         "IN:36.0 px\nOUT:120.0 px\nEI:0.30"},
        {"Evans index without the second width", Path::None, 1, 0, {}, evans(0), "IN:36.0 mm"},
        {"Evans index bare", Path::DefaultEntry, 3, kEvans, {F::EvansDistance}, evans(120), "0.30"},
        {"Evans index bare without the second width", Path::None, 3, 0, {}, evans(0), ""},
        {"Evans index entry",
         Path::Entry,
         2,
         kEvans,
         {F::EvansRatio, F::EvansDistance},
         evans(120),
         "EI:0.30\nIN:36.0 mm\nOUT:120.0 mm"},
        {"Evans index widths hidden", Path::None, 1, 0, {}, evans(120), "EI:0.30", widthsHidden},
    });
}

namespace {

VoiLabelSettings voiSettings() {
    VoiLabelSettings s;
    // The order must match the item numbers of VoiLabelSettings, since the loop pairs label and
    // item by index. It also needs at least Count entries, or the loop would read past the end of
    // the array.
    const char* labels[] = {"V:", "D:", "ave", "med", "min", "max", "SD:", "PK:", "MTV:", "TLG:", "CA:"};
    for (int i = 0; i < VoiLabelSettings::Count; ++i)
        s.items[static_cast<std::size_t>(i)] = {true, labels[i], 1, 4};
    // For the volume this number counts significant digits, not decimals: 1234.5 with 3 reads
    // 1.23e+03.
    s.items[VoiLabelSettings::Volume].precision = 3;
    return s;
}

// Listed in the same item order as the labels above, starting with volume and diameter; a value
// moved here would appear under another label.
const VoiLabelSettings::Values kVoiValues = {1234.5,  13.3,  10.25,  10,  2,   20,
                                             3.14159, 15.05, 0.0123, 0.9, 12.5};

// Works on a copy of the shared values, so a row can replace the PEAK, for example by NaN, without
// changing it for the others. The result is captured by value and can outlive the call.
Text voi(bool calibrated, bool areaOnly, double peak = 15.05) {
    VoiLabelSettings::Values values = kVoiValues;
    values[VoiLabelSettings::Peak] = peak;
    return [=](const MeasureLabelFormatter& f) { return f.getVoiText("CT", calibrated, areaOnly, values); };
}

} // namespace

TEST(MeasureLabelFormatterItems, VolumeOfInterest) {
    // The formatters keep a pointer to these settings, so they are declared ahead of the table and
    // live until the end of the test.
    const VoiLabelSettings settings = voiSettings();
    const Adjust attach = [&](MeasureLabelFormatter& f) {
        f.voiSettings = &settings;
        f.lengthInCm = 1; // never applies to the VOI values
    };
    const Adjust someShown = [&](MeasureLabelFormatter& f) {
        attach(f);
        // Static because the formatter keeps the pointer after this function has returned; an
        // ordinary local would leave it dangling. The settings are copied in afresh on each call,
        // so nothing carries over from an earlier one.
        static VoiLabelSettings few;
        few = settings;
        for (auto& item : few.items)
            item.show = false;
        few.items[VoiLabelSettings::Diameter].show = true;
        few.items[VoiLabelSettings::Max].show = true;
        // Shown by its flag, yet absent from the expected texts: the table runs with the VOI PEAK
        // type off, and that outranks the show flag.
        few.items[VoiLabelSettings::Peak].show = true;
        f.voiSettings = &few;
    };
    // Stands for a PEAK that has not been computed. In the table the item is absent anyway;
    // further down it makes the text say "Processing...".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int kVoi = MeasureGroup::Voi;
    using V = VoiLabelSettings;
    // Bare mode here writes the first item that can be written, label and unit included, rather
    // than a plain number. In an area-only region volume and diameter keep their values, while the
    // other items shrink to their labels, or vanish on a single line. Positions such as 42 and -1
    // must be rejected before they are used as an index. Without attached settings the text is
    // empty.
    runCases({
        {"default line, volumes with significant digits, PEAK off",
         Path::None,
         1,
         0,
         {},
         voi(true, false),
         "V:1.23e+03 mm3 D:13.3 mm ave10.3 med10.0 min2.0 max20.0 SD:3.1 MTV:0.0 mm3 TLG:0.9 CA:12.5",
         attach},
        {"uncalibrated: no units", Path::None, 3, 0, {}, voi(false, false), "V:1.23e+03", attach},
        {"bare keeps label and unit",
         Path::DefaultEntry,
         3,
         kVoi,
         {V::Max, V::Volume},
         voi(true, false),
         "max20.0",
         attach},
        {"PEAK absent while the VOI PEAK type is 0",
         Path::Entry,
         2,
         kVoi,
         {V::Peak, V::Sd},
         voi(true, false, nan),
         "SD:3.1",
         attach},
        {"area only on one line: volume and diameter",
         Path::None,
         1,
         0,
         {},
         voi(true, true),
         "V:1.23e+03 mm3 D:13.3 mm",
         attach},
        {"area only per line: the other labels",
         Path::Entry,
         2,
         kVoi,
         {V::Ave, V::Diameter, V::Mtv},
         voi(true, true),
         "ave\nD:13.3 mm\nMTV:",
         attach},
        {"area only bare: the first writable item",
         Path::Entry,
         3,
         kVoi,
         {V::Ave, V::Diameter},
         voi(true, true),
         "D:13.3 mm",
         attach},
        {"area only default per line", Path::None, 2, 0, {}, voi(false, true), "D:13.3\nmax", someShown},
        {"default bare skips what is not shown",
         Path::None,
         3,
         0,
         {},
         voi(true, false),
         "D:13.3 mm",
         someShown},
        {"entry positions of no item skipped",
         Path::Entry,
         1,
         kVoi,
         {42, -1, V::CutoffAve},
         voi(true, false),
         "CA:12.5",
         attach},
        {"mode 4 hidden", Path::Entry, 4, kVoi, {V::Volume}, voi(true, false), "", attach},
        {"mode 0 hidden", Path::None, 0, 0, {}, voi(true, false), "", attach},
        {"without VOI settings", Path::None, 1, 0, {}, voi(true, false), ""},
    });
    // The PEAK exists while the VOI PEAK type is on.
    MeasureSettings on;
    on.voiPeakType = 2;
    // Set up after the table, because runCases puts its own settings in place for each row. This
    // guard lasts to the end of the test and covers the direct calls below.
    const ScopedMeasureSettings scoped(on);
    MeasureLabelFormatter f = makeFormatter();
    f.voiSettings = &settings;
    f.entries["CT"] = entryOf(1, kVoi, {V::Peak, V::Volume});
    // A NaN is reported as still being worked on instead of being printed as a number, and the
    // items after it are written as usual.
    EXPECT_EQ(voi(true, false, nan)(f), "PK:Processing... V:1.23e+03 mm3");
    EXPECT_EQ(voi(true, false)(f), "PK:15.1 V:1.23e+03 mm3");

    // The threshold items count by their show flags alone.
    EXPECT_TRUE(f.hasVoiThresholdItems());
    VoiLabelSettings none = settings;
    for (int item : {V::Mtv, V::Tlg, V::CutoffAve})
        none.items[static_cast<std::size_t>(item)].show = false;
    f.voiSettings = &none;
    // The entry lists two threshold items, but their show flags are off. The answer must stay
    // false, so it cannot have come from the entry's list.
    f.entries["CT"] = entryOf(1, kVoi, {V::Mtv, V::Tlg});
    EXPECT_FALSE(f.hasVoiThresholdItems());
    // The formatter points at none, so this change takes effect without attaching it again. One
    // shown item out of the three is enough.
    none.items[V::Tlg].show = true;
    EXPECT_TRUE(f.hasVoiThresholdItems());
    // Without settings there are no items to ask about, so the query has to check the pointer
    // before using it.
    f.voiSettings = nullptr;
    EXPECT_FALSE(f.hasVoiThresholdItems());
}
