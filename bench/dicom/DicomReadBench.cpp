// Reading DICOM files: ours against DCMTK's DcmFileFormat::loadFile on the same files in the
// same run. The files are written by our writer into a temporary folder at start-up: one
// 512x512 16-bit CT slice and a folder of 1,000 small files (headers and a 16x16 image).
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcfilefo.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"

namespace {

std::string folder() {
    static std::string path = [] {
        char pattern[] = "/tmp/ky-dicom-bench-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/";
    }();
    return path;
}

const CTagDic* dictionary() {
    static CTagDic* dic = [] {
        auto* d = new CTagDic();
        d->loadResource(CTagDic::kBuiltInId);
        return d;
    }();
    return dic;
}

void fillHeader(SFDicomFile& f, int index, int size) {
    char uid[64];
    std::snprintf(uid, sizeof uid, "2.25.1000%d", index);
    f.setTransferSyntax(1, 0);
    f.setString(tags::kSpecificCharacterSet, "ISO_IR 192");
    f.setString(tags::kImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    f.setString(tags::kSOPClassUID, uids::kCTImageStorage);
    f.setString(tags::kSOPInstanceUID, uid);
    f.setString(tags::kStudyDate, "20240102");
    f.setString(tags::kStudyTime, "101500");
    f.setString(tags::kAccessionNumber, "ACC001");
    f.setString(tags::kModality, "CT");
    f.setString(tags::kManufacturer, "ACME");
    f.setString(tags::kStudyDescription, "Head routine");
    f.setString(tags::kSeriesDescription, "Axial 5mm");
    auto* ref = f.createSequence(tags::kReferencedImageSequence);
    for (int i = 0; i < 3; ++i) {
        SFElementSet* item = ref->addItem();
        item->setString(tags::kReferencedSOPClassUID, uids::kCTImageStorage);
        item->setString(tags::kReferencedSOPInstanceUID, uid);
    }
    f.setString(tags::kPatientName, "YAMADA^TARO");
    f.setString(tags::kPatientID, "PID001");
    f.setString(tags::kPatientBirthDate, "19700101");
    f.setString(tags::kPatientSex, "M");
    f.setString(tags::kSliceThickness, "5");
    f.setString(tags::kKVP, "120");
    f.setString(tags::kXRayTubeCurrent, "300");
    f.setString(tags::kStudyInstanceUID, "2.25.1");
    f.setString(tags::kSeriesInstanceUID, "2.25.1.1");
    f.setString(tags::kInstanceNumber, std::to_string(index));
    f.setString(tags::kImagePositionPatient, "-125\\-125\\42.5");
    f.setString(tags::kImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    f.setUShort(tags::kSamplesPerPixel, 1);
    f.setString(tags::kPhotometricInterpretation, "MONOCHROME2");
    f.setUShort(tags::kRows, static_cast<std::uint16_t>(size));
    f.setUShort(tags::kColumns, static_cast<std::uint16_t>(size));
    f.setString(tags::kPixelSpacing, "0.48828125\\0.48828125");
    f.setUShort(tags::kBitsAllocated, 16);
    f.setUShort(tags::kBitsStored, 12);
    f.setUShort(tags::kHighBit, 11);
    f.setUShort(tags::kPixelRepresentation, 0);
    f.setString(tags::kWindowCenter, "40");
    f.setString(tags::kWindowWidth, "400");
    f.setString(tags::kRescaleIntercept, "-1024");
    f.setString(tags::kRescaleSlope, "1");
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(size) * size);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint16_t>((i * 7) & 0x0FFF);
    }
    auto* px = static_cast<SFElementOBOW*>(f.createElement(tags::kPixelData));
    px->setValue(pixels.data(), static_cast<std::uint32_t>(pixels.size() * 2));
}

const std::string& ctSlice() {
    static std::string path = [] {
        SFDicomFile f(dictionary());
        fillHeader(f, 1, 512);
        std::string p = folder() + "ct.dcm";
        f.save(p, false);
        return p;
    }();
    return path;
}

const std::vector<std::string>& smallFiles() {
    static std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        std::filesystem::create_directories(folder() + "small");
        for (int i = 0; i < 1000; ++i) {
            SFDicomFile f(dictionary());
            fillHeader(f, i, 16);
            out.push_back(folder() + "small/" + std::to_string(i) + ".dcm");
            f.save(out.back(), false);
        }
        return out;
    }();
    return paths;
}

void BM_Ours_CTSlice(benchmark::State& state) {
    const bool deferPixels = state.range(0) != 0;
    for (auto _ : state) {
        SFDicomFile f(dictionary());
        if (!f.open(ctSlice(), deferPixels, "", nullptr, nullptr)) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(f.getGroupCount());
    }
}

void BM_Dcmtk_CTSlice(benchmark::State& state) {
    for (auto _ : state) {
        DcmFileFormat f;
        if (f.loadFile(ctSlice().c_str()).bad()) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(f.getDataset());
    }
}

void BM_Ours_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    for (auto _ : state) {
        for (const auto& p : paths) {
            SFDicomFile f(dictionary());
            if (!f.open(p, false, "", nullptr, nullptr)) {
                state.SkipWithError("read failed");
            }
            benchmark::DoNotOptimize(f.getGroupCount());
        }
    }
}

void BM_Dcmtk_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    for (auto _ : state) {
        for (const auto& p : paths) {
            DcmFileFormat f;
            if (f.loadFile(p.c_str()).bad()) {
                state.SkipWithError("read failed");
            }
            benchmark::DoNotOptimize(f.getDataset());
        }
    }
}

// The floor of any reader: each file opened, read whole into one buffer and closed.
void BM_RawRead_FolderHeaders(benchmark::State& state) {
    const auto& paths = smallFiles();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        for (const auto& p : paths) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("open failed");
                break;
            }
            ssize_t total = 0;
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
                total += n;
            }
            ::close(fd);
            benchmark::DoNotOptimize(total);
        }
    }
}

} // namespace

// Argument 0: pixel data read into memory; 1: left in the file (as DCMTK leaves values above
// 4 KiB until they are asked for).
BENCHMARK(BM_Ours_CTSlice)->Arg(0)->Arg(1);
BENCHMARK(BM_Dcmtk_CTSlice);
BENCHMARK(BM_Ours_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead_FolderHeaders)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ctSlice();
    smallFiles();
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(folder());
    return 0;
}
