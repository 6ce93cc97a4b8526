/*
 * Copies and compares whole display profiles and translates their parts into the settings
 * structures that images ask for. Parts and overlay lists are owned pointers that may be null, and
 * the helpers at the top carry that state through: a missing part stays missing in a copy and
 * equals only another missing one. The getters fill the caller's structure from one part and
 * report by their result whether that part exists.
 */
#include "profiles/ProfileData.h"

namespace {

// Works for each part type whose clone returns a unique_ptr of the same type; a null part gives
// null.
template <typename Part> std::unique_ptr<Part> cloneOf(const std::unique_ptr<Part>& part) {
    return part ? part->clone() : nullptr;
}

std::unique_ptr<OverlayList> copyOfList(const std::unique_ptr<OverlayList>& list, int defaultEntries) {
    if (!list)
        return nullptr;
    // The default entries made here are replaced at once by assign; the count matters only because
    // the new list remembers it for getDefaultEntries.
    auto copy = std::make_unique<OverlayList>(defaultEntries);
    copy->assign(*list);
    return copy;
}

// Compares contents when both exist; otherwise the two are equal only if both are missing.
template <typename Part> bool samePart(const std::unique_ptr<Part>& a, const std::unique_ptr<Part>& b) {
    return a && b ? *a == *b : !a && !b;
}

} // namespace

ProfileData::ProfileData(bool withoutParts) {
    if (withoutParts)
        return;
    layout = std::make_unique<ProfileLayout>();
    scaling = std::make_unique<ProfileScaling>();
    wwwlInit = std::make_unique<ProfileWWWLInit>();
    wwwlEdit = std::make_unique<ProfileWWWLEdit>();
    recon = std::make_unique<ProfileRecon>();
    fusion = std::make_unique<ProfileFusion>();
    // The entry counts 5, 1 and 1 are repeated in copyFrom and must be changed in both places, or
    // a copy would report another default count than a fresh profile.
    overlays = std::make_unique<OverlayList>(5);
    overlays2 = std::make_unique<OverlayList>(1);
    overlays3 = std::make_unique<OverlayList>(1);
}

std::unique_ptr<ProfileData> ProfileData::clone() const {
    // The new profile starts with default parts, which copyFrom then replaces or, where this
    // profile has none, removes.
    auto copy = std::make_unique<ProfileData>();
    copy->copyFrom(*this);
    return copy;
}

void ProfileData::copyFrom(const ProfileData& other) {
    texts = other.texts;
    number1 = other.number1;
    number2 = other.number2;
    flag1 = other.flag1;
    // Each assignment frees the part held before, so pointers and references into the old parts
    // end here.
    layout = cloneOf(other.layout);
    scaling = cloneOf(other.scaling);
    wwwlInit = cloneOf(other.wwwlInit);
    wwwlEdit = cloneOf(other.wwwlEdit);
    recon = cloneOf(other.recon);
    fusion = cloneOf(other.fusion);
    overlays = copyOfList(other.overlays, 5);
    overlays2 = copyOfList(other.overlays2, 1);
    overlays3 = copyOfList(other.overlays3, 1);
    windowSourceMode = other.windowSourceMode;
    options = other.options;
    number3 = other.number3;
    flag2 = other.flag2;
}

// Covers the same members as copyFrom; a new member has to be added to both, or copies lose it or
// differences go unnoticed.
bool ProfileData::operator==(const ProfileData& other) const {
    return texts == other.texts && number1 == other.number1 && number2 == other.number2 &&
           flag1 == other.flag1 && samePart(layout, other.layout) && samePart(scaling, other.scaling) &&
           samePart(wwwlInit, other.wwwlInit) && samePart(wwwlEdit, other.wwwlEdit) &&
           samePart(recon, other.recon) && samePart(fusion, other.fusion) &&
           samePart(overlays, other.overlays) && samePart(overlays2, other.overlays2) &&
           samePart(overlays3, other.overlays3) && windowSourceMode == other.windowSourceMode &&
           options == other.options && number3 == other.number3 && flag2 == other.flag2;
}

// Without a layout part the result is false and the caller's rule keeps its values.
bool ProfileData::getThumbnailRule(ThumbnailRule& rule) const {
    if (!layout)
        return false;
    rule.mode = layout->thumbnailPositionMode;
    rule.position = layout->thumbnailPosition;
    rule.altMode = layout->altThumbnailPositionMode;
    rule.altPosition = layout->altThumbnailPosition;
    rule.useAlt = layout->useAltThumbnailPosition != 0;
    return true;
}

// Needs the initial window part; without it the result is false and the settings are left
// untouched.
bool ProfileData::getWindowInit(WindowInitSettings& settings) const {
    if (!wwwlInit)
        return false;
    const ProfileWWWLInit& w = *wwwlInit;
    settings.initialWindowMode = w.initialWindowMode;
    settings.initialCenter = w.initialCenter;
    settings.initialWidth = w.initialWidth;
    // On/off bytes turn into bool by comparison with zero, so any nonzero value counts as on. The
    // invert byte is handed over as stored.
    settings.zeroBasedWindow = w.stretchToZero != 0;
    settings.missingWindowSwitch = w.useFixedWhenNoWindow != 0;
    settings.missingWindowRule = w.fixedWindowMode;
    // The profile keeps no rule number of its own for the range check: the switch alone
    // decides, which is rule 0.
    settings.rangeCheckRule = 0;
    settings.rangeCheck = w.checkWindowRange != 0;
    settings.centerMinimum = w.centerMinimum;
    settings.centerMaximum = w.centerMaximum;
    settings.widthMinimum = w.widthMinimum;
    settings.widthMaximum = w.widthMaximum;
    settings.fixedCenter = w.fixedCenter;
    settings.fixedWidth = w.fixedWidth;
    settings.paddingMask = w.recordFlag != 0;
    settings.threshold = w.thresholdOn != 0;
    settings.thresholdValue = w.thresholdValue;
    settings.invert = w.invert;
    settings.palette = w.paletteIndex;
    settings.filter = w.filterType;
    settings.suvDisplay = w.usePetSuvWindow != 0;
    settings.suvWindowWidth = w.suvWindowWidth;
    settings.voiLutDefault = w.useVoiLut != 0;
    settings.voiLutDefaultIndex = w.voiLutIndex;
    settings.fullRangeFor8Bit = w.fullWindowFor8Bit != 0;
    return true;
}

// Changes the stored part itself, so later getWindowInit calls report the new voiLutDefault and
// comparisons see it too. The LUT index stays as it was, and without a window part nothing
// happens.
void ProfileData::setVoiLutInUse(bool inUse) {
    if (wwwlInit)
        wwwlInit->setUseVoiLut(inUse);
}

// Same contract as the other getters: false and untouched settings when the part is missing.
bool ProfileData::getScaling(ScalingSettings& settings) const {
    if (!scaling)
        return false;
    settings.zoomMode = scaling->zoomMode;
    settings.zoomPercent = scaling->zoomPercent;
    // The bound 3 is the length of zoomOptions and has to follow it.
    for (std::size_t i = 0; i < 3; ++i)
        settings.scaling[i] = scaling->zoomOptions[i];
    settings.scalingPercent = scaling->secondPercent;
    settings.squarePixels = scaling->lastFlag != 0;
    return true;
}
