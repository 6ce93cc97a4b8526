// Reading DICOM files: ours against DCMTK's DcmFileFormat::loadFile on the same files in the
// same run. The files are written by our writer into a temporary folder at start-up: one
// 512x512 16-bit CT slice and a folder of 1,000 small files (headers and a 16x16 image).
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"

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
    f.setString(0x0008, 0x0005, "CS", "ISO_IR 192");
    f.setString(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    f.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    f.setString(0x0008, 0x0018, "UI", uid);
    f.setString(0x0008, 0x0020, "DA", "20240102");
    f.setString(0x0008, 0x0030, "TM", "101500");
    f.setString(0x0008, 0x0050, "SH", "ACC001");
    f.setString(0x0008, 0x0060, "CS", "CT");
    f.setString(0x0008, 0x0070, "LO", "ACME");
    f.setString(0x0008, 0x1030, "LO", "Head routine");
    f.setString(0x0008, 0x103E, "LO", "Axial 5mm");
    auto* ref = f.createSequence(0x0008, 0x1140);
    for (int i = 0; i < 3; ++i) {
        SFElementSet* item = ref->addItem();
        item->setString(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2");
        item->setString(0x0008, 0x1155, "UI", uid);
    }
    f.setString(0x0010, 0x0010, "PN", "YAMADA^TARO");
    f.setString(0x0010, 0x0020, "LO", "PID001");
    f.setString(0x0010, 0x0030, "DA", "19700101");
    f.setString(0x0010, 0x0040, "CS", "M");
    f.setString(0x0018, 0x0050, "DS", "5");
    f.setString(0x0018, 0x0060, "DS", "120");
    f.setString(0x0018, 0x1151, "IS", "300");
    f.setString(0x0020, 0x000D, "UI", "2.25.1");
    f.setString(0x0020, 0x000E, "UI", "2.25.1.1");
    f.setString(0x0020, 0x0013, "IS", std::to_string(index));
    f.setString(0x0020, 0x0032, "DS", "-125\\-125\\42.5");
    f.setString(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    f.setUShort(0x0028, 0x0002, "US", 1);
    f.setString(0x0028, 0x0004, "CS", "MONOCHROME2");
    f.setUShort(0x0028, 0x0010, "US", static_cast<std::uint16_t>(size));
    f.setUShort(0x0028, 0x0011, "US", static_cast<std::uint16_t>(size));
    f.setString(0x0028, 0x0030, "DS", "0.48828125\\0.48828125");
    f.setUShort(0x0028, 0x0100, "US", 16);
    f.setUShort(0x0028, 0x0101, "US", 12);
    f.setUShort(0x0028, 0x0102, "US", 11);
    f.setUShort(0x0028, 0x0103, "US", 0);
    f.setString(0x0028, 0x1050, "DS", "40");
    f.setString(0x0028, 0x1051, "DS", "400");
    f.setString(0x0028, 0x1052, "DS", "-1024");
    f.setString(0x0028, 0x1053, "DS", "1");
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(size) * size);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint16_t>((i * 7) & 0x0FFF);
    }
    auto* px = static_cast<SFElementOBOW*>(f.createElement(0x7FE0, 0x0010, "OW"));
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

} // namespace

// Argument 0: pixel data read into memory; 1: left in the file (as DCMTK leaves values above
// 4 KiB until they are asked for).
BENCHMARK(BM_Ours_CTSlice)->Arg(0)->Arg(1);
BENCHMARK(BM_Dcmtk_CTSlice);
BENCHMARK(BM_Ours_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_FolderHeaders)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ctSlice();
    smallFiles();
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(folder());
    return 0;
}
