#pragma once

#include "dicom/DicomTag.h"

/// Private data elements the program reads or writes, named as the public ones in "dicom/Tags.h".
/// The dictionary has no entry for them, so the VR is the one the program writes or expects.
namespace tags {

/// The body part of the order, kept with the study by the program's own import.
inline constexpr DicomTag kOrderBodyPart{0x1234, 0x5678, "LO"};

/// The creator and the text of the maker's private header block.
inline constexpr DicomTag kMakerPrivateHeaderCreator{0x5001, 0x0010, "LO"};
inline constexpr DicomTag kMakerPrivateHeader{0x5001, 0x1000, "LT"};

/// Diffusion b-values that scanners store privately before the standard element existed.
inline constexpr DicomTag kSiemensDiffusionBValue{0x0019, 0x100C, "IS"};
inline constexpr DicomTag kPhilipsDiffusionBFactor{0x2001, 0x1003, "FL"};
inline constexpr DicomTag kGESlopIntegers6To9{0x0043, 0x1039, "IS"};

/// The image server's series or instance thumbnail in a DICOMweb answer: a JPEG in base64.
inline constexpr DicomTag kServerThumbnail{0x5541, 0x10A1, "UN"};

} // namespace tags
