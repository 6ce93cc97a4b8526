// Saving an image record as a DICOM data set: the image's own file is the base, the record and
// its study supply identity, patient, study and series values, the geometry is written as the
// image is shown, and the pixel data is either burned in or the stored encoded data again.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "core/geometry/dPoint.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "dicom/DicomFileRef.h"
#include "dicom/PrivateTags.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "dicom/UIDCreator.h"
#include "dicom/Uids.h"
#include "image/ImageShutter.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImagePlane.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageSource.h"
#include "imagerec/internal/IconCheck.h"
#include "platform/gfx/Size.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Process-wide and atomic, so a thread may change it while another is saving. When false,
// writePatientAndStudy skips the patient comments and leaves whatever the target already holds in
// that element.
std::atomic<bool> g_writePatientComments{true};

/// What the steps of one save share.
struct SaveContext {
    LogWriter* logger;
    SFDicomFile& target;
    int endian;
    // The caller's record itself, not a copy: flips that writeDisplayedGeometry makes on it are
    // seen by the steps that run later.
    ImageInfo& image;
    // Null when the image has no owner. The column reader then gives empty texts, and code that
    // uses the pointer directly must first have checked for a source kind other than 0.
    StudyInfo* study;
    // The image's own file, null when it has none. Its content is copied into the target before
    // the first step runs, so a value that no step writes stays as that file had it.
    SFDicomFile* own;
    // Source kind of the study, 0 without one. A value of 4 therefore implies that study is not
    // null, which writeUids and writeTomosynthesisGeometry rely on.
    int sourceKind;
    /// The Specific Character Set texts are encoded for; empty for the program-wide setting.
    std::string charset;

    std::string encoded(const std::string& text) const { return encodeDicomString(text, charset.c_str()); }
    std::string column(StudyColumn column) const {
        return study ? study->getValue(column).str() : std::string();
    }
    const std::string& attribute(ImageAttribute attribute) const { return image.getAttribute(attribute); }
};

/// Person name components use "^" where the records hold blanks.
std::string asNameComponent(std::string text) {
    // Each blank is replaced on its own, so "DOE JOHN" becomes "DOE^JOHN" and two blanks in a row
    // give an empty component between two carets.
    for (char& c : text)
        c = c == ' ' ? '^' : c;
    return text;
}

std::string formatPoint(const dPoint& p) {
    // The backslash separates the values of a multi-valued DICOM element, so x, y and z become
    // three values of one string.
    return util::formatDouble(p.x) + "\\" + util::formatDouble(p.y) + "\\" + util::formatDouble(p.z);
}

std::string formatDirections(const dPoint& row, const dPoint& column) {
    // Image Orientation (Patient) takes six values, the row direction first and then the column
    // direction; swapping them would transpose the image in space.
    return formatPoint(row) + "\\" + formatPoint(column);
}

/// Patient Orientation of the image as written turned: the letters of the stored edges its
/// shown rows and columns run towards, by the same turn as its pixels and directions.
std::string shownOrientationText(const ImageInfo& image) {
    const ImageHeader* header = image.getHeader();
    // Without valid edge labels there are no letters to choose from, and the text is empty.
    if (!header || !header->edgeLabelsValid)
        return {};
    int right = 0;
    int bottom = 0;
    // The turn is not applied to the letters themselves: the call yields two indexes into the
    // header's edge labels, one for the edge shown at the right and one for the edge shown at the
    // bottom.
    ImageDicomConvUtil::displayedEdges(image.getRotation(), image.isMirrored(), right, bottom);
    return ImageHeader::orientationText(header->edgeLabels[right], header->edgeLabels[bottom]);
}

void writeIdentity(SaveContext& c) {
    if (c.own)
        return; // the file's own identity stays
    // Must run before save reads the SOP class back from the target, because that value later
    // decides whether the PET values are written.
    c.target.setString(tags::kSOPClassUID, c.attribute(ImageAttribute::SopClassUid));
    c.target.setString(tags::kSecondaryCaptureDeviceManufacturer, "WYN");
    const UIDCreator& creator = theUIDCreator();
    c.target.setImplementation(creator.getImplementationClassUID(), creator.getImplementationVersionName());
}

