// The label formatter's look-up, numbers, units and the texts of single values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "TestFormatter.h"
#include "measure/MeasureLabelFormatter.h"
#include "support/TestSupport.h"

using measuretest::entryOf;
using measuretest::makeFormatter;

namespace measure_label_formatter_test {

// Passed as the rounding argument, it changes what precision means: significant digits instead of
// decimals, so 12.345 with 3 gives 12.3 and 1234.5 gives 1.23e+03.
constexpr int kSignificant = MeasureLabelFormatter::kSignificantDigits;
const double kInfinity = std::numeric_limits<double>::infinity();

// The steps build on each other: no entries, then one for CT, then the default entry, which serves
// modalities without an entry of their own. That is why ct finds nothing at first and the default
// entry later, while CT keeps its own mode 2.
TEST(MeasureLabelFormatter, FindsTheModalitysEntryThenTheDefaultEntry) {
    MeasureLabelFormatter f;
    f.displayMode = 3;
    EXPECT_EQ(f.findEntry("CT"), nullptr);
    EXPECT_EQ(f.getDisplayMode("CT", "distance"), 3) << "neither entry: the formatter's own mode";
    f.entries["CT"] = entryOf(2);
    EXPECT_EQ(f.getDisplayMode("CT"), 2);
    EXPECT_EQ(f.findEntry("ct"), nullptr) << "the look-up is case-sensitive";
    EXPECT_EQ(f.getDisplayMode("MR"), 3);
    f.entries[""] = entryOf(4);
    EXPECT_EQ(f.findEntry("ct"), &f.entries[""]);
    EXPECT_EQ(f.getDisplayMode("MR", "angle"), 4);
    EXPECT_EQ(f.getDisplayMode("CT"), 2);
}

// -1 answers a name that belongs to another group, differs in case or is empty, and a group number
// outside 0 to 10. AREA is the first item of group 1 and unknown to group 2.
TEST(MeasureLabelFormatter, ItemIndexIsThePositionInTheGroupsList) {
    const MeasureLabelFormatter f;
    const struct {
        int group;
        const char* name;
        int index;
    } cases[] = {{0, "DENSITY", 0},
                 {0, "3D", 2},
                 {1, "AREA", 0},
                 {1, "PEAK", 8},
                 {2, "PRODUCT", 2},
                 {3, "DISTANCE", 1},
                 {4, "ACCEL", 3},
                 {5, "PERIMETER_SHORT", 3},
                 {6, "EF", 5},
                 {7, "EPAKV", 0},
                 {8, "E_A", 2},
                 {9, "CUTOFFAVE", 10},
                 {10, "EVANSIDX_DISTANCE", 1},
                 {2, "AREA", -1},
                 {1, "area", -1},
                 {11, "AREA", -1},
                 {-1, "AREA", -1},
                 {1, "", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(f.getItemIndex(c.group, c.name), c.index) << c.group << " " << c.name;
}

TEST(MeasureLabelFormatter, FormatsValuesByPrecisionRoundingDigitAndLabel) {
    const std::string processing = "Processing...";
    const struct {
        int precision;
        int rounding;
        double value;
        const char* label;
        const char* unit;
        const std::string* nonFinite;
        const char* text;
    } cases[] = {
        {1, 4, 1.25, "50%", "", nullptr, "50%1.3"}, // a percent sign in the label is no format
        {1, 4, 1.25, "%s%n%d", " %", nullptr, "%s%n%d1.3 %"},
        {1, 0, 1.21, "", "", nullptr, "1.3"}, // digit 0 rounds up any remainder of a tenth
        {1, 4, 1.25, "", "", nullptr, "1.3"},
        {1, 9, 1.29, "", "", nullptr, "1.2"},   // digit 9 cuts off
        {1, 4, -1.25, "", "", nullptr, "-1.2"}, // halves go up, not away from zero
        {2, 4, 1.005, "", "", nullptr, "1.00"},
        {0, 4, 2.5, "n=", " mm", nullptr, "n=3 mm"},
        {-3, 4, 2.5, "", "", nullptr, "3"},
        {3, kSignificant, 1234.5, "V:", " mm3", nullptr, "V:1.23e+03 mm3"},
        {3, kSignificant, 12.345, "", "", nullptr, "12.3"},
        {0, kSignificant, 1234.5, "", "", nullptr, "1e+03"},
        {1, kSignificant, 7.6, "", "", nullptr, "8"},
        {2, 4, kInfinity, "L:", " mm", nullptr, "L:"},
        {2, 4, std::nan(""), "PEAK:", "", &processing, "PEAK:Processing..."},
        {3, kSignificant, -kInfinity, "V:", " mm3", nullptr, "V:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasureLabelFormatter::formatValue(c.precision, c.rounding, c.value, c.label, c.unit,
                                                     c.nonFinite),
                  c.text)
            << c.value << " " << c.precision << " " << c.rounding;
}

TEST(MeasureLabelFormatter, RoundingAgreesWithTheSameFloorInPython) {
    std::mt19937_64 random(53);
    std::uniform_real_distribution<double> magnitude(-2000, 2000);
    std::ostringstream input;
    input.precision(17);
    std::vector<std::string> ours;
    for (int i = 0; i < 600; ++i) {
        // Values on and near the halves of the last place, where the rounding digit decides.
        const int precision = i % 5;
        // i % 5 picks the precision and i / 5 the digit, 0, 4 or 9. Together with the even and odd
        // values below, the pattern repeats after 30 steps, so each combination comes 20 times.
        const int rounding = (i / 5) % 3 == 0 ? 0 : (i / 5) % 3 == 1 ? 4 : 9;
        double value = magnitude(random);
        // Even steps keep one decimal more than will be printed, so the digit to be cut can be a
        // 5: at precision 1 a value such as 12.35. Odd steps leave the value as drawn.
        if (i % 2 == 0)
            value = std::round(value * std::pow(10, precision + 1)) / std::pow(10, precision + 1);
        input << precision << ' ' << rounding << ' ' << value << '\n';
        ours.push_back(MeasureLabelFormatter::formatValue(precision, rounding, value));
    }
    // Works on the 17 printed digits, which give back the same double, so that ties can fall alike
    // on both sides. The texts are compared, not the numbers, which also checks the count of
    // decimals.
    const char* script = R"(import math, sys
for line in sys.stdin:
    p, r, v = line.split()
    p, r, v = int(p), int(r), float(v)
    rounded = math.floor(v * 10.0 ** p + (9 - r) * 0.1) / 10.0 ** p
    print('%.*f' % (p, rounded))
)";
    const kytest::RunResult result = kytest::runPython(script, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    std::string line;
    for (const std::string& text : ours) {
        ASSERT_TRUE(std::getline(answers, line));
        EXPECT_EQ(text, line);
    }
}

// Lengths shrink by 10 and areas by 100: 25 mm is 2.5 cm, 25 mm2 is 0.25 cm2. A product of two
// lengths scales like an area. Without calibration the unit is pixels and both cm switches, still
// on at that point, must change nothing.
TEST(MeasureLabelFormatter, UnitsAndConversionsFollowTheCalibrationAndTheCmSwitches) {
    MeasureLabelFormatter f = makeFormatter();
    EXPECT_EQ(f.getLengthUnitText(true), " mm");
    EXPECT_EQ(f.getAreaUnitText(true), " mm2");
    EXPECT_DOUBLE_EQ(f.convertLength(true, 25), 25);
    EXPECT_DOUBLE_EQ(f.convertArea(true, 25), 25);
    EXPECT_DOUBLE_EQ(f.convertLengthProduct(true, 25), 25);
    f.lengthInCm = 1;
    f.areaInCm2 = 1;
    EXPECT_EQ(f.getLengthUnitText(true), " cm");
    EXPECT_EQ(f.getAreaUnitText(true), " cm2");
    EXPECT_DOUBLE_EQ(f.convertLength(true, 25), 2.5);
    EXPECT_DOUBLE_EQ(f.convertArea(true, 25), 0.25);
    EXPECT_DOUBLE_EQ(f.convertLengthProduct(true, 25), 0.25);
    EXPECT_EQ(f.getLengthUnitText(false), " px");
    EXPECT_EQ(f.getAreaUnitText(false), " px2");
    EXPECT_DOUBLE_EQ(f.convertLength(false, 25), 25);
    EXPECT_DOUBLE_EQ(f.convertArea(false, 25), 25);
    EXPECT_DOUBLE_EQ(f.convertLengthProduct(false, 25), 25);
}

/// Where a text takes its mode from: the modality's own entry, the default entry, or neither
/// (the formatter's display mode and the show flags).
enum class Path { Entry, DefaultEntry, None };

/// The formatter set up so that modality "CT" meets the mode on the given path; the entry lists
/// only the ECHO positions given.
MeasureLabelFormatter formatterFor(Path path, int mode, std::vector<int> echoItems = {0, 1, 2, 3}) {
    MeasureLabelFormatter f = makeFormatter();
    // On in each case, so that the texts show which of them convert: 12.3456 mm turns into 1.23 cm
    // for the plain distance, while the bare number and the echo distance stay in mm.
    f.lengthInCm = 1;
    // The sources that should lose get a mode of their own: 2 in the formatter and the default
    // entry when CT has its entry, 1 under MR when the default entry decides. A look-up that took
    // the wrong one would then give another text where the case expects mode 0, 3 or 4.
    f.displayMode = path == Path::None ? mode : 2;
    if (path == Path::Entry) {
        f.entries["CT"] = entryOf(mode, MeasureGroup::Echo, echoItems);
        f.entries[""] = entryOf(2);
    } else if (path == Path::DefaultEntry) {
        f.entries["MR"] = entryOf(1);
        f.entries[""] = entryOf(mode, MeasureGroup::Echo, echoItems);
    }
    return f;
}

struct TextCase {
    const char* name;
    Path path;
    // 0 and 4 give no text, 1 and 2 the number with its unit and any label, and 3 the bare number.
    int mode;
    std::function<std::string(const MeasureLabelFormatter&)> text;
    const char* expected;
    // Positions in the echo list: 0 distance, 1 time, 2 speed, 3 acceleration. On the paths with
    // an entry, an item missing from it stays hidden, even in mode 3; without an entry the show
    // flags decide. Cases that leave this out list all four.
    std::vector<int> echoItems = {0, 1, 2, 3};
};

TEST(MeasureLabelFormatter, SingleValueTextsByModeAndPath) {
    const auto distance = [](bool calibrated) {
        return [=](const MeasureLabelFormatter& f) { return f.getDistanceText("CT", calibrated, 12.3456); };
    };
    const auto angle = [](const MeasureLabelFormatter& f) { return f.getAngleText("CT", 45.25); };
    // Takes its mode from the formatter's displayMode, not from the entries: on the Entry path
    // that is 2, so the text appears though the CT entry says 0.
    const auto defaultAngle = [](const MeasureLabelFormatter& f) { return f.getDefaultAngleText(45.25); };
    const auto ratio = [](const MeasureLabelFormatter& f) { return f.getRatioText("CT", 75); };
    const auto echoDistance = [](bool calibrated) {
        return
            [=](const MeasureLabelFormatter& f) { return f.getEchoDistanceText("CT", calibrated, 12.3456); };
    };
    const auto time = [](const MeasureLabelFormatter& f) { return f.getTimeText("CT", true, 1.23456); };
    const auto speed = [](const MeasureLabelFormatter& f) { return f.getSpeedText("CT", true, 80.04); };
    // Cut, not rounded: 2.999 to two decimals gives 2.99, where rounding would give 3.00.
    const auto accel = [](const MeasureLabelFormatter& f) { return f.getAccelText("CT", false, 2.999); };
    const TextCase cases[] = {
        {"distance, no label", Path::Entry, 0, distance(true), ""},
        {"distance, running number", Path::Entry, 4, distance(true), ""},
        {"distance bare in mm although lengths are in cm", Path::Entry, 3, distance(true), "12.35"},
        {"distance in cm", Path::Entry, 1, distance(true), "1.23 cm"},
        {"distance in cm per line", Path::DefaultEntry, 2, distance(true), "1.23 cm"},
        {"distance in pixels", Path::None, 1, distance(false), "12.35 px"},
        {"distance without label, no entry", Path::None, 0, distance(true), ""},
        {"angle", Path::Entry, 1, angle, "ANG:45.3 deg"},
        {"angle bare", Path::DefaultEntry, 3, angle, "45.3"},
        {"angle hidden", Path::None, 4, angle, ""},
        {"default angle ignores the entries", Path::Entry, 0, defaultAngle, "ANG:45.3 deg"},
        {"default angle by the display mode", Path::None, 3, defaultAngle, "45.3"},
        {"default angle hidden", Path::None, 0, defaultAngle, ""},
        {"ratio", Path::Entry, 2, ratio, "R:75.0 %"},
        {"ratio bare", Path::None, 3, ratio, "75.0"},
        {"echo distance", Path::Entry, 1, echoDistance(true), "D:12.35 mm"},
        {"echo distance uncalibrated", Path::DefaultEntry, 2, echoDistance(false), "D:12.35 px"},
        {"echo distance bare", Path::Entry, 3, echoDistance(true), "12.35"},
        {"echo item missing from the list, even bare", Path::Entry, 3, time, "", {0, 3}},
        {"echo item missing from the default entry's list", Path::DefaultEntry, 1, time, "", {3}},
        {"echo item listed", Path::Entry, 2, time, "T:1.235 s", {1}},
        {"echo item hidden on the default path", Path::None, 1, speed, ""},
        {"echo item shown on the default path", Path::None, 1, time, "T:1.235 s"},
        {"echo item listed though its show flag is off", Path::Entry, 1, speed, "V:80.0 cm/s", {2}},
        {"acceleration cut off", Path::None, 2, accel, "Acc:2.99 px"},
        {"echo hidden by mode 0", Path::Entry, 0, echoDistance(true), ""},
        {"echo hidden by mode 4", Path::None, 4, time, ""},
    };
    for (const TextCase& c : cases) {
        const MeasureLabelFormatter f = formatterFor(c.path, c.mode, c.echoItems);
        EXPECT_EQ(c.text(f), c.expected) << c.name;
    }
}

// A negative grade is left out, while 0 is shown like the others. Mode 1 puts the parts on one
// line, mode 2 one to a line, and mode 3 gives the three heights bare, without the grade even when
// there is one.
TEST(MeasureLabelFormatter, VertebralTextByTheDisplayModeAlone) {
    const struct {
        int mode;
        bool calibrated;
        int grade;
        const char* text;
    } cases[] = {
        {1, true, 2, "A:20.04 mm / C:15.00 mm / P:19.96 mm / Grade:2"},
        {1, true, 0, "A:20.04 mm / C:15.00 mm / P:19.96 mm / Grade:0"},
        {1, true, -1, "A:20.04 mm / C:15.00 mm / P:19.96 mm"},
        {2, false, 3, "A:20.04 px\nC:15.00 px\nP:19.96 px\nGrade:3"},
        {2, true, -1, "A:20.04 mm\nC:15.00 mm\nP:19.96 mm"},
        {3, true, 2, "20.04\n15.00\n19.96"},
        {0, true, 2, ""},
        {4, true, 2, ""},
    };
    for (const auto& c : cases) {
        MeasureLabelFormatter f = makeFormatter();
        f.displayMode = c.mode;
        // Mode 0 would empty the text if it were used, so the full texts expected for modes 1 to 3
        // show that the entries play no part.
        f.entries[""] = entryOf(0); // never looked up
        EXPECT_EQ(f.getVertebralText(c.calibrated, 20.04, 15, 19.96, c.grade), c.text)
            << c.mode << " " << c.grade;
    }
    MeasureLabelFormatter f = makeFormatter();
    f.displayMode = 1;
    f.lengthInCm = 1;
    EXPECT_EQ(f.getVertebralText(true, 20.04, 15, 19.96, -1), "A:2.00 cm / C:1.50 cm / P:2.00 cm");
}

} // namespace measure_label_formatter_test
