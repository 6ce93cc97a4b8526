#pragma once

class ImageInfo;

/// The factor from the image's modality values to standardized uptake values: true with the
/// factor for a one-sample 16-bit image whose units are "NONE" or "SUV" from a scanner that
/// stores SUV × 1000 (model "SHR_92000"), texts compared without case. Every other image gives
/// false and factor 0.
bool getSUVFactor(double& factor, const ImageInfo* image);
