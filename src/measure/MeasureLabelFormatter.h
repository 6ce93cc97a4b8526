#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "measure/VoiLabelSettings.h"

/// How one item of a measurement label is written: whether the default layout shows it, the
/// label before the number, the number's precision and rounding digit (see formatValue), and
/// the unit after it on calibrated and on uncalibrated images.
struct MeasureItemStyle {
    bool show = false;
    std::string label;
    int precision = 2;
    int rounding = 4;
    std::string unit;
    std::string pixelUnit;
};

/// Precision and rounding digit of a number (see MeasureLabelFormatter::formatValue).
struct MeasureNumberStyle {
    int precision = 2;
    int rounding = 4;
};

/// A show flag and the label written before the item's number.
struct MeasureShownItem {
    bool show = false;
    std::string label;
};

/// The item groups of the label settings; an item is named by its position in its group.
namespace MeasureGroup {
enum : int { Pos, Roi, Axis, CRatio, Echo, Perimeter, Qlv, Doppler, EA, Voi, EvansIdx, Count };
}

/// One display entry: the display mode and, per item group, the positions of the items to
/// show in the order to show them.
struct MeasureLabelEntry {
    int displayMode = 0;
    std::array<std::vector<int>, MeasureGroup::Count> items;
};

/// Turns the values of a measurement result into the label drawn beside its annotation, by the
/// display settings of a host: per Modality a display entry (the entry under the empty text is
/// the default one), per item a label, a number style and unit texts. Without an entry for the
/// Modality the default path applies: `displayMode` and the items' show flags.
///
/// Display modes: 0 no label, 1 one line (items separated by " "), 2 one item per line, 3 the
/// bare number, 4 the annotation's running number in place of the label (the texts are empty).
///
/// The settings are plain members that the host fills before it hands the formatter to a
/// painter; the text operations change nothing. While painting, the annotations write the
/// running number, the perfusion kind and its two flags.
class MeasureLabelFormatter {
public:
    // Item positions within their groups, in the order of the group's name list.
    enum PosItem : int { PosDensity, Pos2D, Pos3D };
    enum RoiItem : int { RoiArea, RoiAcross, RoiMin, RoiMax, RoiAve, RoiMedian, RoiTotal, RoiSd, RoiPeak };
    enum AxisItem : int { AxisShort, AxisLong, AxisProduct };
    enum CRatioItem : int { CRatioRatio, CRatioDistance };
    enum EchoItem : int { EchoDistance, EchoTime, EchoSpeed, EchoAccel };
    enum PerimeterItem : int { PerimeterLength, PerimeterArea, PerimeterLong, PerimeterShort };
    enum QlvItem : int { QlvEda, QlvEdv, QlvEsa, QlvEsv, QlvSv, QlvEf };
    enum DopplerItem : int { DopplerPeakV, DopplerMeanV, DopplerPeakPg, DopplerMeanPg, DopplerVti };
    enum EAItem : int { EAE, EAA, EARatio, EADt, EAPht };
    enum EvansItem : int { EvansRatio, EvansDistance };

    /// The rounding digit that writes a number with significant digits instead of decimals.
    static constexpr int kSignificantDigits = 2147483647;

    /// Item names filled from the group table, every style at precision 2 and rounding digit 4,
    /// everything else empty, off or 0.
    MeasureLabelFormatter();

    // Look-up.
    /// The entry under the Modality (exact, case-sensitive), else the default entry, else null.
    const MeasureLabelEntry* findEntry(const std::string& modality) const;
    /// The mode of findEntry's entry; displayMode when there is none. The type name is not used.
    int getDisplayMode(const std::string& modality, const std::string& typeName = {}) const;
    /// The position of the name in the group's list; -1 when absent or the group is out of range.
    int getItemIndex(int group, const std::string& name) const;

