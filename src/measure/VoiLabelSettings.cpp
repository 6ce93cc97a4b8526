/*
 * Builds the label text of a volume of interest, either from an entry's own item list or from the
 * show flags in item order. Both paths use the same filters: exists drops items that are unknown
 * or switched off, writtenFor decides whether the number may appear, and itemText formats it. A
 * mode outside 1 to 3 gives an empty text.
 */
#include "measure/VoiLabelSettings.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSettings.h"

namespace {

const char* unitOf(int item) {
    switch (item) {
    case VoiLabelSettings::Volume:
    case VoiLabelSettings::Mtv:
        return " mm3";
    case VoiLabelSettings::Diameter:
        return " mm";
    default:
        return "";
    }
}

} // namespace

bool VoiLabelSettings::exists(int item) {
    return item >= 0 && item < Count && (item != Peak || getMeasureSettings().voiPeakType != 0);
}

bool VoiLabelSettings::writtenFor(int item, bool areaOnly) {
    return !areaOnly || item == Volume || item == Diameter;
}

std::string VoiLabelSettings::itemText(int item, bool calibrated, const Values& values) const {
    // Indexed without a range check, so callers must pass the item through exists first.
    const ItemSetting& setting = items[static_cast<std::size_t>(item)];
    const bool significant = item == Volume || item == Mtv;
    // Volume and MTV ignore their stored rounding, while their stored precision is still passed
    // on.
    const int rounding = significant ? MeasureLabelFormatter::kSignificantDigits : setting.rounding;
    // The text of a PEAK that is still being computed.
    const std::string processing = item == Peak ? util::getMessage(msg::kProcessing) : std::string();
    return MeasureLabelFormatter::formatValue(
        setting.precision, rounding, values[static_cast<std::size_t>(item)], setting.label,
        calibrated ? unitOf(item) : "", item == Peak ? &processing : nullptr);
}

std::string VoiLabelSettings::getText(const MeasureLabelEntry* entry, bool calibrated, int defaultMode,
                                      bool areaOnly, const Values& values) const {
    if (!entry)
        return getDefaultText(defaultMode, calibrated, areaOnly, values);
    const int mode = entry->displayMode;
    std::string text;
    if (mode < 1 || mode > 3)
        return text;
    for (int item : entry->items[MeasureGroup::Voi]) {
        // Tested before any indexing, so a number outside 0 to Count - 1 in the entry's list is
        // skipped.
        if (!exists(item))
            continue;
        if (writtenFor(item, areaOnly)) {
            MeasureLabelFormatter::appendItem(text, mode, itemText(item, calibrated, values));
            // Mode 3 ends at the first item that can be written: an area-only list of Peak, then
            // Volume gives just the volume.
            if (mode == 3)
                break;
        } else if (mode == 2) {
            // In mode 2 an item without a number still contributes its bare label; modes 1 and 3
            // leave it out.
            MeasureLabelFormatter::appendItem(text, mode, items[static_cast<std::size_t>(item)].label);
        }
    }
    return text;
}

std::string VoiLabelSettings::getDefaultText(int mode, bool calibrated, bool areaOnly,
                                             const Values& values) const {
    std::string text;
    if (mode < 1 || mode > 3)
        return text;
    for (int item = 0; item < Count; ++item) {
        if (!items[static_cast<std::size_t>(item)].show || !exists(item))
            continue;
        if (writtenFor(item, areaOnly)) {
            MeasureLabelFormatter::appendItem(text, mode, itemText(item, calibrated, values));
            if (mode == 3)
                return text;
        } else if (mode == 2) {
            MeasureLabelFormatter::appendItem(text, mode, items[static_cast<std::size_t>(item)].label);
        }
    }
    return text;
}

bool VoiLabelSettings::hasThresholdItems() const {
    return items[Mtv].show || items[Tlg].show || items[CutoffAve].show;
}
