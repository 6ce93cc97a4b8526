#pragma once

#include <string>

#include "dicom/DicomTag.h"

class ImageInfo;

/// The value of an element of the image's attached data set as the image record formats it,
/// without the dictionary; empty without a data set or element.
std::string imageTagText(const ImageInfo& image, DicomTag tag);