    // Numbers and units.
    /// label, the rounded value (util::roundOff by precision and rounding digit, then that many
    /// decimals) and unit, one after the other; with the rounding digit kSignificantDigits the
    /// value is written with max(precision, 1) significant digits. A value that is not finite
    /// gives the label followed by nonFinite (when given) and no unit.
    static std::string formatValue(int precision, int rounding, double value, const std::string& label,
                                   const std::string& unit, const std::string* nonFinite = nullptr);
    static std::string formatValue(int precision, int rounding, double value);
    /// Appends item to text, after " " (mode 1) or "\n" (other modes) when text is not empty.
    static void appendItem(std::string& text, int mode, const std::string& item);
    /// Appends a part that follows a label (a threshold, an SUV unit): directly in modes 1 and 3,
    /// on a line of its own in mode 2, not at all in the other modes.
    static void appendByMode(std::string& text, int mode, const std::string& part);
    /// The pressure gradient in mmHg of a velocity in cm/s: 4 × (v / 100)².
    static double pressureGradient(double velocity);
    std::string getLengthUnitText(bool calibrated) const;
    std::string getAreaUnitText(bool calibrated) const;
    double convertLength(bool calibrated, double value) const;
    double convertArea(bool calibrated, double value) const;
    double convertLengthProduct(bool calibrated, double value) const;

    // Texts of single values.
    std::string getDistanceText(const std::string& modality, bool calibrated, double length) const;
    std::string getAngleText(const std::string& modality, double angle) const;
    /// The angle text by displayMode alone.
    std::string getDefaultAngleText(double angle) const;
    std::string getRatioText(const std::string& modality, double ratio) const;
    std::string getEchoDistanceText(const std::string& modality, bool calibrated, double value) const;
    std::string getTimeText(const std::string& modality, bool calibrated, double value) const;
    std::string getSpeedText(const std::string& modality, bool calibrated, double value) const;
    std::string getAccelText(const std::string& modality, bool calibrated, double value) const;
    /// The three heights and, for a grade of 0 or more, the grade; by displayMode alone.
    std::string getVertebralText(bool calibrated, double anterior, double central, double posterior,
                                 int grade) const;

    // Texts of measurements of several items.
    struct RoiValues {
        bool calibrated = false;
        bool areaOnly = false;
        double area = 0;
        bool axesValid = false;
        double shortAxis = 0;
        double longAxis = 0;
        double minimum = 0;
        double maximum = 0;
        double mean = 0;
        double median = 0;
        double total = 0;
        double sd = 0;
        double peak = 0;
    };
    std::string getRoiText(const std::string& modality, const RoiValues& values) const;
    std::string getPerimeterText(const std::string& modality, bool calibrated, bool areaOnly, bool axesValid,
                                 double shortAxis, double longAxis, double area, double length) const;
    /// typeName "qlv_ed" or "qlv_es" chooses the phase; otherVolume is the other phase's volume.
    std::string getQlvText(const std::string& modality, bool calibrated, bool areaOnly,
                           const std::string& typeName, double area, double volume, double otherVolume,
                           double strokeVolume, double ejectionFraction) const;
    std::string getDopplerText(const std::string& modality, bool calibrated, bool areaOnly, double vti,
                               double peakVelocity, double meanVelocity) const;
    std::string getEAText(const std::string& modality, bool calibrated, double e, double a, double dt,
                          double pht) const;
    /// The density at a point; x and y its pixel, px, py and pz its patient position.
    std::string getDensityText(const std::string& modality, double density, int x, int y, double px,
                               double py, double pz) const;
    std::string getAxisText(const std::string& modality, bool calibrated, double longAxis, double shortAxis,
                            bool productHidden) const;
    std::string getCRatioText(const std::string& modality, bool calibrated, double first,
                              double second) const;
    std::string getEvansIdxText(const std::string& modality, bool calibrated, double first,
                                double second) const;
    /// The volume of interest's items by voiSettings; empty without them.
    std::string getVoiText(const std::string& modality, bool calibrated, bool areaOnly,
                           const VoiLabelSettings::Values& values) const;
    /// The VOI settings show MTV, TLG or CUTOFFAVE, whatever the entries list.
    bool hasVoiThresholdItems() const;

    // Settings.
    int displayMode = 0;
    int lengthInCm = 0; ///< calibrated lengths in cm (× 0.1) instead of mm
    int areaInCm2 = 0;  ///< calibrated areas in cm² (× 0.01) instead of mm²
    std::map<std::string, MeasureLabelEntry> entries;
    std::array<std::vector<std::string>, MeasureGroup::Count> itemNames;