void writeUids(SaveContext& c) {
    // For kind 4 the study and the image supply the UIDs through their own getters; other kinds
    // take them from the study column and the image attributes. Series and instance numbers come
    // from the attributes either way.
    if (c.sourceKind == 4) {
        c.target.setString(tags::kStudyInstanceUID, c.study->getServerStudyUID(false));
        c.target.setString(tags::kSOPInstanceUID, c.image.getSopInstanceUID());
        c.target.setString(tags::kSeriesInstanceUID, c.image.getSeriesInstanceUID());
    } else {
        c.target.setString(tags::kStudyInstanceUID, c.column(StudyColumn::StudyIuid));
        c.target.setString(tags::kSOPInstanceUID, c.attribute(ImageAttribute::SopInstanceUid));
        c.target.setString(tags::kSeriesInstanceUID, c.attribute(ImageAttribute::SeriesInstanceUid));
    }
    c.target.setString(tags::kSeriesNumber, c.attribute(ImageAttribute::SeriesNumber));
    c.target.setString(tags::kInstanceNumber, c.attribute(ImageAttribute::InstanceNumber));
}

void writePatientName(SaveContext& c) {
    // The Unicode name is preferred with the plain name as the alternative; without a study all
    // three name parts are empty.
    const std::string first = asNameComponent(
        c.study ? c.study->getValueOr(StudyColumn::NameUnicode, StudyColumn::Name).str() : std::string());
    const std::string second = asNameComponent(c.column(StudyColumn::Alphabet));
    const std::string third = asNameComponent(c.column(StudyColumn::Kana));
    // A third name part moves the target to UTF-8. This has to come before the name is encoded,
    // since the encoder takes the same charset text, and so do the texts that later steps encode.
    if (!third.empty())
        c.target.switchToUtf8(c.charset);
    c.target.setString(tags::kPatientName, encodeDicomPersonName(first, second, third, c.charset.c_str()));
}

void writePatientAndStudy(SaveContext& c) {
    SFDicomFile& t = c.target;
    t.setString(tags::kPatientID, encodeDicomString(c.column(StudyColumn::PatientId), nullptr));
    writePatientName(c);
    t.setString(tags::kPatientSex, c.column(StudyColumn::Sex));
    t.setString(tags::kPatientBirthDate,
                util::removeDateSeparators(c.column(StudyColumn::BirthDateReceived)));
    t.setOptionalString(tags::kPatientAge, c.column(StudyColumn::Age));
    t.setString(tags::kStudyDate, util::removeDateSeparators(c.column(StudyColumn::StudyDateReceived)));
    t.setString(tags::kStudyTime, util::toDicomTime(c.column(StudyColumn::StudyTimeReceived)));
    t.setString(tags::kAccessionNumber, c.column(StudyColumn::AccessionNo));
    t.setString(tags::kStudyID, c.column(StudyColumn::StudyId));
    t.setOptionalString(tags::kRequestingService, c.encoded(c.column(StudyColumn::RequestingService)));
    t.setOptionalString(tags::kRequestingPhysician,
                        c.encoded(asNameComponent(c.column(StudyColumn::RequestingPhysician))));
    t.setOptionalString(tags::kManufacturerModelName, c.encoded(c.column(StudyColumn::DeviceName)));
    // Height and weight follow one rule: the preferred column wins, and the received one is used
    // only when the preferred one is empty.
    const std::string size = c.column(StudyColumn::HeightPreferred);
    t.setOptionalString(tags::kPatientSize, size.empty() ? c.column(StudyColumn::HeightReceived) : size);
    const std::string weight = c.column(StudyColumn::WeightPreferred);
    t.setOptionalString(tags::kPatientWeight,
                        weight.empty() ? c.column(StudyColumn::WeightReceived) : weight);
    t.setOptionalString(tags::kOtherPatientIDs, c.encoded(c.column(StudyColumn::OtherId)));
    if (g_writePatientComments)
        t.setOptionalString(tags::kPatientComments, c.encoded(c.column(StudyColumn::PatientComment)));
}

