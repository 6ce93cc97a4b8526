/*
 * A plain value part: clone uses the implicit copy constructor and the comparison is defaulted, so
 * new copyable, comparable members are covered without further code.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>

/// The reconstruction part of a display profile; carried unchanged.
class ProfileRecon {
public:
    virtual ~ProfileRecon() = default;
    std::unique_ptr<ProfileRecon> clone() const { return std::make_unique<ProfileRecon>(*this); }
    bool operator==(const ProfileRecon&) const = default;

    std::array<std::uint8_t, 14> flags{};
    std::array<int, 3> numbers{0, 1, 15};
    std::array<double, 12> values{3.0, 20, 10, 7, 3, 1, 3.0, 20, 10, 7, 3, 1};
};
