#pragma once

// An image as a file rather than pixels in memory: its DICOM header, its whole DICOM file or a
// DICOM object assembled from one JPEG answer per frame, and the image's file or annotation file
// written to a path. The source follows the study's source kind as image fetch does.

#include <memory>
#include <string>

class CTagDic;
class ImageInfo;
class LogWriter;
class SFDicomFile;

/// File types of getDicomFile.
enum DicomFileType : int { kDicomFromJpegFrames = 1, kDicomWholeFile = 2, kDicomHeaderOnly = 3 };

/// The image's DICOM file (type 3 the header, type 1 assembled from the server's per-frame JPEG
/// images, any other the whole file); null when it cannot be had. Request failures are logged at
/// level 2, never thrown; a missing frame makes the whole assembly fail.
std::unique_ptr<SFDicomFile> getDicomFile(LogWriter* logger, const CTagDic* dictionary, ImageInfo& image,
                                          int type);

/// Writes the image's file of the image type (2 and 3 the DICOM file, 5 its annotation file) to
/// the target path. Failures raise ZubReadException (954 without a requester, 960 for a missing
/// local source, "DicomWeb is empty"); a local copy never replaces an existing target
/// (FileUtil::FileException).
void saveImageFile(LogWriter* logger, ImageInfo& image, int type, const std::string& target);