void writeSeriesAndEquipment(SaveContext& c) {
    SFDicomFile& t = c.target;
    // For kind 8 the modality and protocol name are left as the target has them.
    if (c.sourceKind != 8) {
        t.setString(tags::kModality, c.attribute(ImageAttribute::Modality));
        t.setOptionalString(tags::kProtocolName, c.encoded(c.attribute(ImageAttribute::ProtocolName)));
    }
    // Kinds 1 and 8 with a file of their own keep that file's equipment and description values;
    // only a non-empty extended comment replaces the study description. Kind 1 without a file
    // takes this branch, as does kind 4 with or without one.
    if ((c.sourceKind != 1 && c.sourceKind != 8) || !c.own) {
        t.setOptionalString(tags::kManufacturer, c.encoded(c.column(StudyColumn::Manufacture)));
        t.setOptionalString(tags::kInstitutionName,
                            c.encoded(c.column(StudyColumn::InstitutionNameReceived)));
        t.setOptionalString(tags::kStationName, c.column(StudyColumn::StationName));
        t.setOptionalString(tags::kStudyDescription,
                            c.encoded(c.attribute(ImageAttribute::StudyDescription)));
        t.setOptionalString(tags::kInstitutionalDepartmentName, c.encoded(c.column(StudyColumn::Department)));
        t.setOptionalString(tags::kBodyPartExamined, c.attribute(ImageAttribute::BodyPartExamined));
        t.setOptionalString(tags::kSoftwareVersions, c.encoded(c.column(StudyColumn::SoftwareVersion)));
        t.setOptionalString(tags::kSeriesDescription,
                            c.encoded(c.attribute(ImageAttribute::SeriesDescription)));
    } else if (!c.column(StudyColumn::ExtendedComment).empty()) {
        t.setOptionalString(tags::kStudyDescription, c.encoded(c.column(StudyColumn::ExtendedComment)));
    }
    t.setOptionalString(tags::kOrderBodyPart, c.encoded(c.column(StudyColumn::OrderBodyPart)));
}

std::string sliceThicknessText(const SaveContext& c, bool newSeries) {
    if (!c.image.hasSliceThickness())
        return {};
    const std::string text = c.image.getSliceThicknessText();
    if (newSeries)
        return text;
    // The stored text is kept as long as it means the same number, so "5.0" with a thickness of 5
    // stays "5.0". If the record now says 2.5, that number is formatted instead. A new series
    // takes the text without this comparison.
    const double thickness = c.image.getSliceThickness(false, false);
    return thickness != util::readLeadingNumber<double>(text) ? util::formatDouble(thickness) : text;
}

/// The radiopharmaceutical values of the study, for PET images and image-server studies.
void writePetValues(SaveContext& c) {
    SFDicomFile& t = c.target;
    // Empty columns are skipped throughout this step, so values that came with the image's own
    // file are not overwritten by blanks.
    if (const std::string decay = c.column(StudyColumn::DecayCorrection); !decay.empty())
        t.setString(tags::kDecayCorrection, decay);
    if (const std::string time = c.column(StudyColumn::Measure61); !time.empty())
        t.setString(tags::kAcquisitionTime, time);
    const std::string start = c.column(StudyColumn::RadiopharmaceuticalStartTime);
    const std::string dose = c.column(StudyColumn::RadionuclideTotalDose);
    const std::string halfLife = c.column(StudyColumn::RadionuclideHalfLife);
    if (start.empty() && dose.empty() && halfLife.empty())
        return; // no empty sequence is added to an image that had none
    // An existing sequence and its first item are reused, which keeps the other
    // radiopharmaceutical values the file holds there; a sequence or item is created only when
    // there is none.
    SFElementSQ* sequence = t.getSequence(tags::kRadiopharmaceuticalInformationSequence);
    if (!sequence)
        sequence = t.createSequence(tags::kRadiopharmaceuticalInformationSequence);
    SFElementSet* item = sequence->getItemCount() > 0 ? sequence->getItemAt(0) : sequence->addItem();
    if (!start.empty())
        item->setString(tags::kRadiopharmaceuticalStartTime, start);
    // A column value of 370 is written as 370 * 1e6, that is 370000000.
    if (!dose.empty()) // the column holds MBq, the element Bq
        item->setString(tags::kRadionuclideTotalDose,
                        util::formatDouble(util::readLeadingNumber<double>(dose) * 1e6));
    if (!halfLife.empty())
        item->setString(tags::kRadionuclideHalfLife, halfLife);
}

