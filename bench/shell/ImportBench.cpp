// Taking in a tree of DICOM files: DicomFileImportUtil::import (the walk, the worker thread and
// the progress reports included) with an importFile that only counts, against a walk of the
// same tree that loads each file with DCMTK's DcmFileFormat::loadFile, values over 4 KiB left
// unread. The tree holds 5,000 small CT files that DCMTK writes, in 50 folders of one series
// each, five studies. The two readers alternate pass by pass in one run.

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/SyntheticCt.h"
#include "shell/DicomFileImportUtil.h"

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kSeriesPerStudy = 10;
constexpr int kSide = 64;
/// DCMTK reads values up to this length; longer ones stay in the file until asked for.
constexpr Uint32 kDcmtkReadLimit = 4096;

const kybench::ScratchFolder& tree() {
    static const kybench::ScratchFolder made("ky-import-bench");
    return made;
}

std::string newUid() {
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

/// One CT slice of kSide x kSide, 16 bits, as a scanner would write its header.
bool writeSlice(const std::string& path, const std::string& studyUid, const std::string& seriesUid,
                int number) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    const std::string sopUid = newUid();
    data->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, sopUid.c_str());
    data->putAndInsertString(DCM_StudyDate, "20261217");
    data->putAndInsertString(DCM_Modality, "CT");
    data->putAndInsertString(DCM_PatientName, "IMPORT^BENCH");
    data->putAndInsertString(DCM_PatientID, "P0001");
    data->putAndInsertString(DCM_StudyInstanceUID, studyUid.c_str());
    data->putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
    data->putAndInsertString(DCM_InstanceNumber, std::to_string(number).c_str());
    data->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(number * 5)).c_str());
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_Rows, kSide);
    data->putAndInsertUint16(DCM_Columns, kSide);
    data->putAndInsertUint16(DCM_BitsAllocated, 16);
    data->putAndInsertUint16(DCM_BitsStored, 12);
    data->putAndInsertUint16(DCM_HighBit, 11);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    std::vector<Uint16> pixels(static_cast<std::size_t>(kSide) * kSide);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<Uint16>((i * 7 + static_cast<std::size_t>(number)) & 0x0FFF);
    }
    data->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    return file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

/// The tree, made once: folder "sNN" holds series NN as "iNNN.dcm".
const std::string& importTree() {
    static const std::string root = [] {
        std::string studyUid;
        for (int folder = 0; folder < kFolders; ++folder) {
            if (folder % kSeriesPerStudy == 0) {
                studyUid = newUid();
            }
            char name[16];
            std::snprintf(name, sizeof name, "s%02d/", folder);
            const std::string dir = tree().path() + name;
            std::filesystem::create_directories(dir);
            const std::string seriesUid = newUid();
            for (int file = 0; file < kFilesPerFolder; ++file) {
                std::snprintf(name, sizeof name, "i%03d.dcm", file);
                if (!writeSlice(dir + name, studyUid, seriesUid, file + 1)) {
                    std::fprintf(stderr, "could not write %s%s\n", dir.c_str(), name);
                }
            }
        }
        return tree().path();
    }();
    return root;
}

/// The import with an importFile that counts what it is given.
class CountingImport : public DicomFileImportUtil {
public:
    CountingImport() : DicomFileImportUtil(kybench::dictionary(), nullptr, true, false) {}
    bool importFile(SFDicomFile&, const std::string&) override {
        ++files;
        return true;
    }
    void onStudyEnd(const std::string&, int) override { ++studies; }
    int files = 0;
    int studies = 0;
};

/// Seconds of one pass of ours; the files it was given.
double ourPass(int& files) {
    const auto start = std::chrono::steady_clock::now();
    CountingImport import;
    import.addPath(importTree());
    import.import();
    files = import.files;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Seconds of one pass of DCMTK over the same walk; the files it loaded.
double dcmtkPass(int& files) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> paths;
    DicomFileImportUtil::walk(importTree(), paths);
    files = 0;
    for (const std::string& path : paths) {
        DcmFileFormat file;
        if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kDcmtkReadLimit).good()) {
            ++files;
        }
        benchmark::DoNotOptimize(file.getDataset());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ImportTreeAgainstDcmtk(benchmark::State& state) {
    importTree();
    std::vector<double> ours, dcmtk;
    int ourFiles = 0, dcmtkFiles = 0;
    for (auto _ : state) {
        ours.push_back(ourPass(ourFiles));
        dcmtk.push_back(dcmtkPass(dcmtkFiles));
    }
    const int expected = kFolders * kFilesPerFolder;
    if (ourFiles != expected || dcmtkFiles != expected) {
        state.SkipWithError("a reader missed files");
        return;
    }
    state.counters["ours_files_per_s"] = expected / median(ours);
    state.counters["dcmtk_files_per_s"] = expected / median(dcmtk);
    state.counters["time_ratio"] = median(ours) / median(dcmtk);
}

BENCHMARK(BM_ImportTreeAgainstDcmtk)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
