/*
 * Turns attribute texts into the numbers of an image header and derives plane kind, direction
 * codes, normal and edge labels from them. setFromAttribute takes one item at a time and falls
 * back to neutral values for an empty text. The order of items matters for the window, because a
 * slope also scales the window already stored. updateOrientationLabels works on the vectors and
 * codes those calls leave behind, so it has to run after them.
 */
#include "records/image/ImageHeader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

namespace {

/// Backslash-separated numbers, each read whole (blanks around it allowed); false on a value
/// that is not a number. Missing trailing values stay 0.
bool parseNumbers(const char* text, double* values, int count) {
    std::vector<std::string> parts;
    util::split(parts, text ? text : "", "\\");
    for (int i = 0; i < count; ++i)
        values[i] = 0;
    for (int i = 0; i < count && i < static_cast<int>(parts.size()); ++i) {
        // On failure the array may be partly filled, so callers parse into a local array and copy
        // it to the record only on success.
        if (!util::readWholeNumber(util::trim(parts[i]), values[i]))
            return false;
    }
    return true;
}

double leadingNumber(const char* text) {
    return util::readLeadingNumber<double>(text != nullptr ? text : "");
}

void copy3(double* to, const double* from) {
    std::memcpy(to, from, 3 * sizeof(double));
}

} // namespace

void ImageHeader::reset() {
    // The source tells which of an image's two headers this is, so it outlives the reset to
    // default values.
    const int keepSource = source;
    *this = ImageHeader();
    source = keepSource;
}

void ImageHeader::copyFrom(const ImageHeader& other) {
    if (&other == this)
        return;
    // The calibrated spacings stay with this record: they are saved around the assignment, which
    // would otherwise overwrite them.
    const double calibratedX = calibratedSpacingX;
    const double calibratedY = calibratedSpacingY;
    *this = other;
    calibratedSpacingX = calibratedX;
    calibratedSpacingY = calibratedY;
}

void ImageHeader::setFromAttribute(ImageAttribute item, const char* text) {
    const char* value = text ? text : "";
    const bool present = *value != '\0';
    using enum ImageAttribute;
    switch (item) {
    case CompressionCode:
        compressionType = (std::strcmp(value, "1") == 0) ? 1 : (std::strcmp(value, "2") == 0 ? 2 : 0);
        break;
    case WindowWidth:
        windowWidth = present ? leadingNumber(value) : 0;
        // A width below 1 is still stored but marks the window invalid; the centre has no say in
        // this.
        windowValid = windowWidth >= 1;
        windowSuvScaled = false;
        break;
    case WindowCenter:
        windowCenter = present ? leadingNumber(value) : 0;
        windowSuvScaled = false;
        break;
    case WindowScale: {
        // Starts from the neutral slope, so an empty, zero or negative value gives 1 and leaves
        // the window untouched.
        rescaleSlope = 1.0;
        const double slope = present ? leadingNumber(value) : 0;
        if (slope > 0) {
            // A slope that arrives after the window rescales it.
            rescaleSlope = slope;
            // A stored window of width 400 and centre 40 becomes 800 and 80 with slope 2; a window
            // set after the slope is kept as given.
            windowWidth *= slope;
            windowCenter *= slope;
        }
        break;
    }
    case RescaleOffset:
        rescaleOffset = present ? leadingNumber(value) : 0;
        break;
    case Magnification: {
        const double factor = present ? leadingNumber(value) : 0;
        // Zero, which an empty text also yields, becomes the neutral factor 1.
        magnification = factor == 0 ? 1.0 : factor;
        break;
    }
    case PixelSpacingColumn:
        // The column item fills the Y spacing and the row item below the X spacing.
        pixelSpacingY = present ? leadingNumber(value) : 0;
        break;
    case PixelSpacingRow:
        pixelSpacingX = present ? leadingNumber(value) : 0;
        break;
    case ImageTime:
        imageTime = present ? leadingNumber(value) : 0;
        // The flag separates a real time of 0 from a missing one, since both store 0.
        imageTimeValid = present;
        break;
    case SliceLocation:
        sliceLocation = present ? leadingNumber(value) : 0;
        sliceLocationValid = present;
        break;
    case SliceThickness:
        sliceThickness = value;
        sliceThicknessValid = present;
        break;
    case PatientOrientation: {
        patientOrientationValid = false;
        flipHorizontal = false;
        flipVertical = false;
        const std::vector<std::string> parts = util::tokenize(value, "\\");
        // Codes given by the text take precedence over those updateOrientationLabels would derive;
        // fewer than two parts leave that derivation open. "L\P" gives row code kLeft and column
        // code kPosterior.
        if (parts.size() >= 2) {
            rowCode = codeFromText(parts[0]);
            columnCode = codeFromText(parts[1]);
            patientOrientationValid = true;
        } else {
            rowCode = kNone;
            columnCode = kNone;
        }
        break;
    }
    case ImageOrientation:
        // Cleared first because setImageOrientation leaves the record alone on a failed parse;
        // without this an earlier orientation would still pass as valid.
        orientationValid = false;
        setImageOrientation(value);
        if (orientationValid) {
            planeKind = getPlaneKind();
        } else {
            planeKind = kNoPlane;
            std::fill(std::begin(rowDirection), std::end(rowDirection), 0.0);
            std::fill(std::begin(columnDirection), std::end(columnDirection), 0.0);
        }
        break;
    case ImagePosition:
        // Cleared for the same reason as the orientation flag, so that a failed parse ends in a
        // zero position.
        positionValid = false;
        setImagePosition(value);
        if (!positionValid)
            std::fill(std::begin(position), std::end(position), 0.0);
        break;
    default:
        break;
    }
}