void writeAcquisitionValues(SaveContext& c, bool newSeries, const std::string& sopClass) {
    SFDicomFile& t = c.target;
    t.setOptionalString(tags::kScanOptions, c.attribute(ImageAttribute::ScanOptions));
    t.setOptionalString(tags::kRepetitionTime, c.attribute(ImageAttribute::RepetitionTime));
    t.setOptionalString(tags::kEchoTime, c.attribute(ImageAttribute::EchoTime));
    t.setOptionalString(tags::kScanningSequence, c.attribute(ImageAttribute::ScanningSequence));
    t.setOptionalString(tags::kFlipAngle, c.attribute(ImageAttribute::FlipAngle));
    // The only value here that depends on newSeries.
    t.setOptionalString(tags::kSliceThickness, sliceThicknessText(c, newSeries));
    t.setOptionalString(tags::kSliceLocation,
                        c.image.hasSliceLocation() ? util::formatDouble(c.image.getSliceLocation()) : "");
    // The SOP class passed in was read from the target after writeIdentity, so it is the file's
    // own class when there is a file.
    if (sopClass == uids::kPositronEmissionTomographyImageStorage || c.sourceKind == 1)
        writePetValues(c);
}

/// The per-frame positions and the shared orientation of a breast tomosynthesis image as shown.
void writeTomosynthesisGeometry(SaveContext& c) {
    ImageInfo& image = c.image;
    // The directions are taken once from the saved image and serve all frames; only the position
    // is worked out per frame.
    const dPoint row = image.getRowDirection();
    const dPoint column = image.getColumnDirection();
    const platform::gfx::Size size = image.getImageSize(false);
    // The images of the study's first series stand for the frames: image i supplies the position
    // of frame i.
    SeriesInfo* series = c.study->getSeries(0);
    const ImageHeader* header = image.getHeader();
    const int frames = image.getFrameCount();
    // Nothing has been written yet at this point, so the target keeps the geometry it came with.
    if (!series || !header || frames < 1)
        return;
    // Frames after the first read their own position from the data set. They get a copy of it,
    // not the target itself: a record releases its file when it is deleted, and the target is
    // the caller's.
    const DicomFileRef frameSource(c.target.clone(true));
    for (int i = 0; i < frames; ++i) {
        const ImageInfo* seriesImage = series->getImage(static_cast<unsigned>(i));
        if (!seriesImage)
            continue;
        // A separate record for this frame, so the flips below do not change the image in the
        // series.
        ImageInfo frame(*seriesImage, true, seriesImage->getSkipModalityLut());
        // Frame 0 keeps the values of its record. The copy read here was taken before the loop, so
        // positions already written to the target for earlier frames cannot be mistaken for stored
        // ones.
        if (i > 0)
            imagerec::resetFromDicom(frame, frameSource.get());
        if (header->flipHorizontal)
            frame.toggleFlip();
        if (header->flipVertical)
            frame.flipVertical();
        const dPoint position = frame.getImagePosition(false);
        const ImagePlane plane(position, row, column, image.getPixelSpacingX(false),
                               image.getPixelSpacingY(false));
        // Start from the stored geometry; the call receives these three to put in the directions
        // and origin of the frame as shown.
        dPoint newRow = row, newColumn = column, origin = position;
        ImageDicomConvUtil::computeDisplayedPlane(size, frame.getRotation(), frame.isMirrored(), plane,
                                                  position, newRow, newColumn, origin);
        if (SFElementSet* item = c.target.getPerFrameFunctionalGroup(i, tags::kPlanePositionSequence))
            item->setString(tags::kImagePositionPatient, formatPoint(origin));
        // The orientation lives in the shared functional group, so it is written once and the
        // first frame speaks for all of them.
        if (i == 0) {
            if (SFElementSet* item = c.target.getSharedFunctionalGroup(tags::kPlaneOrientationSequence))
                item->setString(tags::kImageOrientationPatient, formatDirections(newRow, newColumn));
            if (frame.hasOrientationCodes())
                c.target.setOptionalString(tags::kPatientOrientation, shownOrientationText(frame));
        }
    }
}

