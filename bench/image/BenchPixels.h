#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "dicom/Uids.h"

namespace kybench {

/// A side × side 12-bit CT-like ramp with noise, made once per side: the same values for every
/// contender of a run.
inline const std::vector<std::uint16_t>& rampPixels(int side) {
    static std::map<int, std::vector<std::uint16_t>> made;
    std::vector<std::uint16_t>& v = made[side];
    if (v.empty()) {
        v.resize(static_cast<std::size_t>(side) * side);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < v.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            v[i] = static_cast<std::uint16_t>((i % side) * 4095 / side + ((seed >> 16) & 63)) & 0xFFF;
        }
    }
    return v;
}

/// DCMTK's image of the same square 12-bit pixels (MONOCHROME2, CT), with an optional rescale
/// intercept; null when DCMTK cannot read it.
inline std::unique_ptr<DicomImage> makeDcmtkImage(const std::vector<std::uint16_t>& v, int side,
                                                  const char* intercept = nullptr) {
    auto* dataset = new DcmDataset();
    dataset->putAndInsertString(DCM_SOPClassUID, uids::kCTImageStorage);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(side));
    dataset->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(side));
    dataset->putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset->putAndInsertUint16(DCM_BitsStored, 12);
    dataset->putAndInsertUint16(DCM_HighBit, 11);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (intercept) {
        dataset->putAndInsertString(DCM_RescaleIntercept, intercept);
        dataset->putAndInsertString(DCM_RescaleSlope, "1");
    }
    dataset->putAndInsertUint16Array(DCM_PixelData, v.data(), static_cast<unsigned long>(v.size()));
    auto image = std::make_unique<DicomImage>(dataset, EXS_LittleEndianExplicit, CIF_TakeOverExternalDataset);
    if (image->getStatus() != EIS_Normal)
        return nullptr;
    return image;
}

} // namespace kybench