void ImageHeader::setImageOrientation(const char* text) {
    double values[6];
    if (!parseNumbers(text, values, 6))
        return;
    // The first three numbers are the row direction, the last three the column direction.
    copy3(rowDirection, values);
    copy3(columnDirection, values + 3);
    orientationValid = true;
}

void ImageHeader::setImagePosition(const char* text) {
    double values[3];
    if (!parseNumbers(text, values, 3))
        return;
    copy3(position, values);
    positionValid = true;
}

// Finds the dominant axis of the row direction, then compares the other two axes in the column
// direction; signs don't matter. Row (1,0,0) with column (0,1,0) is axial, with column (0,0,-1)
// coronal; row (0,1,0) with column (0,0,-1) is sagittal.
int ImageHeader::getPlaneKind() const {
    if (!orientationValid)
        return kNoPlane;
    const double rx = std::fabs(rowDirection[0]), ry = std::fabs(rowDirection[1]),
                 rz = std::fabs(rowDirection[2]);
    const double cx = std::fabs(columnDirection[0]), cy = std::fabs(columnDirection[1]),
                 cz = std::fabs(columnDirection[2]);
    if (rx > ry && rx > rz)
        return cy > cz ? kAxial : kCoronal;
    if (ry > rz)
        return cx > cz ? kAxial : kSagittal;
    return cx > cy ? kCoronal : kSagittal;
}

// Names the patient side the row points to by its largest component, with X growing to the left, Y
// to the back and Z to the head. Ties go to X, then Y: (0.7, -0.7, 0) gives kLeft.
int ImageHeader::rowDirectionCode(double x, double y, double z) {
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax >= ay && ax >= az)
        return x >= 0 ? kLeft : kRight;
    if (ay >= ax && ay >= az)
        return y >= 0 ? kPosterior : kAnterior;
    return z < 0 ? kFoot : kHead;
}

// Same axes as for rows, but ties go to Z, then Y, then X: (0.7, -0.7, 0) gives kAnterior here.
int ImageHeader::columnDirectionCode(double x, double y, double z) {
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (az >= ax && az >= ay)
        return z < 0 ? kFoot : kHead;
    if (ay >= ax && ay >= az)
        return y >= 0 ? kPosterior : kAnterior;
    return x >= 0 ? kLeft : kRight;
}

int ImageHeader::codeFromText(const std::string& text) {
    if (text.empty())
        return kNone;
    // Only the first letter counts, so an oblique "LA" is taken as kLeft.
    switch (text[0]) {
    case 'A':
    case 'a':
        return kAnterior;
    case 'P':
    case 'p':
        return kPosterior;
    case 'R':
    case 'r':
        return kRight;
    case 'L':
    case 'l':
        return kLeft;
    case 'H':
    case 'h':
        return kHead;
    case 'F':
    case 'f':
        return kFoot;
    default:
        return kNone;
    }
}

int ImageHeader::oppositeCode(int code) {
    switch (code) {
    case kAnterior:
        return kPosterior;
    case kPosterior:
        return kAnterior;
    case kRight:
        return kLeft;
    case kLeft:
        return kRight;
    case kHead:
        return kFoot;
    case kFoot:
        return kHead;
    default:
        return kNone;
    }
}

std::string ImageHeader::orientationText(int rowCode, int columnCode) {
    // The letters stand in the order of the Direction values, code 1 first, and must change with
    // them. Codes 4 and 2 give "L\P".
    static const char* const letters = "APRLHF";
    if (rowCode < 1 || rowCode > 6 || columnCode < 1 || columnCode > 6)
        return {};
    return std::string(1, letters[rowCode - 1]) + "\\" + letters[columnCode - 1];
}

void ImageHeader::updateOrientationLabels() {
    if (orientationValid) {
        const double* r = rowDirection;
        const double* c = columnDirection;
        // Cross product of row and column direction: (1,0,0) and (0,1,0) give (0,0,1). It is not
        // normalised, so its length depends on the input vectors.
        normal[0] = r[1] * c[2] - r[2] * c[1];
        normal[1] = r[2] * c[0] - r[0] * c[2];
        normal[2] = r[0] * c[1] - r[1] * c[0];
    } else {
        std::fill(std::begin(normal), std::end(normal), 0.0);
    }
    std::fill(std::begin(edgeLabels), std::end(edgeLabels), 0);
    edgeLabelsValid = false;
    // Codes are derived only when none were given; with neither codes nor orientation the labels
    // stay cleared and invalid.
    if (!patientOrientationValid) {
        if (!orientationValid)
            return;
        rowCode = rowDirectionCode(rowDirection[0], rowDirection[1], rowDirection[2]);
        columnCode = columnDirectionCode(columnDirection[0], columnDirection[1], columnDirection[2]);
        // From here on the derived codes count as given, and a later call keeps them until the
        // flag is cleared.
        patientOrientationValid = true;
    }
    // A code names the side its direction points to, so the column code belongs at the bottom and
    // the row code at the right, with their opposites across. Row kLeft and column kPosterior
    // label the top anterior, bottom posterior, left edge right and right edge left.
    edgeLabels[0] = oppositeCode(columnCode);
    edgeLabels[1] = columnCode;
    edgeLabels[2] = oppositeCode(rowCode);
    edgeLabels[3] = rowCode;
    edgeLabelsValid = true;
}