/// Registered images: position and orientation of the pixels as they are burned in, rotated
/// and mirrored as shown.
void writeDisplayedGeometry(SaveContext& c) {
    ImageInfo& image = c.image;
    const ImageHeader* header = image.getHeader();
    // These flips act on the caller's record and remain there. The shutter mapping later reads
    // rotation and mirroring from the same record, so the geometry has to be written before that
    // step.
    if (header && isMammographyImage(&image)) {
        if (header->flipHorizontal)
            image.toggleFlip();
        if (header->flipVertical)
            image.flipVertical();
    }
    // An image shown as stored needs no new plane, and the position and orientation already in the
    // target stay. Turning a plane needs both values, so an image lacking one is left alone too.
    if ((image.getRotation() != 0 || image.isMirrored()) && image.hasImagePosition() &&
        image.hasOrientation()) {
        dPoint row = image.getRowDirection();
        dPoint column = image.getColumnDirection();
        const dPoint position = image.getImagePosition(false);
        dPoint origin = position;
        // The plane is built from the stored directions before the call, because row and column
        // are then reused to receive the shown ones.
        const ImagePlane plane(position, row, column, image.getPixelSpacingX(false),
                               image.getPixelSpacingY(false));
        ImageDicomConvUtil::computeDisplayedPlane(image.getImageSize(false), image.getRotation(),
                                                  image.isMirrored(), plane, position, row, column, origin);
        c.target.setString(tags::kImagePositionPatient, formatPoint(origin));
        c.target.setString(tags::kImageOrientationPatient, formatDirections(row, column));
    }
    if (image.hasOrientationCodes())
        c.target.setOptionalString(tags::kPatientOrientation, shownOrientationText(image));
}

/// Other studies: the geometry of the stored pixels.
void writeStoredGeometry(SaveContext& c) {
    ImageInfo& image = c.image;
    if (!c.own)
        c.target.removeElement(tags::kImagePosition);
    if (image.hasImagePosition())
        c.target.setString(tags::kImagePositionPatient, formatPoint(image.getImagePosition(false)));
    // Removed even when the image has no orientation to write, so an old value cannot remain
    // beside or instead of the patient-based one.
    c.target.removeElement(tags::kImageOrientation);
    if (image.hasOrientation())
        c.target.setString(tags::kImageOrientationPatient,
                           formatDirections(image.getRowDirection(), image.getColumnDirection()));
    if (image.hasOrientationCodes())
        c.target.setOptionalString(
            tags::kPatientOrientation,
            ImageHeader::orientationText(image.getOrientationCodeRow(), image.getOrientationCodeColumn()));
}

/// Whether a registered image is written turned or mirrored: its own turn, or the flips its
/// header asks for a mammogram.
bool writtenTurned(ImageInfo& image) {
    const ImageHeader* header = image.getHeader();
    // The header flips are counted here because save asks before writeGeometry applies them. A
    // mammogram with rotation 0 and no mirroring but flipHorizontal set is therefore already
    // treated as turned.
    const bool flipped = header && (header->flipHorizontal || header->flipVertical) &&
                         (isMammographyImage(&image) || isTomosynthesisImage(&image));
    return image.getRotation() != 0 || image.isMirrored() || flipped;
}

void writeGeometry(SaveContext& c) {
    // Tomosynthesis has to be tested first, since the plain test for kind 4 would also take those
    // images and write a single plane instead of one position per frame.
    if (c.sourceKind == 4 && isTomosynthesisImage(&c.image))
        writeTomosynthesisGeometry(c);
    else if (c.sourceKind == 4)
        writeDisplayedGeometry(c);
    else
        writeStoredGeometry(c);
}

/// The stored encoded pixel data again, for a target that keeps its compressed transfer syntax.
bool copyStoredPixelData(SaveContext& c) {
    // The fetched file is read with the target's dictionary; without one the step fails, and save
    // with it.
    const CTagDic* dictionary = c.target.getDictionary();
    if (!dictionary)
        return false;
    std::unique_ptr<SFDicomFile> stored =
        ImageSource::current()->fetchImageDicomFile(c.logger, *dictionary, c.image, 2);
    // Checked before the target is touched, so a failed fetch leaves its pixel data as it was.
    if (!stored || !stored->getElement(tags::kPixelData))
        return false;
    c.target.copyElementFrom(tags::kPixelData, *stored);
    return true;
}

