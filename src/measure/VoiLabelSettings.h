#pragma once

#include <array>
#include <string>

struct MeasureLabelEntry;

/// The label settings of the items of a volume of interest (group "VOI"): per item a show
/// flag, a label and a number style. Volume and MTV are always written with significant
/// digits. The values are never converted; volumes carry " mm3" and the diameter " mm" on
/// calibrated images, nothing otherwise.
class VoiLabelSettings {
public:
    /// The items in the order of the group's names and of the values record.
    enum Item : int { Volume, Diameter, Ave, Median, Min, Max, Sd, Peak, Mtv, Tlg, CutoffAve, Count };

    struct ItemSetting {
        bool show = false;
        std::string label;
        int precision = 2;
        int rounding = 4;
    };
    /// The eleven values in item order.
    using Values = std::array<double, Count>;

    std::array<ItemSetting, Count> items;

    /// The entry path: the entry's VOI list by its mode (1 to 3); without an entry the default
    /// path with defaultMode and the show flags.
    std::string getText(const MeasureLabelEntry* entry, bool calibrated, int defaultMode, bool areaOnly,
                        const Values& values) const;
    std::string getDefaultText(int mode, bool calibrated, bool areaOnly, const Values& values) const;
    /// MTV, TLG or CUTOFFAVE is shown.
    bool hasThresholdItems() const;

private:
    /// The item's value with its label and, when calibrated, its unit.
    std::string itemText(int item, bool calibrated, const Values& values) const;
    /// Whether the item exists now (PEAK only while the VOI PEAK type is on).
    static bool exists(int item);
    /// Whether an area-only result writes the item's number.
    static bool writtenFor(int item, bool areaOnly);
};
