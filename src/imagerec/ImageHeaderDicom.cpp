/*
 * Fills an image header with the geometry, window, rescale and timing of one frame of a DICOM
 * file. readDataSet runs numbered steps whose order matters: a value is looked for at the top
 * level, in the shared or per-frame functional groups or in a detector item, and later steps build
 * on the validity flags that earlier ones set. Direction codes, plane kind and the frame's stack
 * offset are thus derived from position and orientation once these are settled. The frame index
 * counts from 0 throughout. Timing follows the elements that Frame Increment Pointer names, and
 * the parsed frame time vector is cached in the file for the next frames.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/geometry/dPoint.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementBase.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "imagerec/internal/NumberText.h"
#include "records/image/ImageHeader.h"

using imagerec_internal::readLeadingDouble;
using imagerec_internal::readLeadingInt;
using imagerec_internal::readStrictDouble;

namespace {

// Compared as a prefix. The closing dot makes the last component match as a whole, so a root
// ending in 48101 does not pass.
constexpr char kBuiltInUidRoot[] = "1.2.999.731246.4810.";
constexpr double kSmallestSlope = 1.52587890625e-05; // 2^-16

// A missing set reads as an empty text, so callers can pass the result of a group or item lookup
// without testing it first.
std::string trimmedText(const SFElementSet* set, DicomTag tag) {
    return set ? util::trim(set->getString(tag)) : std::string();
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// Where a functional-group value was found.
enum class Found { Nowhere, Shared, PerFrame, TopLevel };

/// A value of a functional group macro: the shared item, else this frame's item, else the top
/// level; the first that gives a text.
std::string groupText(const SFElementSet& set, int frame, DicomTag macro, DicomTag tag,
                      Found* where = nullptr) {
    // An absent group and an empty element both give an empty text and so fall through to the next
    // place.
    std::string text = trimmedText(set.getSharedFunctionalGroup(macro), tag);
    Found found = Found::Shared;
    if (text.empty()) {
        text = trimmedText(set.getPerFrameFunctionalGroup(frame, macro), tag);
        found = Found::PerFrame;
    }
    if (text.empty()) {
        text = trimmedText(&set, tag);
        found = Found::TopLevel;
    }
    if (where)
        *where = text.empty() ? Found::Nowhere : found;
    return text;
}

/// The rescale of a monochrome image with more than 8 bits, as step 1.3 reads it.
void readRescale(const SFElementSet& set, int frame, double& slope, double& intercept) {
    const std::string interceptText =
        groupText(set, frame, tags::kPixelValueTransformationSequence, tags::kRescaleIntercept);
    // A missing intercept leaves the caller's value; one that cannot be parsed becomes 0, whatever
    // the failed parse left behind.
    if (!interceptText.empty() && !readStrictDouble(interceptText, intercept))
        intercept = 0;
    const std::string slopeText =
        groupText(set, frame, tags::kPixelValueTransformationSequence, tags::kRescaleSlope);
    // Zero, negative and tiny slopes count as unusable: 0 or -1 becomes 1, while exactly 2^-16 is
    // kept. This also keeps a window width scaled by the slope from collapsing or turning
    // negative.
    if (!readStrictDouble(slopeText, slope) || slope < kSmallestSlope)
        slope = 1;
}

bool isFeetFirst(const SFElementSet& set) {
    // The code item can only confirm feet first. With another meaning, or without the item,
    // Patient Position decides.
    if (const SFElementSet* code = set.getSequenceItem(tags::kPatientGantryRelationshipCodeSequence, 0)) {
        const std::string meaning = lower(util::trimRight(code->getString(tags::kCodeMeaning)));
        if (meaning == "feetfirst" || meaning == "feet-first")
            return true;
    }
    const std::string position = upper(util::trimRight(set.getString(tags::kPatientPosition)));
    return position == "FFDR" || position == "FFDL" || position == "FFP" || position == "FFS";
}

/// The first of the shared item, this frame's item and the top level that holds the element.
const SFElementBase* firstGroupElement(const SFElementSet& set, int frame, DicomTag macro, DicomTag tag) {
    // Presence decides here, not content: an empty element in the shared item is returned before a
    // filled one in the frame's item. groupText, in contrast, skips empty texts.
    const SFElementSet* places[] = {set.getSharedFunctionalGroup(macro),
                                    set.getPerFrameFunctionalGroup(frame, macro), &set};
    for (const SFElementSet* place : places)
        if (place)
            if (const SFElementBase* found = place->getElement(tag))
                return found;
    return nullptr;
}

/// The Detector Information item of a frame: Detector Vector picks it when it names a detector
/// that Number of Detectors allows, else item 0. -1 when the vector does not reach the frame.
int detectorItem(const SFElementSet& set, int frame) {
    // Without a vector the first detector serves every frame.
    const std::string vector = trimmedText(&set, tags::kDetectorVector);
    if (vector.empty())
        return 0;
    std::vector<std::string> parts;
    util::split(parts, vector, "\\");
    if (frame < 0 || frame >= static_cast<int>(parts.size()))
        return -1;
    const long detector = readLeadingInt(parts[static_cast<std::size_t>(frame)]);
    const long count = readLeadingInt(trimmedText(&set, tags::kNumberOfDetectors));
    // Detector numbers count from 1 and items from 0. With the vector "1\1\2\2" and two detectors,
    // frame 2 reads 2 and gets item 1; a 3 in its place would be out of range and give item 0.
    return detector >= 1 && detector <= count ? static_cast<int>(detector - 1) : 0;
}

/// Count of 16-bit values of an element.
int shortCount(const SFElementBase* element) {
    // The length is in bytes, two to a value. A null element counts as empty, which lets callers
    // test the range and the pointer in one comparison.
    return element ? static_cast<int>(element->getLength(0) / 2) : 0;
}

} // namespace

// True for a 10-bit image whose Study Instance UID starts with the built-in root. Absent Bits
// Stored reads as 0 and a null data set is refused, so both give false.
bool needsTenBitWindow(const SFElementSet* dataSet) {
    if (!dataSet || dataSet->getUShort(tags::kBitsStored, 0) != 10)
        return false;
    return trimmedText(dataSet, tags::kStudyInstanceUID).rfind(kBuiltInUidRoot, 0) == 0;
}

// Reads one frame into this header; a null data set leaves it untouched. With rebuild set, the
// spacing, rescale, window and aspect already held stay and the other steps run as usual.
void ImageHeader::readDataSet(SFDicomFile* dataSet, int frame, bool rebuild) {
    if (!dataSet)
        return;
    const SFElementSet& set = *dataSet;

    // 1. Spacing, rescale, window and aspect.
    if (!rebuild) {
        dataSet->getPixelSpacing(pixelSpacingX, pixelSpacingY, frame);
        double slope = 1;
        double intercept = 0;
        bool tenBit = false;
        const std::string photometric = upper(trimmedText(&set, tags::kPhotometricInterpretation));
        // Images outside this condition keep slope 1 and intercept 0, so their modality units
        // equal the stored values.
        if (set.getUShort(tags::kBitsAllocated, 0) > 8 &&
            (photometric == "MONOCHROME1" || photometric == "MONOCHROME2")) {
            readRescale(set, frame, slope, intercept);
            // The rescale is dropped along with the file's window: 1023 and 511 are in stored
            // values, where 10 bits reach from 0 to 1023, and would not fit rescaled ones. tenBit
            // then keeps the block below from replacing them.
            if ((slope != 1 || intercept != 0) && needsTenBitWindow(&set)) {
                slope = 1;
                intercept = 0;
                windowWidth = 1023;
                windowCenter = 511;
                windowValid = true;
                windowZeroBased = false;
                windowSuvScaled = false;
                tenBit = true;
            }
        }
        if (!tenBit) {
            double center = 0;
            double width = 0;
            // The file's own window is preferred; the pixel range is the fallback, and without
            // either the window is marked invalid.
            if (dataSet->getWindowCenterWidth(center, width, frame, 0)) {
                windowCenter = center;
                windowWidth = width;
                windowValid = true;
            } else if (set.getWindowFromPixelRange(center, width)) {
                // The pixel range is in stored values; the record keeps modality units.
                windowWidth = width * slope;
                // With slope 2 and intercept -1024, a stored centre of 500 and width of 400 become
                // -24 and 800. The intercept shifts the centre but not the width.
                windowCenter = center * slope + intercept;
                windowValid = true;
            } else {
                windowValid = false;
            }
            windowZeroBased = false;
            windowSuvScaled = false;
        }
        // Kept with the opposite sign: an intercept of -1024 is stored as 1024.
        rescaleOffset = -intercept;
        rescaleSlope = slope;
        aspectX = aspectY = 1;
        // Two zeros mean that the file states no aspect, which differs from a stated 1 to 1.
        if (!set.getElement(tags::kPixelAspectRatio)) {
            aspectX = aspectY = 0;
        } else {
            const std::vector<std::string> parts =
                util::tokenize(set.getString(tags::kPixelAspectRatio), "\\");
            double values[2] = {0, 0};
            bool parsed = true;
            for (std::size_t i = 0; i < parts.size() && i < 2; ++i)
                parsed = readStrictDouble(parts[i], values[i]) && parsed;
            // DICOM writes the vertical size first, so "4\3" gives aspectY 4 and aspectX 3. One
            // unreadable part discards both and gives 1 to 1.
            aspectY = parsed ? values[0] : 1;
            aspectX = parsed ? values[1] : 1;
        }
    }

    // 2. Unequal spacings widen the aspect.
    if (pixelSpacingX != 0 && pixelSpacingY != 0 && pixelSpacingX != pixelSpacingY) {
        // A zero would stay zero when multiplied, so an unstated aspect starts from 1 to 1.
        if (aspectX == 0 || aspectY == 0)
            aspectX = aspectY = 1;
        // The factor is at least 1 and goes to the axis with the larger spacing: 0.5 against 0.25
        // doubles aspectX and leaves aspectY alone.
        if (pixelSpacingX > pixelSpacingY)
            aspectX *= pixelSpacingX / pixelSpacingY;
        else
            aspectY *= pixelSpacingY / pixelSpacingX;
    }

    // 3. Slice location.
    sliceLocationValid = false;
    sliceLocation = 0;
    const std::string location = trimmedText(&set, tags::kSliceLocation);
    if (!location.empty() && readStrictDouble(location, sliceLocation))
        sliceLocationValid = true;
    else
        sliceLocation = 0;

    // 4. Slice thickness.
    sliceThickness = "0.0";
    sliceThicknessValid = false;
    // Kept as text, just as the file writes it. The valid flag says that a text was found, not
    // that it is a number; step 13 takes its leading number.
    const std::string thickness = groupText(set, frame, tags::kPixelMeasuresSequence, tags::kSliceThickness);
    if (!thickness.empty()) {
        sliceThickness = thickness;
        sliceThicknessValid = true;
    }

    // 5. Patient orientation, untrimmed as the attribute item takes it.
    setFromAttribute(ImageAttribute::PatientOrientation, set.getString(tags::kPatientOrientation).c_str());

    // 6. Feet first.
    feetFirst = isFeetFirst(set);

    // 7. Image position.
    positionValid = false;
    // Set when the position comes from this frame's own item. Such a position is already the
    // frame's, and step 13 must not shift it again.
    bool perFramePosition = false;
    std::string position = trimmedText(&set, tags::kImagePositionPatient);
    if (position.empty())
        position = trimmedText(&set, tags::kImagePosition);
    // An empty text names no position; the fallbacks below get their turn.
    setPosition(position);
    // Decided by the flag cleared above, not by whether a text was found.
    if (!positionValid) {
        std::string planeText = trimmedText(set.getSharedFunctionalGroup(tags::kPlanePositionSequence),
                                            tags::kImagePositionPatient);
        if (planeText.empty()) {
            planeText = trimmedText(set.getPerFrameFunctionalGroup(frame, tags::kPlanePositionSequence),
                                    tags::kImagePositionPatient);
            perFramePosition = !planeText.empty();
        }
        setPosition(planeText);
    }

    // 8. Image orientation.
    orientationValid = false;
    std::string orientation = trimmedText(&set, tags::kImageOrientationPatient);
    if (orientation.empty())
        orientation = trimmedText(&set, tags::kImageOrientation);
    setOrientation(orientation);
    // No per-frame mark is needed here, since nothing is later added to an orientation.
    if (!orientationValid) {
        std::string planeText = trimmedText(set.getSharedFunctionalGroup(tags::kPlaneOrientationSequence),
                                            tags::kImageOrientationPatient);
        if (planeText.empty())
            planeText = trimmedText(set.getPerFrameFunctionalGroup(frame, tags::kPlaneOrientationSequence),
                                    tags::kImageOrientationPatient);
        setOrientation(planeText);
    }

    // 9. Nuclear medicine detectors.
    const int detector = detectorItem(set, frame);
    // Fills in what steps 7 and 8 left unknown, so a valid position or orientation is not
    // replaced. A vector too short for the frame gives -1 and skips the lookup.
    if (detector >= 0) {
        if (const SFElementSet* item = set.getSequenceItem(tags::kDetectorInformationSequence, detector)) {
            if (!orientationValid) {
                std::string text = trimmedText(item, tags::kImageOrientationPatient);
                setOrientation(text.empty() ? trimmedText(item, tags::kImageOrientation) : text);
            }
            if (!positionValid) {
                std::string text = trimmedText(item, tags::kImagePositionPatient);
                setPosition(text.empty() ? trimmedText(item, tags::kImagePosition) : text);
            }
        }
    }

    // 10. Frame timing.
    readFrameTiming(*dataSet, frame);

    // 11. Direction codes from the orientation.
    if (!patientOrientationValid) {
        // Codes flagged valid before this point are kept. Otherwise they come from the direction
        // vectors, which is why this waits until step 9 has had its chance to supply an
        // orientation.
        if (orientationValid) {
            rowCode = rowDirectionCode(rowDirection[0], rowDirection[1], rowDirection[2]);
            columnCode = columnDirectionCode(columnDirection[0], columnDirection[1], columnDirection[2]);
            patientOrientationValid = true;
        } else {
            rowCode = columnCode = kNone;
        }
    }

    // 12. What is not known reads as zero.
    if (!positionValid)
        std::fill(std::begin(this->position), std::end(this->position), 0.0);
    // Clears vectors that an earlier read may have left, and asks for the plane kind only when
    // there are directions to judge by.
    if (!orientationValid) {
        std::fill(std::begin(rowDirection), std::end(rowDirection), 0.0);
        std::fill(std::begin(columnDirection), std::end(columnDirection), 0.0);
        planeKind = kNoPlane;
    } else {
        planeKind = getPlaneKind();
    }

    // 13. The frame's offset along the stack of a multi-frame image.
    positionOffsetValid = false;
    std::fill(std::begin(positionOffset), std::end(positionOffset), 0.0);
    // A position shared by the whole stack is moved along it by the frame index. An image with one
    // frame, or a position of the frame's own, needs no offset.
    if (positionValid && readLeadingInt(trimmedText(&set, tags::kNumberOfFrames)) > 1 && !perFramePosition) {
        // Spacing Between Slices wins over the slice thickness, because slices may overlap or
        // leave gaps. With neither, the frames are taken as 1 apart.
        double spacing = 1;
        if (const SFElementBase* between =
                firstGroupElement(set, frame, tags::kPixelMeasuresSequence, tags::kSpacingBetweenSlices))
            spacing = between->getDouble(0);
        else if (sliceThicknessValid)
            spacing = readLeadingDouble(sliceThickness);
        dPoint direction(0, 0, 1);
        if (orientationValid) {
            // Turning the row direction by 90 degrees about the column direction, which is
            // perpendicular to it, gives the normal of the image plane. Rows along x and columns
            // along y put it on the z axis. Without an orientation, z is assumed.
            direction = dPoint(rowDirection[0], rowDirection[1], rowDirection[2]);
            direction.rotate(90, dPoint(columnDirection[0], columnDirection[1], columnDirection[2]));
        }
        // Frame 3 at a spacing of 5 lies 15 along the normal. Frame 0 gets a zero offset that
        // still counts as valid.
        const double distance = frame * spacing;
        positionOffset[0] = direction.x * distance;
        positionOffset[1] = direction.y * distance;
        positionOffset[2] = direction.z * distance;
        positionOffsetValid = true;
        // The local text named position hides the member, hence the explicit this.
        for (int i = 0; i < 3; ++i)
            this->position[i] += positionOffset[i];
    }

    // 14.
    updateOrientationLabels();
}

// An empty text leaves positionValid as it is, so the caller has to clear the flag before the
// first attempt.
void ImageHeader::setPosition(const std::string& text) {
    if (!text.empty())
        setImagePosition(text.c_str());
}

// Works as setPosition does, with orientationValid as the flag to clear beforehand.
void ImageHeader::setOrientation(const std::string& text) {
    if (!text.empty())
        setImageOrientation(text.c_str());
}

// Without a pointer to one of the three timing elements, frameTimeValid stays false while the time
// and duration keep their old values, so the flag has to be checked first.
void ImageHeader::readFrameTiming(const SFDicomFile& file, int frame) {
    frameTimeValid = false;
    const SFElementBase* pointers = file.getElement(tags::kFrameIncrementPointer);
    // Each pointer is an attribute tag of 4 bytes. The loop does not stop at a match; with several
    // timing pointers a later one can overwrite the time.
    const int count = pointers ? static_cast<int>(pointers->getLength(0) / 4) : 0;
    for (int i = 0; i < count; ++i) {
        // Frame Time, (0018,1063), arrives as 0x10630018: the low half gives 0x0018 and the high
        // half 0x1063.
        const std::uint32_t tag = pointers->getULong(i);
        // An AT value holds the group in its low half.
        const DicomTag pointed{static_cast<std::uint16_t>(tag & 0xFFFF),
                               static_cast<std::uint16_t>(tag >> 16)};
        if (pointed == tags::kFrameTime)
            readFrameTime(file, frame);
        else if (pointed == tags::kFrameTimeVector)
            readFrameTimeVector(file, frame);
        else if (pointed == tags::kPhaseVector)
            readPhaseTime(file, frame);
    }
}

// Frames are evenly spaced: with a frame time of 40, frame 3 starts at 120 and lasts 40.
void ImageHeader::readFrameTime(const SFDicomFile& file, int frame) {
    const double time = file.getDouble(tags::kFrameTime, 0);
    frameDuration = time;
    frameTime = frame * time;
    frameTimeValid = true;
}

// The vector holds the increment of each frame over the one before, and its running sum is the
// frame's time. "0\40\45" sums to 0, 40 and 85, so frame 2 gets time 85 and duration 45.
void ImageHeader::readFrameTimeVector(const SFDicomFile& file, int frame) {
    frameTime = 0;
    frameDuration = 0;
    const auto index = static_cast<std::size_t>(frame);
    file.useFrameTimeCaches([&](std::vector<double>& cumulative, std::vector<double>& increments) {
        // The text is parsed while the cache is empty and then reused for other frames. Both lists
        // grow together, so one index fits both.
        if (cumulative.empty()) {
            std::vector<std::string> parts;
            util::split(parts, util::trim(file.getString(tags::kFrameTimeVector)), "\\");
            double sum = 0;
            for (const std::string& part : parts) {
                const double value = readLeadingDouble(part);
                sum += value;
                cumulative.push_back(sum);
                increments.push_back(value);
            }
        }
        // A frame outside the vector keeps the zeros set above and is still marked valid.
        if (frame >= 0 && index < cumulative.size())
            frameTime = cumulative[index];
        if (frame >= 0 && index < increments.size())
            frameDuration = increments[index];
    });
    frameTimeValid = true;
}

// A frame's time is the sum of the durations of the frames before it. With the phases 1\1\2 and a
// duration of 50 in phase 1, frame 2 starts at 100. frameDuration is not set here.
void ImageHeader::readPhaseTime(const SFDicomFile& file, int frame) {
    const SFElementSQ* phases = file.getSequence(tags::kPhaseInformationSequence);
    const SFElementBase* vector = file.getElement(tags::kPhaseVector);
    // A missing vector counts 0 values, so this test also keeps the lambda below from using a null
    // pointer.
    if (!phases || frame < 0 || frame >= shortCount(vector))
        return;
    // Phase p (1-based) names item p - 1 of the Phase Information Sequence.
    auto phaseItem = [&](int index) -> const SFElementSet* {
        const int phase = vector->getUShort(index);
        return phase == 0 ? nullptr : file.getSequenceItem(tags::kPhaseInformationSequence, phase - 1);
    };
    // The frame itself must belong to a known phase, or the timing stays as it was. An earlier
    // frame without one merely adds nothing to the sum.
    if (!phaseItem(frame))
        return;
    double time = 0;
    for (int i = 0; i < frame; ++i)
        if (const SFElementSet* item = phaseItem(i))
            time += readLeadingDouble(item->getString(tags::kActualFrameDuration));
    frameTime = time;
    frameTimeValid = true;
}