/// Where a stored pixel lands in the pixels as they are written: turned and mirrored like the
/// burn-in of a registered image (ZubImage::extractRotated), else where it is.
class ShownPixels {
public:
    // The size is that of the stored pixels, before any turn. With turnedAsShown false, rotation
    // is 0 and mirroring off, and map returns each point unchanged.
    ShownPixels(const SaveContext& c, bool turnedAsShown)
        : m_size(c.image.getImageSize(false)), m_rotation(turnedAsShown ? c.image.getRotation() : 0),
          m_mirror(turnedAsShown && c.image.isMirrored()) {}

    // Takes a stored pixel, counted from 0, to its written place. In an image 100 wide and 50
    // high, the point (10, 5) goes to (44, 10) at 90 degrees, (89, 44) at 180 and (5, 89) at 270.
    platform::gfx::Point map(platform::gfx::Point p) const {
        const int right = m_size.cx - 1, bottom = m_size.cy - 1;
        platform::gfx::Point shown = p;
        // Last column of the turned image. A quarter turn makes the old height the new width, so
        // mirroring must then use 49 instead of 99 in a 100 by 50 image.
        int shownRight = right;
        switch (m_rotation) {
        case 90:
            shown = {bottom - p.y, p.x};
            shownRight = bottom;
            break;
        case 180:
            shown = {right - p.x, bottom - p.y};
            break;
        case 270:
            shown = {p.y, right - p.x};
            shownRight = bottom;
            break;
        default:
            break;
        }
        // Mirroring comes after the turn. At 90 degrees (10, 5) first becomes (44, 10) and then
        // (5, 10); mirroring first would give (44, 89).
        if (m_mirror)
            shown.x = shownRight - shown.x;
        return shown;
    }

private:
    platform::gfx::Size m_size;
    int m_rotation;
    bool m_mirror;
};

void writeShutterElements(SFDicomFile& t, const ImageShutter& shutter, const ShownPixels& shown) {
    // The shape name alone selects the static_cast below, so each name must belong to exactly the
    // class it is cast to. An unlisted name writes no elements.
    const std::string shape = shutter.getShapeName();
    if (shape == "rectangular") {
        platform::gfx::RECT edges{};
        static_cast<const ImageShutterRectangle&>(shutter).getEdges(edges);
        // Two opposite corners are enough, but a turn can swap which is left or upper, hence the
        // min and max. Edges 10, 5, 80, 40 (left, top, right, bottom) in a 100 by 50 image at 90
        // degrees map to (44, 10) and (9, 80), giving left 9, right 44, upper 10, lower 80.
        const platform::gfx::Point a = shown.map({edges.left, edges.top});
        const platform::gfx::Point b = shown.map({edges.right, edges.bottom});
        t.setString(tags::kShutterShape, "RECTANGULAR");
        t.setString(tags::kShutterLeftVerticalEdge, std::to_string(std::min(a.x, b.x)));
        t.setString(tags::kShutterRightVerticalEdge, std::to_string(std::max(a.x, b.x)));
        t.setString(tags::kShutterUpperHorizontalEdge, std::to_string(std::min(a.y, b.y)));
        t.setString(tags::kShutterLowerHorizontalEdge, std::to_string(std::max(a.y, b.y)));
    } else if (shape == "circular") {
        platform::gfx::Point centre{};
        int radius = 0;
        static_cast<const ImageShutterCircular&>(shutter).getCircle(centre, radius);
        centre = shown.map(centre);
        t.setString(tags::kShutterShape, "CIRCULAR");
        // DICOM wants the row before the column, so a centre of x 30, y 20 is written as 20 and
        // then 30. Quarter turns and mirroring leave the radius as it is.
        t.setString(tags::kCenterOfCircularShutter,
                    std::to_string(centre.y) + "\\" + std::to_string(centre.x));
        t.setString(tags::kRadiusOfCircularShutter, std::to_string(radius));
    } else if (shape == "polygonal") {
        std::vector<platform::gfx::Point> vertices;
        static_cast<const ImageShutterPolygonal&>(shutter).getVertices(vertices);
        t.setString(tags::kShutterShape, "POLYGONAL");
        std::string values;
        for (const platform::gfx::Point& vertex : vertices) {
            const platform::gfx::Point p = shown.map(vertex);
            // Row before column again, with all pairs in one multi-valued text: the points (30,
            // 20) and (40, 25) give 20, 30, 25, 40. The separator is left out only before the
            // first pair.
            values += (values.empty() ? "" : "\\") + std::to_string(p.y) + "\\" + std::to_string(p.x);
        }
        if (!values.empty())
            t.setString(tags::kVerticesOfThePolygonalShutter, values);
    }
}

} // namespace

