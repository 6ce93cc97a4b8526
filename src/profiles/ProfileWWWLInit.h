#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// The initial window part of a display profile: how an image's first window, threshold,
/// inversion, palette, filter and VOI LUT are chosen.
class ProfileWWWLInit {
public:
    virtual ~ProfileWWWLInit() = default;
    std::unique_ptr<ProfileWWWLInit> clone() const { return std::make_unique<ProfileWWWLInit>(*this); }
    bool operator==(const ProfileWWWLInit&) const = default;
    void setUseVoiLut(bool use) { useVoiLut = use ? 1 : 0; }

    std::uint8_t leadingFlag = 0;
    /// 1: the image's initial window becomes initialWidth / initialCenter.
    int initialWindowMode = 0;
    std::uint8_t stretchToZero = 0;
    std::uint8_t useFixedWhenNoWindow = 0;
    int fixedWindowMode = 0;
    std::uint8_t checkWindowRange = 0;
    double centerMinimum = -32768.0;
    double centerMaximum = 65536.0;
    double widthMinimum = 2.0;
    double widthMaximum = 65536.0;
    double initialCenter = 0.0;
    double initialWidth = 2.0;
    double fixedCenter = 0.0;
    double fixedWidth = 2.0;
    /// Read by the image record.
    std::uint8_t recordFlag = 0;
    std::uint8_t thresholdOn = 0;
    double thresholdValue = 0.0;
    std::uint8_t invert = 0;
    std::string text1;
    int paletteIndex = 0;
    std::uint8_t useVoiLut = 0;
    int number = 0;
    double value = 0.0;
    std::string text2;
    int filterType = 0;
    std::uint8_t usePetSuvWindow = 0;
    double suvWindowWidth = 0.0;
    int voiLutIndex = 0;
    std::uint8_t fullWindowFor8Bit = 1;
};
