/*
 * A plain value part whose copying and comparison come from the defaulted member-wise operators. A
 * new member is therefore copied and compared without further code, as long as its type can be
 * copied and compared itself.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

/// The fusion part of a display profile; carried unchanged.
class ProfileFusion {
public:
    struct Layer {
        // Lets the array of layers, and so the whole part, be compared by the defaulted operator.
        bool operator==(const Layer&) const = default;
        std::string name;
        int percent = 50;
    };

    virtual ~ProfileFusion() = default;
    std::unique_ptr<ProfileFusion> clone() const;
    void copyFrom(const ProfileFusion& other) { *this = other; }
    bool operator==(const ProfileFusion&) const = default;

    std::uint8_t flag = 0;
    int mode = 1;
    std::array<Layer, 7> layers{};
    std::array<std::uint8_t, 4> options{};
    int number = 0;
};
