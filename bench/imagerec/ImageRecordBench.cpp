// Image records from 1,000 small CT files: open, ImageDicomConvUtil::toImageInfo and
// ImageInfo::setDicom, against DCMTK's DcmFileFormat::loadFile with findAndGetOFString of the
// same elements, on the same files in the same run. The files are written by our writer into a
// temporary folder at start-up.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dicom/CTagDic.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"

namespace {

const CTagDic* dictionary() {
    static CTagDic* dic = [] {
        auto* d = new CTagDic();
        d->loadResource(CTagDic::kBuiltInId);
        return d;
    }();
    return dic;
}

void fillHeader(SFDicomFile& f, int index) {
    const std::string uid = "2.25.1000" + std::to_string(index);
    f.setTransferSyntax(1, 0);
    f.setString(tags::kImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    f.setString(tags::kInstanceCreationDate, "20240102");
    f.setString(tags::kInstanceCreationTime, "101501");
    f.setString(tags::kSOPClassUID, uids::kCTImageStorage);
    f.setString(tags::kSOPInstanceUID, uid);
    f.setString(tags::kStudyDate, "20240102");
    f.setString(tags::kSeriesDate, "20240102");
    f.setString(tags::kContentDate, "20240102");
    f.setString(tags::kStudyTime, "101500");
    f.setString(tags::kSeriesTime, "1015");
    f.setString(tags::kAcquisitionTime, "101510.5");
    f.setString(tags::kContentTime, "101511");
    f.setString(tags::kModality, "CT");
    f.setString(tags::kStudyDescription, "Head routine");
    f.setString(tags::kSeriesDescription, "Axial 5mm");
    f.setString(tags::kPatientName, "YAMADA^TARO");
    f.setString(tags::kPatientID, "PID001");
    f.setString(tags::kBodyPartExamined, "HEAD");
    f.setString(tags::kSliceThickness, "5");
    f.setString(tags::kProtocolName, "Brain");
    f.setString(tags::kPatientPosition, "HFS");
    f.setString(tags::kStudyInstanceUID, "2.25.1");
    f.setString(tags::kSeriesInstanceUID, "2.25.1.1");
    f.setString(tags::kSeriesNumber, "3");
    f.setString(tags::kAcquisitionNumber, "1");
    f.setString(tags::kInstanceNumber, std::to_string(index));
    f.setString(tags::kImagePositionPatient, "-125\\-125\\" + std::to_string(index * 5));
    f.setString(tags::kImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    f.setString(tags::kSliceLocation, std::to_string(index * 5));
    f.setUShort(tags::kSamplesPerPixel, 1);
    f.setString(tags::kPhotometricInterpretation, "MONOCHROME2");
    f.setUShort(tags::kRows, 16);
    f.setUShort(tags::kColumns, 16);
    f.setString(tags::kPixelSpacing, "0.48828125\\0.48828125");
    f.setUShort(tags::kBitsAllocated, 16);
    f.setUShort(tags::kBitsStored, 12);
    f.setUShort(tags::kHighBit, 11);
    f.setUShort(tags::kPixelRepresentation, 0);
    f.setString(tags::kWindowCenter, "40");
    f.setString(tags::kWindowWidth, "400");
    f.setString(tags::kRescaleIntercept, "-1024");
    f.setString(tags::kRescaleSlope, "1");
    std::vector<std::uint16_t> pixels(16 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>((i * 7) & 0x0FFF);
    auto* px = static_cast<SFElementOBOW*>(f.createElement(tags::kPixelData));
    px->setValue(pixels.data(), static_cast<std::uint32_t>(pixels.size() * 2));
}

const std::vector<std::string>& files() {
    static std::vector<std::string> paths = [] {
        char pattern[] = "/tmp/ky-imagerec-bench-XXXXXX";
        const std::string folder = std::string(mkdtemp(pattern)) + "/";
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i) {
            SFDicomFile f(dictionary());
            fillHeader(f, i);
            out.push_back(folder + std::to_string(i) + ".dcm");
            f.save(out.back(), false);
        }
        return out;
    }();
    return paths;
}

void BM_Ours_ImageRecords(benchmark::State& state) {
    const auto& paths = files();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const DicomFileRef file(std::make_unique<SFDicomFile>(dictionary()));
            if (!file->open(path, false, nullptr, nullptr, nullptr)) {
                state.SkipWithError("read failed");
                return;
            }
            ImageInfo image(nullptr, false, 0);
            ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
            imagerec::setDicom(image, file.get());
            benchmark::DoNotOptimize(image.getFileHeader());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

// The elements our records take from such a file: the converters' tables and the header reader.
const DcmTagKey kElements[] = {
    DCM_SOPInstanceUID,
    DCM_SOPClassUID,
    DCM_InstanceNumber,
    DCM_AcquisitionNumber,
    DCM_ScanOptions,
    DCM_SliceThickness,
    DCM_PatientOrientation,
    DCM_ImagePositionPatient,
    DCM_RETIRED_ImageOrientation,
    DCM_ImageOrientationPatient,
    DCM_RepetitionTime,
    DCM_EchoTime,
    DCM_ScanningSequence,
    DCM_FlipAngle,
    DCM_SliceLocation,
    DCM_AcquisitionTime,
    DCM_ContentTime,
    DCM_ImageComments,
    DCM_StudyDescription,
    DCM_ContentDate,
    DCM_CompletionFlag,
    DCM_CompletionFlagDescription,
    DCM_SeriesNumber,
    DCM_SeriesInstanceUID,
    DCM_BodyPartExamined,
    DCM_Modality,
    DCM_ProtocolName,
    DCM_SeriesDescription,
    DCM_SeriesDate,
    DCM_SeriesTime,
    DCM_NumberOfFrames,
    DCM_VOILUTFunction,
    DCM_PixelPaddingValue,
    DCM_ShutterShape,
    DCM_InstanceCreationDate,
    DCM_InstanceCreationTime,
    DCM_DiffusionBValue,
    DCM_PixelSpacing,
    DCM_BitsAllocated,
    DCM_PhotometricInterpretation,
    DCM_RescaleIntercept,
    DCM_RescaleSlope,
    DCM_WindowCenter,
    DCM_WindowWidth,
    DCM_PixelAspectRatio,
    DCM_PatientPosition,
    DCM_FrameIncrementPointer,
    DCM_BitsStored,
    DCM_StudyInstanceUID,
};

void BM_Dcmtk_SameElements(benchmark::State& state) {
    const auto& paths = files();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            DcmFileFormat format;
            if (format.loadFile(path.c_str()).bad()) {
                state.SkipWithError("read failed");
                return;
            }
            DcmDataset* set = format.getDataset();
            OFString value;
            for (const DcmTagKey& key : kElements) {
                set->findAndGetOFStringArray(key, value);
                benchmark::DoNotOptimize(value.c_str());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

} // namespace

BENCHMARK(BM_Ours_ImageRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_SameElements)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
