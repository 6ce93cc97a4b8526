#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

/// A window preset of the window editing part.
struct WindowingPresetData {
    bool operator==(const WindowingPresetData&) const = default;
    std::uint8_t flag = 0;
    std::string name;
    std::array<double, 4> values{};
    std::array<std::uint8_t, 2> options{1, 0};
    std::array<int, 2> numbers{};
    double value = 0;
    std::string text;
};

/// A bar preset of the window editing part.
struct BarPresetData {
    bool operator==(const BarPresetData&) const = default;
    std::uint8_t flag = 0;
    std::string name;
    std::array<double, 2> values{};
};

/// The window editing part of a display profile: presets, and the cut-offs of an image's
/// automatic window.
class ProfileWWWLEdit {
public:
    virtual ~ProfileWWWLEdit() = default;
    std::unique_ptr<ProfileWWWLEdit> clone() const;
    void copyFrom(const ProfileWWWLEdit& other) { *this = other; }
    bool operator==(const ProfileWWWLEdit&) const = default;

    std::array<std::uint8_t, 11> flags{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    std::array<WindowingPresetData, 16> windowPresets{};
    std::array<int, 4> numbers{0, 0, 1, 0};
    std::array<double, 10> values{0, 0, 0, 0, 0, 0, 0, 0, 100.0, 1.0};
    std::array<BarPresetData, 8> barPresets{};
    /// Set: the automatic window uses the cut-offs 0.05 and 0.95, factor 1 and offset 0.
    std::uint8_t useDefaultCutoffs = 0;
    int lowCutoffPercent = 5;
    int highCutoffPercent = 95;
    int widthFactorPercent = 100;
    double windowOffset = 0;
};
