/*
 * Chooses the still-image profile for a series by comparing seven texts of the series and its
 * study with each profile's rule. selectProfile gathers those texts into a KeyData and walks the
 * profiles in stored order; the rule's own exact flag picks containment or equality, and both
 * forms share one loop over the keys. The first match wins, so a broad rule hides later ones in
 * the same pass.
 */
#include "records/study/StillImageProfile.h"

#include <algorithm>

#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace FOR_SUBSERIES_STILLIMAGE {

// The order is shared with the keys array: selectProfile fills the values in this sequence, and
// index 0 must stay the modality because matchesEveryKey gives "*" a meaning only there.
const std::array<const char*, KeyData::kKeyCount> KeyData::kKeyNames = {
    "MODALITY", "BODY_PART", "DEVICE_NAME", "AETITLE", "PROTOCOLNAME", "INSTITUTION", "SERIES_DESCRIPTION"};

namespace {

template <typename Accepts> bool matchesEveryKey(const KeyData& rule, const KeyData& data, Accepts accepts) {
    for (int i = 0; i < KeyData::kKeyCount; ++i) {
        const std::string& text = rule.keys[static_cast<std::size_t>(i)];
        if (text.empty() || (i == 0 && text == "*"))
            continue;
        const std::string& value = data.keys[static_cast<std::size_t>(i)];
        bool any = false;
        std::size_t start = 0;
        // For "CT|MR" the first bar is at 2, giving "CT"; start becomes 3, no further bar is
        // found, and the rest, "MR", is the last alternative. A trailing bar leaves an empty
        // alternative, which containment accepts for every value and equality only for an empty
        // one.
        while (!any) {
            const std::size_t bar = text.find('|', start);
            any = accepts(std::string_view(text).substr(start, bar == std::string::npos ? bar : bar - start),
                          value);
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        if (!any)
            return false;
    }
    return true;
}

} // namespace

bool KeyData::matchesContaining(const KeyData& rule, const KeyData& data) {
    return matchesEveryKey(rule, data, [](std::string_view alternative, const std::string& value) {
        return value.find(alternative) != std::string::npos;
    });
}

bool KeyData::matchesExactly(const KeyData& rule, const KeyData& data) {
    return matchesEveryKey(rule, data, [](std::string_view alternative, const std::string& value) {
        return alternative == value;
    });
}

bool KeyData::matches(const KeyData& data) const {
    return m_exact ? matchesExactly(*this, data) : matchesContaining(*this, data);
}

void ProfileDataForStillImage::setSectionName(int index) {
    m_sectionName = index == 0 ? "PROFILE_STILLIMAGE:DEFAULT" : "PROFILE_STILLIMAGE:" + std::to_string(index);
}

void ProfileDataForStillImage::setKeyData(const KeyData& key) {
    // The record is allocated once and then overwritten, so a pointer from getKeyData stays valid
    // across later calls.
    if (!m_keyData)
        m_keyData = std::make_unique<KeyData>();
    m_keyData->assign(key);
}

const ProfileDataForStillImage* selectProfile(const StillImageProfileSet& set, const SeriesInfo& series) {
    const auto* study = dynamic_cast<const StudyInfo*>(series.getParent());
    if (!study)
        return nullptr;
    const auto& images = series.getImageList();
    const bool secondary = std::any_of(images.begin(), images.end(),
                                       [](const ImageInfo* image) { return image->isSecondaryCapture(); });
    KeyData data(false, secondary);
    data.keys = {series.getValue(SeriesColumn::ModalityReceived).str(),
                 series.getValue(SeriesColumn::Bui).str(),
                 study->getValue(StudyColumn::DeviceName).str(),
                 study->getValue(StudyColumn::AeTitleReceived).str(),
                 series.getValue(SeriesColumn::ProtocolName).str(),
                 study->getValue(StudyColumn::InstitutionName).str(),
                 series.getValue(SeriesColumn::SeriesDescription).str()};
    // Profiles without a key record are skipped. The returned pointer belongs to the set.
    const auto first = [&](bool wantSecondary) -> const ProfileDataForStillImage* {
        for (const auto& profile : set.getProfiles()) {
            const KeyData* rule = profile->getKeyData();
            if (rule && rule->m_secondary == wantSecondary && rule->matches(data))
                return profile.get();
        }
        return nullptr;
    };
    // Without a matching secondary-capture rule, such a series still tries the ordinary rules
    // before the default.
    if (secondary)
        if (const ProfileDataForStillImage* found = first(true))
            return found;
    if (const ProfileDataForStillImage* found = first(false))
        return found;
    return &set.getDefault();
}

} // namespace FOR_SUBSERIES_STILLIMAGE

// The default exists from construction on, so getDefault can dereference it unchecked.
StillImageProfileSet::StillImageProfileSet() : m_default(std::make_unique<Profile>()) {}
