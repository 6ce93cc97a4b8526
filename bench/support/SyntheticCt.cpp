/*
 * Produces repeatable CT input for the benchmarks: the same index and side give the same elements
 * and pixels. writeSyntheticCtSeries makes a new SFDicomFile per slice on the shared dictionary,
 * has fillSyntheticCt fill it from patient level down to pixels, and saves it. Patient, study and
 * series values are constant, so all slices fall into one series; only the instance UID, number
 * and position follow the index. ScratchFolder is independent of this and ties a temporary folder
 * to an object's lifetime.
 */
#include "bench/support/SyntheticCt.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"

namespace kybench {

// The index is appended as digits, without a dot: slice 12 gets "2.25.100012". Callers can
// therefore name a slice's UID without opening its file.
std::string syntheticCtSopUid(int index) {
    return "2.25.1000" + std::to_string(index);
}

namespace {

constexpr int kSliceStepMm = 5;
constexpr int kReferences = 3;
constexpr std::uint16_t kStoredMask = 0x0FFF; // 12 bits stored of 16 allocated
constexpr int kUncompressed = 0;

void fillPatientAndStudy(SFDicomFile& f) {
    f.setString(tags::kSpecificCharacterSet, "ISO_IR 192");
    f.setString(tags::kPatientName, "YAMADA^TARO");
    f.setString(tags::kPatientID, "PID001");
    f.setString(tags::kPatientBirthDate, "19700101");
    f.setString(tags::kPatientSex, "M");
    f.setString(tags::kStudyInstanceUID, "2.25.1");
    f.setString(tags::kStudyDate, "20240102");
    f.setString(tags::kStudyTime, "101500");
    f.setString(tags::kAccessionNumber, "ACC001");
    f.setString(tags::kStudyDescription, "Head routine");
}

void fillSeries(SFDicomFile& f) {
    f.setString(tags::kSeriesInstanceUID, "2.25.1.1");
    f.setString(tags::kModality, "CT");
    f.setString(tags::kManufacturer, "ACME");
    f.setString(tags::kSeriesDate, "20240102");
    f.setString(tags::kSeriesTime, "1015");
    f.setString(tags::kSeriesNumber, "3");
    f.setString(tags::kSeriesDescription, "Axial 5mm");
    f.setString(tags::kBodyPartExamined, "HEAD");
    f.setString(tags::kProtocolName, "Brain");
    f.setString(tags::kPatientPosition, "HFS");
    f.setString(tags::kSliceThickness, "5");
    f.setString(tags::kKVP, "120");
    f.setString(tags::kXRayTubeCurrent, "300");
}

void fillInstance(SFDicomFile& f, int index) {
    const std::string uid = syntheticCtSopUid(index);
    // Used for both the position and the slice location, so the two agree: slice 3 lies at 15 mm.
    const std::string height = std::to_string(index * kSliceStepMm);
    f.setString(tags::kImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    f.setString(tags::kSOPClassUID, uids::kCTImageStorage);
    f.setString(tags::kSOPInstanceUID, uid);
    f.setString(tags::kInstanceCreationDate, "20240102");
    f.setString(tags::kInstanceCreationTime, "101501");
    f.setString(tags::kContentDate, "20240102");
    f.setString(tags::kContentTime, "101511");
    f.setString(tags::kAcquisitionTime, "101510.5");
    f.setString(tags::kAcquisitionNumber, "1");
    f.setString(tags::kInstanceNumber, std::to_string(index));
    f.setString(tags::kImagePositionPatient, "-125\\-125\\" + height);
    f.setString(tags::kImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    f.setString(tags::kSliceLocation, height);
    // All three items refer to the slice's own UID, so no other file has to exist.
    auto* references = f.createSequence(tags::kReferencedImageSequence);
    for (int i = 0; i < kReferences; ++i) {
        SFElementSet* item = references->addItem();
        item->setString(tags::kReferencedSOPClassUID, uids::kCTImageStorage);
        item->setString(tags::kReferencedSOPInstanceUID, uid);
    }
}

void fillImage(SFDicomFile& f, int side) {
    // Rows and columns are 16-bit elements, so side must not exceed 65535, or they would no longer
    // match the pixel count.
    const auto rows = static_cast<std::uint16_t>(side);
    f.setUShort(tags::kSamplesPerPixel, 1);
    f.setString(tags::kPhotometricInterpretation, "MONOCHROME2");
    f.setUShort(tags::kRows, rows);
    f.setUShort(tags::kColumns, rows);
    f.setString(tags::kPixelSpacing, "0.48828125\\0.48828125");
    f.setUShort(tags::kBitsAllocated, 16);
    // Bits stored, the high bit (one less) and kStoredMask describe the same 12 bits and must
    // change together.
    f.setUShort(tags::kBitsStored, 12);
    f.setUShort(tags::kHighBit, 11);
    f.setUShort(tags::kPixelRepresentation, 0);
    f.setString(tags::kWindowCenter, "40");
    f.setString(tags::kWindowWidth, "400");
    // With slope 1, the stored range 0 to 4095 maps to -1024 to 3071.
    f.setString(tags::kRescaleIntercept, "-1024");
    f.setString(tags::kRescaleSlope, "1");
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(side) * side);
    // A ramp in steps of 7 that wraps within 12 bits: pixel 585 is 4095, and pixel 586 is 4102 -
    // 4096 = 6.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>((i * 7) & kStoredMask);
    auto* data = static_cast<SFElementOBOW*>(f.createElement(tags::kPixelData));
    data->setValue(pixels.data(), static_cast<std::uint32_t>(pixels.size() * sizeof(std::uint16_t)));
}

} // namespace

// Never deleted, so the pointer stays valid until the process ends, whatever still holds it.
const CTagDic* dictionary() {
    static const CTagDic* const dic = [] {
        auto* d = new CTagDic();
        d->loadResource(CTagDic::kBuiltInId);
        return d;
    }();
    return dic;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs the writable buffer, and pattern holds the
    // real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
    // Taking an error code keeps remove_all from throwing out of the destructor; a failed removal
    // is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void fillSyntheticCt(SFDicomFile& file, int index, int side) {
    file.setTransferSyntax(kExplicitLittle, kUncompressed);
    fillPatientAndStudy(file);
    fillSeries(file);
    fillInstance(file, index);
    fillImage(file, side);
}

// The folder must end in a slash, since names are simply appended: "study/" gives "study/0.dcm",
// but "study" would give "study0.dcm" beside it. A count of 0 creates the folder and returns an
// empty list.
std::vector<std::string> writeSyntheticCtSeries(const std::string& folder, int count, int side) {
    std::vector<std::string> paths;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        SFDicomFile f(dictionary());
        fillSyntheticCt(f, i, side);
        paths.push_back(folder + std::to_string(i) + ".dcm");
        if (!f.save(paths.back(), false))
            throw std::runtime_error("cannot write " + paths.back());
    }
    return paths;
}

} // namespace kybench
