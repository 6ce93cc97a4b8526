#pragma once

#include <string>

#include "records/image/ImageAttribute.h"

class SFDicomFile;
class SFElementSet;

/// The numbers that display, measurement and slice ordering need of an image, parsed either
/// item by item from the image's attribute texts or from its DICOM data set.
class ImageHeader {
public:
    /// Which of an image's two headers a record is.
    enum Source : int { kFromAttributes = 1, kFromDicomFile = 2 };
    /// Direction codes of patient orientation.
    enum Direction : int {
        kNone = 0,
        kAnterior = 1,
        kPosterior = 2,
        kRight = 3,
        kLeft = 4,
        kHead = 5,
        kFoot = 6
    };
    /// Plane kinds of an image orientation.
    enum Plane : int { kNoPlane = 0, kAxial = 1, kSagittal = 2, kCoronal = 3 };

    ImageHeader() = default;

    void reset();
    /// Copies every member except the calibrated spacings.
    void copyFrom(const ImageHeader& other);
    /// Sets what the attributes CompressionCode to ImagePosition carry; other attributes are
    /// ignored. Null counts as empty.
    void setFromAttribute(ImageAttribute item, const char* text);
    /// Fills the record from a data set for one frame (zero-based). With rebuild the window,
    /// rescale, spacing and aspect are left alone. Members no step writes keep their values.
    void readDataSet(SFDicomFile* dataSet, int frame, bool rebuild);
    /// Six backslash-separated numbers; a text that does not parse leaves the record as it was.
    void setImageOrientation(const char* text);
    /// Three backslash-separated numbers, likewise.
    void setImagePosition(const char* text);
    /// Computes the normal, fills missing direction codes from the orientation and sets the
    /// edge labels.
    void updateOrientationLabels();
    int getPlaneKind() const;

    static int rowDirectionCode(double x, double y, double z);
    static int columnDirectionCode(double x, double y, double z);
    static int codeFromText(const std::string& text);
    static int oppositeCode(int code);
    /// "row\column" letters; empty when a code lies outside 1 to 6.
    static std::string orientationText(int rowCode, int columnCode);

    int source = kFromAttributes;

private:
    /// setImagePosition / setImageOrientation of a data set's text; an empty text sets nothing.
    void setPosition(const std::string& text);
    void setOrientation(const std::string& text);
    void readFrameTiming(const SFDicomFile& file, int frame);
    void readFrameTime(const SFDicomFile& file, int frame);
    void readFrameTimeVector(const SFDicomFile& file, int frame);
    void readPhaseTime(const SFDicomFile& file, int frame);

public:
    int compressionType = 0;
    bool windowValid = false;
    bool windowZeroBased = false;
    /// The window was scaled to SUV units for display; a window read again clears it, so a
    /// rebuilt pixel image does not scale it a second time.
    bool windowSuvScaled = false;
    double windowWidth = 0;
    double windowCenter = 0;
    double rescaleOffset = 0;
    double rescaleSlope = 1.0;
    double pixelSpacingX = 0;
    double pixelSpacingY = 0;
    double aspectX = 0;
    double aspectY = 0;
    double calibratedSpacingX = 0;
    double calibratedSpacingY = 0;
    bool sliceLocationValid = false;
    double sliceLocation = 0;
    bool sliceThicknessValid = false;
    std::string sliceThickness;
    bool positionValid = false;
    double position[3] = {0, 0, 0};
    bool positionOffsetValid = false;
    double positionOffset[3] = {0, 0, 0};
    bool patientOrientationValid = false;
    int columnCode = kNone;
    bool flipVertical = false;
    int rowCode = kNone;
    bool flipHorizontal = false;
    bool feetFirst = false;
    bool orientationValid = false;
    double rowDirection[3] = {0, 0, 0};
    double columnDirection[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    int planeKind = kNoPlane;
    double magnification = 1.0;
    int edgeLabels[4] = {0, 0, 0, 0}; ///< top, bottom, left, right
    bool edgeLabelsValid = false;
    double imageTime = 0;
    bool imageTimeValid = false;
    double frameTime = 0;
    double frameDuration = 0;
    bool frameTimeValid = false;
};

/// True for a 10-bit image (Bits Stored 10) of a study under the built-in UID root: such images
/// lose their rescale and get the fixed window 1023 / 511.
bool needsTenBitWindow(const SFElementSet* dataSet);
