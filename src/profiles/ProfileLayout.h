#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// An item of a layout's list. The display profiles only copy and free these.
class ProfileLayoutItem {
public:
    virtual ~ProfileLayoutItem() = default;
    virtual std::unique_ptr<ProfileLayoutItem> clone() const = 0;
    virtual bool equals(const ProfileLayoutItem& other) const = 0;
};

/// The layout part of a display profile. Only the representative-image rule is interpreted
/// here; the other members travel with the profile unchanged.
class ProfileLayout {
public:
    ProfileLayout() = default;
    virtual ~ProfileLayout() = default;
    ProfileLayout(const ProfileLayout&) = delete;
    ProfileLayout& operator=(const ProfileLayout&) = delete;

    std::unique_ptr<ProfileLayout> clone() const;
    /// Takes every member of the other, with clones of its items in order.
    void copyFrom(const ProfileLayout& other);
    bool operator==(const ProfileLayout& other) const;

    /// Which image represents the series: 0 from the start, 1 from the end, 2 from the middle,
    /// 3 by instance number.
    int thumbnailPositionMode = 0;
    int thumbnailPosition = 0;
    std::uint8_t useAltThumbnailPosition = 0;
    int altThumbnailPositionMode = 0;
    int altThumbnailPosition = 0;
    std::string text;
    std::array<std::uint8_t, 13> flags{};
    std::array<int, 23> numbers{2, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0};
    std::array<double, 4> values{};
    std::vector<std::unique_ptr<ProfileLayoutItem>> items;
};
