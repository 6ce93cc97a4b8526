#pragma once

class LogWriter;
class SFDicomFile;

namespace imagerec_internal {

/// Checks the Icon Image Sequence (0088,0200) of a data set about to be saved: an icon whose
/// pixel data is raw and of the size its attributes give is kept; one that is compressed is
/// decoded and its pixel data replaced by the raw pixels; otherwise the sequence is removed.
/// own is the image's own DICOM file (null when none); it decides the compression kind the
/// fragment is read as. Every finding goes to the logger (may be null).
void checkIconImageSequence(LogWriter* logger, SFDicomFile& target, const SFDicomFile* own, int endian);

} // namespace imagerec_internal