    MeasureNumberStyle lengthStyle;
    std::string pixelLengthUnit;
    MeasureNumberStyle areaStyle;
    std::string pixelAreaUnit;
    MeasureNumberStyle pixelValueStyle;
    std::string pixelValueUnit;
    MeasureNumberStyle angleStyle;
    std::string angleUnit;
    std::string angleLabel;
    MeasureNumberStyle ratioStyle;
    std::string ratioUnit;
    std::string ratioLabel;
    MeasureNumberStyle sdStyle;
    MeasureNumberStyle peakStyle;

    struct CRatioSettings {
        bool showWidths = false;
        std::string firstLabel;
        std::string secondLabel;
        std::string ratioLabel;
    } cratio;
    struct AxisSettings {
        MeasureShownItem shortAxis;
        MeasureShownItem longAxis;
        MeasureShownItem product;
        std::string axisJoiner;    ///< between the two axes (also of the ROI's ACROSS)
        std::string productJoiner; ///< before the product in the one-line text
    } axis;
    struct RoiSettings {
        MeasureShownItem area;
        MeasureShownItem average;
        MeasureShownItem median;
        MeasureShownItem minimum;
        MeasureShownItem maximum;
        MeasureShownItem total;
        MeasureShownItem sd;
        MeasureShownItem peak;
        bool showAcross = false;
        std::string acrossFirstLabel;
        std::string acrossSecondLabel;
    } roi;
    struct PosSettings {
        bool showDensity = false;
        bool show2D = false;
        bool show3D = false;
    } pos;
    MeasureItemStyle echoDistance;
    MeasureItemStyle echoTime;
    MeasureItemStyle echoSpeed;
    MeasureItemStyle echoAccel;
    struct PerimeterStyles {
        MeasureItemStyle length;
        MeasureItemStyle area;
        MeasureItemStyle longAxis;
        MeasureItemStyle shortAxis;
    } perimeter;
    struct QlvStyles {
        MeasureItemStyle eda;
        MeasureItemStyle edv;
        MeasureItemStyle esa;
        MeasureItemStyle esv;
        MeasureItemStyle sv;
        MeasureItemStyle ef; ///< its unit is written on every image
    } qlv;
    struct DopplerStyles {
        MeasureItemStyle peakVelocity;
        MeasureItemStyle meanVelocity;
        MeasureItemStyle peakGradient;
        MeasureItemStyle meanGradient;
        MeasureItemStyle vti;
    } doppler;
    struct EAStyles {
        MeasureItemStyle e;
        MeasureItemStyle a;
        MeasureItemStyle ratio; ///< E / A; its unit is written on every image
        MeasureItemStyle dt;
        MeasureItemStyle pht;
    } ea;
    struct EvansSettings {
        MeasureNumberStyle ratioStyle;
        MeasureNumberStyle widthStyle;
        bool showWidths = false;
        std::string firstLabel;
        std::string secondLabel;
        std::string ratioLabel;
        std::string unit;
        std::string pixelUnit;
    } evans;

    /// The settings of the VOI items, owned by the host; none: VOI texts are empty.
    const VoiLabelSettings* voiSettings = nullptr;

    // Written by the annotations while they paint.
    int labelNumber = 0;            ///< running number of the annotation being drawn
    bool appendLabelNumber = false; ///< the default ROI and Doppler texts end with it
    bool showPerfusionKind = false; ///< the default ROI text begins with the perfusion kind name
    int perfusionKind = 0;

private:
    /// The mode and the entry's item list of a group (null list on the default path).
    struct Layout {
        int mode = 0;
        const std::vector<int>* items = nullptr;
    };
    Layout layoutOf(const std::string& modality, int group) const;
    std::string echoText(const std::string& modality, int item, const MeasureItemStyle& style,
                         bool calibrated, double value) const;
    std::string roiEntryText(const MeasureLabelEntry& entry, const RoiValues& v) const;
    std::string roiDefaultText(const RoiValues& v) const;
    std::string roiBareNumber(int item, const RoiValues& v) const;
    std::string widthsAndRatioText(const std::string& modality, bool calibrated, double first, double second,
                                   bool evansIndex) const;
};
