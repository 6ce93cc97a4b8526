// Image records from 1,000 small CT files: open, ImageDicomConvUtil::toImageInfo and
// ImageInfo::setDicom, against DCMTK's DcmFileFormat::loadFile with findAndGetOFString of the
// same elements, on the same files in the same run. The files (bench/support's synthetic CT
// series) are written by our writer into a temporary folder at start-up.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/SyntheticCt.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"

namespace {

using kybench::dictionary;

// Times how long it takes to get the attributes of a series of files, once through our file reader
// and image record and once through DCMTK. Both benchmarks take their paths from one function,
// which writes the files on its first call, ahead of the timed loop. Each round then opens every
// file anew and pulls its values out, and the first file that fails to open ends the benchmark
// with an error. The folder is created before the paths and destroyed after them, when the program
// ends.
const std::vector<std::string>& files() {
    static const kybench::ScratchFolder folder("ky-imagerec-bench");
    static const std::vector<std::string> paths = kybench::writeSyntheticCtSeries(folder.path(), 1000, 16);
    return paths;
}

void BM_Ours_ImageRecords(benchmark::State& state) {
    const auto& paths = files();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const DicomFileRef file(std::make_unique<SFDicomFile>(dictionary()));
            // SkipWithError only marks the run as failed, so the function has to return by itself
            // to leave the loop.
            if (!file->open(path, false, nullptr, nullptr, nullptr)) {
                state.SkipWithError("read failed");
                return;
            }
            // A new record for each file, so no value of the previous file can remain in it and
            // building the record is part of the measured time.
            ImageInfo image(nullptr, false, 0);
            ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
            imagerec::setDicom(image, file.get());
            benchmark::DoNotOptimize(image.getFileHeader());
        }
    }
    // One item is one file, so the reported rate is files per second and can be compared directly
    // between the two benchmarks.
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
            // Shared by all elements and files of a round, so the string can reuse its storage
            // instead of being set up for each element.
            OFString value;
            for (const DcmTagKey& key : kElements) {
                // The array form returns all values of an element joined by backslashes, such as
                // the three coordinates of a position, not just one of them. The status is
                // ignored: an element that the file lacks still costs its search.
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
