#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "profiles/OverlayList.h"
#include "profiles/ProfileFusion.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileRecon.h"
#include "profiles/ProfileScaling.h"
#include "profiles/ProfileWWWLEdit.h"
#include "profiles/ProfileWWWLInit.h"
#include "records/image/DisplayProfile.h"

/// A display profile: how the images of one series are laid out and first shown. It arrives
/// with a series record, is copied with it and lent to its images. Any part or overlay list may
/// be missing.
class ProfileData : public DisplayProfile {
public:
    /// Without parts, every part and overlay list stays missing; otherwise each is made with its
    /// defaults (five overlay entries in the first list, one in the others).
    explicit ProfileData(bool withoutParts = false);
    ~ProfileData() override = default;
    ProfileData(const ProfileData&) = delete;
    ProfileData& operator=(const ProfileData&) = delete;

    /// A deep copy: parts cloned, overlay lists rebuilt from copies of the entries.
    std::unique_ptr<ProfileData> clone() const;
    /// Takes a deep copy of another profile (never itself).
    void copyFrom(const ProfileData& other);
    bool operator==(const ProfileData& other) const;

    std::unique_ptr<DisplayProfile> cloneProfile() const override { return clone(); }
    bool getThumbnailRule(ThumbnailRule& rule) const override;
    bool getWindowInit(WindowInitSettings& settings) const override;
    void setVoiLutInUse(bool inUse) override;
    bool getScaling(ScalingSettings& settings) const override;
    int getServerHeaderMode() const override { return windowSourceMode; }
    bool appliesModalityLut() const override { return applyImageLut() != 0; }

    std::array<std::string, 10> texts;
    int number1 = -1;
    int number2 = 0;
    std::uint8_t flag1 = 0;
    std::unique_ptr<ProfileLayout> layout;
    std::unique_ptr<ProfileScaling> scaling;
    std::unique_ptr<ProfileWWWLInit> wwwlInit;
    std::unique_ptr<ProfileWWWLEdit> wwwlEdit;
    std::unique_ptr<ProfileRecon> recon;
    std::unique_ptr<ProfileFusion> fusion;
    std::unique_ptr<OverlayList> overlays;
    std::unique_ptr<OverlayList> overlays2;
    std::unique_ptr<OverlayList> overlays3;
    int windowSourceMode = 0;
    /// The second is applyImageLut.
    std::array<std::uint8_t, 5> options{};
    int number3 = -1;
    std::uint8_t flag2 = 0;

    std::uint8_t applyImageLut() const { return options[1]; }
};
