#pragma once

#include <string>
#include <vector>

#include "records/image/UltrasoundRegion.h"

namespace annotbench {

/// An ".at5" text of 1,000 annotations of the line, point, region, angle, index and labelling
/// kinds in turn, as files hold them, over a 2048 × 2048 image, with captions and measured kinds.
const std::string& mixText();
/// The picture file the mix's bitmaps show, written on first use.
const std::string& pictureFile();

/// The ultrasound image's mix: 100 echo lines, Doppler traces, ventricle outlines and E/A
/// measurements in turn over its regions.
const std::string& echoText();
/// The calibrated regions of that image (2-D, M-mode and Doppler strips of a 2048 × 2048 frame).
std::vector<UltrasoundRegion> echoRegions();

} // namespace annotbench
