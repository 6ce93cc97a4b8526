#pragma once

// Screenshots of the tests' windows, written under the build folder for people to look at.

#include <cstddef>
#include <string>

class QImage;

namespace kytest {

/// The image's colours, sampled every other pixel; a blank image has one or two.
std::size_t countColours(const QImage& image);
/// Where a screenshot of that name (without ".png") goes, its folder made.
std::string screenshotPath(const std::string& name);

} // namespace kytest
