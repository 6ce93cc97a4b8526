#pragma once

#include <cstdint>
#include <string>

class ImageInfo;

/// The value of an element of the image's attached data set as the image record formats it,
/// without the dictionary; empty without a data set or element.
std::string imageTagText(const ImageInfo& image, std::uint16_t group, std::uint16_t element);
