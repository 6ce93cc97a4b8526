/*
 * Takes the display and identification attributes of an image record from its DICOM data set.
 * setDicom attaches a file and reads the file header, whereas resetFromDicom rebuilds the
 * attribute header; both then pass through readDicomAttributes, whose rebuild flag chooses between
 * reading the look-up tables and reading laterality and view. Its helpers write straight into the
 * record, so the attributes that mammography handling relies on are stored before a MammoParam is
 * created. completeAttributes fills gaps between the two headers and creates a MammoParam where
 * one is still absent.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "dicom/PrivateTags.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementUN.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "dicom/VR.h"
#include "image/ImageShutter.h"
#include "image/OpacityData.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/internal/NumberText.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// The classes for which tooth codes are read; an image of another class ends up with empty masks.
const char* const kDigitalXRayClasses[] = {uids::kDigitalXRayImageStorageForPresentation,
                                           uids::kDigitalXRayImageStorageForProcessing,
                                           uids::kDigitalIntraOralXRayImageStorageForPresentation,
                                           uids::kDigitalIntraOralXRayImageStorageForProcessing};
constexpr char kPrivateHeaderCreator[] = "WYN KYMORVEL NET HEADER";

/// Tooth codes of each mask: the permanent teeth from bit 0x80 down to 0x01, then the
/// deciduous teeth from bit 0x100 up to 0x1000.
const char* const kToothCodes[4][13] = {
    {"T-54360", "T-54350", "T-54340", "T-54330", "T-54320", "T-54310", "T-54300", "T-54290", "T-54660",
     "T-54670", "T-54680", "T-54690", "T-54700"},
    {"T-54210", "T-54220", "T-54230", "T-54240", "T-54250", "T-54260", "T-54270", "T-54280", "T-54610",
     "T-54620", "T-54630", "T-54640", "T-54650"},
    {"T-54370", "T-54380", "T-54390", "T-54400", "T-54410", "T-54420", "T-54430", "T-54440", "T-54760",
     "T-54770", "T-54780", "T-54790", "T-54800"},
    {"T-54520", "T-54510", "T-54500", "T-54490", "T-54480", "T-54470", "T-54460", "T-54450", "T-54710",
     "T-54720", "T-54730", "T-54740", "T-54750"},
};

// Compares by content: the text is a std::string, so == compares characters and not pointers.
template <std::size_t N> bool isOneOf(const std::string& text, const char* const (&list)[N]) {
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

std::string upperText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// A top-level value without trailing white space, optionally through the character set.
std::string readText(const SFElementSet& set, DicomTag tag, const MultibyteCtrl* charset = nullptr) {
    return util::trimRight(set.getString(tag, charset));
}

/// An element's value; a UN element decoded as the given VR.
std::string valueAs(const SFElementBase& element, std::uint16_t vrCode) {
    // An element whose VR the reader does not know arrives as UN with raw bytes, which is common
    // for private elements. The caller supplies the VR needed to make sense of them.
    if (const auto* unknown = dynamic_cast<const SFElementUN*>(&element))
        return unknown->getStringAs(vrCode, nullptr);
    return element.toString(nullptr, 0, false);
}

/// The bit a tooth code sets in its mask, or false.
bool toothBit(const std::string& code, int& mask, std::uint16_t& bit) {
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 13; ++i)
            if (code == kToothCodes[m][i]) {
                mask = m;
                // In the first row "T-54350" has index 1 and gives 0x80 >> 1 = 0x40, while
                // "T-54670" has index 9 and gives 0x100 << 1 = 0x200. The shift changes direction
                // at index 8, so the order of the table columns is part of the mask format.
                bit = static_cast<std::uint16_t>(i < 8 ? 0x80 >> i : 0x100 << (i - 8));
                return true;
            }
    return false;
}

/// The first non-empty value of a frame functional-group macro: shared, this frame, top level.
std::string groupValue(const SFElementSet& set, int frame, DicomTag macro, DicomTag tag) {
    // Covers the two functional groups and returns an empty text when neither has a value. The top
    // level is left to the callers, who read it before or after this call.
    for (const SFElementSet* place :
         {static_cast<const SFElementSet*>(set.getSharedFunctionalGroup(macro)),
          static_cast<const SFElementSet*>(set.getPerFrameFunctionalGroup(frame, macro))}) {
        if (!place)
            continue;
        std::string text = readText(*place, tag);
        if (!text.empty())
            return text;
    }
    return {};
}

// Keeps the last piece that is not "0": "B=0,500,1000" gives 1000, and "B=0" gives an empty text.
// The caller has checked the two leading characters that substr skips.
std::string readBValueFromDescription(const std::string& description) {
    std::vector<std::string> pieces;
    util::split(pieces, description.substr(2), ",");
    std::string result;
    for (const std::string& piece : pieces)
        if (piece != "0")
            result = piece;
    return result;
}

/// The diffusion b-value from the first of its five sources that the data set has.
std::string readBValue(const SFElementSet& set) {
    // The standard element has to hold a text to win. For the three private elements below
    // presence is enough, so an empty one still ends the search.
    std::string value = readText(set, tags::kDiffusionBValue);
    if (!value.empty())
        return value;
    if (const SFElementBase* element = set.getElement(tags::kSiemensDiffusionBValue))
        return util::trimRight(valueAs(*element, vr::IS));
    if (const SFElementBase* element = set.getElement(tags::kPhilipsDiffusionBFactor))
        return util::trimRight(valueAs(*element, vr::FL));
    if (const SFElementBase* element = set.getElement(tags::kGESlopIntegers6To9)) {
        // The element can hold several numbers; the b-value is the first.
        const std::vector<std::string> values = util::tokenize(valueAs(*element, vr::IS), "\\");
        long number = 0;
        // An unreadable number counts as 0 and does not pass the search on to the series
        // description.
        if (values.empty() || !imagerec_internal::readStrictLong(values[0], number))
            return "0";
        // One vendor adds 10^9 to the b-value.
        if (static_cast<unsigned long>(number) > 1000000000UL)
            number -= 1000000000L;
        char text[32];
        std::snprintf(text, sizeof text, "%ld", number);
        return text;
    }
    if (set.getElement(tags::kSeriesDescription)) {
        const std::string description = set.getString(tags::kSeriesDescription);
        if (description.rfind("B=", 0) == 0)
            return readBValueFromDescription(description);
    }
    return {};
}

/// Takes the VOI LUT Function, shared, this frame's or top-level.
void readVoiLutFunction(ImageInfo& record, const SFElementSet& set) {
    // The frame's groups go first, and the top level is read when they give nothing.
    std::string function =
        groupValue(set, record.getFrameNumber(), tags::kFrameVOILUTSequence, tags::kVOILUTFunction);
    if (function.empty())
        function = readText(set, tags::kVOILUTFunction);
    // Another function name, or none, leaves voiLutFunction as it was; it is not reset here.
    if (function == "SIGMOID")
        record.displayState().voiLutFunction = 1;
}

void readLookUpTables(ImageInfo& record, const SFElementSet& set) {
    ImageLookUpTables& tables = record.lookUpTables();
    // The modality table is replaced on each call, even by none, unlike the VOI list guarded
    // below.
    tables.modality.reset();
    if (const SFElementSet* item = set.getSequenceItem(tags::kModalityLUTSequence, 0))
        tables.modality = makeLutFromItem(*item);
    if (tables.voiList)
        return;
    tables.voiControl.reset();
    // Reached while no VOI list exists, so the control and the choice are reset together before a
    // list is built.
    record.displayState().chosenVoiLut = -2;
    const SFElementSQ* sequence = set.getSequence(tags::kVOILUTSequence);
    const int count = sequence ? static_cast<int>(sequence->getItemCount()) : 0;
    for (int i = 0; i < count; ++i) {
        const SFElementSet* item = sequence->getItemAt(i);
        std::unique_ptr<OpacityData> lut = item ? makeLutFromItem(*item) : nullptr;
        if (!lut)
            continue;
        // The list and its control are created at the first usable table. A sequence without one
        // leaves voiList null, so a later call tries again.
        if (!tables.voiList) {
            tables.voiList = std::make_unique<OpacityList>(true);
            if (!tables.voiControl)
                tables.voiControl = std::make_unique<CVoilutCntrl>();
        }
        // release gives up ownership with the raw pointer, so from here on the list has to free
        // the table.
        tables.voiList->push_back(lut.release());
    }
}

void readPixelPadding(ImageInfo& record, const SFElementSet& set) {
    const std::string padding = readText(set, tags::kPixelPaddingValue);
    // Without a value in the data set the padding state stays as it was.
    if (!padding.empty()) {
        record.displayState().pixelPaddingPresent = true;
        record.displayState().pixelPaddingValue =
            static_cast<int>(imagerec_internal::readLeadingInt(padding));
    }
}

void readToothMasks(ImageInfo& record, const SFElementSet& set) {
    // Starts at zero and is stored in every case, so masks from an earlier data set do not
    // survive.
    std::array<std::uint16_t, 4> masks{};
    if (isOneOf(record.getAttribute(ImageAttribute::SopClassUid), kDigitalXRayClasses)) {
        const SFElementSQ* sequence = set.getSequence(tags::kPrimaryAnatomicStructureSequence);
        const int count = sequence ? static_cast<int>(sequence->getItemCount()) : 0;
        for (int i = 0; i < count; ++i) {
            const SFElementSet* item = sequence->getItemAt(i);
            int mask = 0;
            std::uint16_t bit = 0;
            // Unknown codes are skipped, and a tooth listed twice sets the same bit again. The
            // code is put in upper case because the table is.
            if (item && toothBit(upperText(readText(*item, tags::kCodeValue)), mask, bit))
                masks[static_cast<std::size_t>(mask)] |= bit;
        }
    }
    record.setToothMasks(masks);
}

// Makes the parameter's view and laterality the record's own and marks the owning study as
// mammography. A null parameter changes nothing.
void applyMammoParam(ImageInfo& record, std::unique_ptr<MammoParam> param) {
    if (!param)
        return;
    // Both values are read before the move below, which leaves param empty.
    record.setAttribute(ImageAttribute::ViewPosition, param->getViewPosition());
    record.setAttribute(ImageAttribute::Laterality, param->getLaterality());
    record.setMammoParam(std::move(param));
    // A record can stand without a study, so the owner is tested.
    if (StudyInfo* owner = record.getOwner())
        owner->setMammography(true);
}

void readLateralityAndView(ImageInfo& record, const SFElementSet& set, const MultibyteCtrl* charset) {
    // The image's own laterality goes before the series-level one, and the frame's anatomy group
    // comes last.
    std::string laterality = upperText(readText(set, tags::kImageLaterality));
    if (laterality.empty())
        laterality = upperText(readText(set, tags::kLaterality));
    if (laterality.empty())
        laterality = upperText(
            groupValue(set, record.getFrameNumber(), tags::kFrameAnatomySequence, tags::kFrameLaterality));
    // Stored before the mammography part, since createMammoParam is given the record as a whole.
    record.setAttribute(ImageAttribute::Laterality, laterality);

    // Other images take the plain View Position and need neither modifiers nor a MammoParam.
    if (!isMammographyImage(&record) && !isTomosynthesisImage(&record)) {
        record.setAttribute(ImageAttribute::ViewPosition, upperText(readText(set, tags::kViewPosition)));
        return;
    }
    std::string code;
    std::string modifiers;
    // The coded view is preferred. Modifiers are collected only along with a code from this item,
    // so a view taken from the later fallbacks has none.
    if (const SFElementSet* view = set.getSequenceItem(tags::kViewCodeSequence, 0)) {
        code = upperText(readText(*view, tags::kCodeValue));
        if (!code.empty()) {
            const SFElementSQ* sequence = view->getSequence(tags::kViewModifierCodeSequence);
            const int count = sequence ? static_cast<int>(sequence->getItemCount()) : 0;
            for (int i = 0; i < count; ++i) {
                const SFElementSet* item = sequence->getItemAt(i);
                // The comma depends on the position and not on the text, so an item without a code
                // leaves an empty place: codes A and C around an empty one give "A,,C".
                if (i > 0)
                    modifiers += ",";
                if (item)
                    modifiers += upperText(readText(*item, tags::kCodeValue));
            }
        }
    }
    // Two fallbacks follow for a missing code: View Position, then the processing description,
    // which is free text and so is read through the character set.
    if (code.empty())
        code = upperText(readText(set, tags::kViewPosition));
    if (code.empty())
        code = upperText(readText(set, tags::kAcquisitionDeviceProcessingDescription, charset));
    if (!code.empty()) {
        // View and modifier are stored first because the parameter is created from the record.
        // applyMammoParam may then replace the view with the parameter's form of it.
        record.setAttribute(ImageAttribute::ViewPosition, code);
        record.setAttribute(ImageAttribute::ViewModifier, modifiers);
        applyMammoParam(record, ImageClassRules::current().createMammoParam(record));
    }
    // A second attempt for CR mammography, which also covers an image whose view code was not
    // found.
    if (!record.getMammoParam() && isCRMammographyImage(&record))
        applyMammoParam(record, ImageClassRules::current().createMammoParam(record));
}

} // namespace

namespace imagerec {

// Attaches the file and reads it into the file header. A null file is still passed to attachDicom,
// and then nothing is read.
void setDicom(ImageInfo& record, SFDicomFile* file) {
    record.attachDicom(file, false);
    if (!file)
        return;
    // An existing header is reused; readDataSet refreshes it.
    if (!record.getFileHeader())
        record.setFileHeader(std::make_unique<ImageHeader>());
    record.getFileHeader()->readDataSet(file, record.getFrameNumber(), false);
    readDicomAttributes(record, file, false);
}

// Reads the file into the attribute header with rebuild set. On this path the look-up tables are
// left alone and laterality and view are read anew.
void resetFromDicom(ImageInfo& record, SFDicomFile* file) {
    record.attachDicom(file, true);
    if (!file)
        return;
    record.makeAttributeHeader().readDataSet(file, record.getFrameNumber(), true);
    readDicomAttributes(record, file, true);
}

// Supplies the character set from the file itself; a null file is ignored.
void readDicomAttributes(ImageInfo& record, SFDicomFile* file, bool rebuild) {
    if (file)
        readDicomAttributes(record, *file, file->getCharsetControl(), rebuild);
}

// The common path of both entry points. It takes a plain data set, so a caller without a file
// object can use it by naming the character set.
void readDicomAttributes(ImageInfo& record, const SFElementSet& set, const MultibyteCtrl* charset,
                         bool rebuild) {
    // 1. The image server's list rows lack these texts.
    if (record.getOwner() && record.getOwner()->getSourceKind() == kSourceImageServer) {
        record.setAttribute(ImageAttribute::OtherPatientIds, readText(set, tags::kOtherPatientIDs, charset));
        record.setAttribute(ImageAttribute::SeriesDescription,
                            readText(set, tags::kSeriesDescription, charset));
        record.setAttribute(ImageAttribute::StudyDescription,
                            readText(set, tags::kStudyDescription, charset));
    }

    // 2. Series date and time.
    if (record.getAttribute(ImageAttribute::SeriesDate).empty())
        record.setAttribute(ImageAttribute::SeriesDate, readText(set, tags::kSeriesDate));
    // A series time already in the record is kept, together with its display form.
    if (record.getAttribute(ImageAttribute::SeriesTime).empty()) {
        std::string time = readText(set, tags::kSeriesTime);
        // A time of hours and minutes gets its seconds: "0930" becomes "093000".
        if (time.size() == 4)
            time += "00";
        record.setAttribute(ImageAttribute::SeriesTime, time);
        record.setAttribute(ImageAttribute::SeriesTimeDisplay, util::convertTime(time, true));
    }

    // 3. VOI LUT Function.
    readVoiLutFunction(record, set);

    // 4. Look-up tables; a VOI LUT list once built stays.
    if (!rebuild)
        readLookUpTables(record, set);

    // 5. Pixel padding.
    readPixelPadding(record, set);

    // 6. Display shutter.
    record.setDisplayShutter(ImageShutter::createFromDataSet(set));

    // 7. Instance creation date and time.
    const std::string date = util::convertDate(readText(set, tags::kInstanceCreationDate), false);
    if (!date.empty()) {
        // Normalized before conversion. Date and time are stored together or not at all, so a
        // missing half leaves the attribute as it was.
        const std::string time =
            util::convertTime(util::normalizeTime(readText(set, tags::kInstanceCreationTime)), false);
        if (!time.empty())
            record.setAttribute(ImageAttribute::InstanceCreationDateTime, date + " " + time);
    }

    // 8. Diffusion b-value.
    record.setAttribute(ImageAttribute::DiffusionBValue, readBValue(set));

    // 9. Teeth of a dental image.
    readToothMasks(record, set);

    // 10. The maker's private header.
    record.setPrivateHeaderText(readText(set, tags::kMakerPrivateHeaderCreator) == kPrivateHeaderCreator
                                    ? readText(set, tags::kMakerPrivateHeader)
                                    : std::string());

    // 11. Laterality and view.
    if (rebuild)
        readLateralityAndView(record, set, charset);
}

// Closes gaps once the headers are in place. Either header may be missing; the steps that need it
// are then skipped.
void completeAttributes(ImageInfo& record) {
    ImageHeader* attributeHeader = record.getAttributeHeader();
    ImageHeader* fileHeader = record.getFileHeader();
    if (attributeHeader)
        attributeHeader->updateOrientationLabels();
    // The attribute spacing is borrowed only when the file header has none in either direction; a
    // single non-zero value counts as the file's own statement.
    if (attributeHeader && fileHeader && fileHeader->pixelSpacingX == 0 && fileHeader->pixelSpacingY == 0) {
        fileHeader->setFromAttribute(ImageAttribute::PixelSpacingColumn,
                                     record.getAttribute(ImageAttribute::PixelSpacingColumn).c_str());
        fileHeader->setFromAttribute(ImageAttribute::PixelSpacingRow,
                                     record.getAttribute(ImageAttribute::PixelSpacingRow).c_str());
    }
    // An existing parameter is kept. Otherwise one is created from the attributes the record
    // holds, which serves images read without rebuild, where laterality and view are not taken
    // from the data set.
    if (!record.getMammoParam() && (isMammographyImage(&record) || isTomosynthesisImage(&record)))
        applyMammoParam(record, ImageClassRules::current().createMammoParam(record));
}

} // namespace imagerec