namespace ImageDicomConvUtil {

void setWritePatientComments(bool write) {
    // Applies to the whole process, including a running save that has not yet reached the patient
    // values.
    g_writePatientComments = write;
}

// Fills the target from the image's file first and then overwrites it step by step. When it
// returns false because the pixels could not be written, the target already holds the new
// identity, patient and geometry values, so the caller must not use it as a finished data set.
bool save(LogWriter* logger, SFDicomFile* target, int endian, ImageInfo* image, bool toMonochrome2,
          bool newSeries, bool writeShutter, bool split) {
    if (!target || !image)
        return false;
    StudyInfo* study = image->getOwner();
    SaveContext c{
        logger, *target, endian, *image, study, image->getDicom(), study ? study->getSourceKind() : 0, {}};
    // First of all steps, because everything after it overwrites or relies on what the file
    // brought along.
    if (c.own)
        target->copyFrom(*c.own, false);
    // After the copy, so that a character set brought by the file can count, and before the first
    // text is encoded with c.charset.
    if (target->hasCharsetConverter())
        target->resolveCharacterSet(std::string(), c.charset);
    writeIdentity(c);
    const std::string sopClass = target->getTrimmedString(tags::kSOPClassUID);
    writeUids(c);
    writePatientAndStudy(c);
    writeSeriesAndEquipment(c);

    // Read before the transfer syntax or pixel data is changed, so it describes the encoding the
    // target came with.
    const int compression = target->getCompressionType();
    // A registered image is written as shown: turned, its encoded pixels no longer fit the
    // geometry written for it, so it is written from the decoded ones like an uncompressed one.
    const bool turned = c.sourceKind == 4 && image->getPixelImage() && writtenTurned(*image);
    // Decoded pixels are written for a turned image, one loaded by retry, and the types -1, 0 and
    // 8. Types 1 to 7 otherwise keep their stored encoding: an unturned JPEG8 image is copied, the
    // same image of kind 4 rotated by 90 degrees is burned in.
    const bool burnIn =
        turned || image->isLoadedByRetry() || compression == -1 || compression == 0 || compression == 8;
    // Only a burn-in changes the encoding the icon has to match. The check must come before the
    // pixels are written, because without an own file it takes the icon's encoding from the
    // target.
    if (burnIn)
        imagerec_internal::checkIconImageSequence(logger, *target, c.own, endian);

    target->setOptionalString(tags::kImageComments, c.encoded(c.attribute(ImageAttribute::ImageComments)));
    target->setOptionalString(tags::kContentTime, util::toDicomTime(c.attribute(ImageAttribute::ImageTime)));
    // Without a loaded image no acquisition values or geometry are written either; those in the
    // target stay.
    if (!image->getPixelImage()) {
        // The pixel data the target holds stays, and with it a compressed transfer syntax: an
        // uncompressed one would label the encoded fragments as raw pixels.
        if (compression <= 0 || !target->hasPixelData())
            target->setTransferSyntax(endian, 0);
    } else {
        writeAcquisitionValues(c, newSeries, sopClass);
        // Before the pixels and the shutter, since it may flip the image record.
        writeGeometry(c);
        const bool pixelsWritten =
            burnIn ? writeBurnedInPixels(target, endian, image, toMonochrome2, newSeries, split)
                   : copyStoredPixelData(c);
        if (!pixelsWritten)
            return false;
    }

    // Values some modalities store with the wrong VR, in sequences too.
    target->setVR(tags::kDiffusionBValueYZ);
    target->setVR(tags::kFilterMaterial);
    // The shutter is mapped only when pixels were burned in for kind 4; in the other cases its
    // coordinates stay those of the stored pixels.
    if (writeShutter && image->getDisplayShutter()) {
        // The burn-in turns the pixels of a registered image as shown; the shutter goes with them.
        const ShownPixels shown(c, burnIn && image->getPixelImage() && c.sourceKind == 4);
        writeShutterElements(*target, *image->getDisplayShutter(), shown);
    }
    return true;
}

} // namespace ImageDicomConvUtil
