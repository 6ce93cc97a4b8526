#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "profiles/OverlayTagItem.h"

/// One overlay entry of a display profile: the text items of its five text positions with a
/// byte and a size per position, and its options.
class OverlayData {
public:
    static constexpr std::size_t kPositions = 5;
    using ItemList = std::vector<std::unique_ptr<OverlayTagItem>>;

    OverlayData() = default;
    virtual ~OverlayData() = default;
    OverlayData(const OverlayData&) = delete;
    OverlayData& operator=(const OverlayData&) = delete;

    /// Takes copies of the other's items (kept even when unset, children included), position
    /// bytes and sizes, options and number.
    void copyFrom(const OverlayData& other);
    bool operator==(const OverlayData& other) const;

    std::array<ItemList, kPositions> items;
    std::array<std::uint8_t, kPositions> positionFlags{};
    std::array<std::uint8_t, 6> options{};
    int number = 0;
    std::array<double, kPositions> sizes{1.5, 1.5, 1.5, 1.5, 1.5};
};
