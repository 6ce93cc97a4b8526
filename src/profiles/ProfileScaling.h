#pragma once

#include <array>
#include <cstdint>
#include <memory>

/// The zoom part of a display profile: the zoom mode and factor an image takes when the profile
/// is attached.
class ProfileScaling {
public:
    virtual ~ProfileScaling() = default;
    std::unique_ptr<ProfileScaling> clone() const { return std::make_unique<ProfileScaling>(*this); }
    bool operator==(const ProfileScaling&) const = default;

    std::uint8_t flag = 0;
    int zoomMode = 1;
    int zoomPercent = 100;
    /// Handed to the image as they stand.
    std::array<int, 3> zoomOptions{1, 1, 1};
    int secondPercent = 100;
    int number = 0;
    double value = 0;
    std::uint8_t lastFlag = 1;
};
