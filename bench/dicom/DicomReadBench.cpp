// Reading DICOM files: ours against DCMTK's DcmFileFormat::loadFile on the same files in the
// same run. The files are written by our writer into a temporary folder at start-up: one
// 512x512 16-bit CT slice and a folder of 1,000 small files (headers and a 16x16 image) of the
// synthetic series bench/support makes.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcfilefo.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/SyntheticCt.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"

namespace {

using kybench::dictionary;

const kybench::ScratchFolder& folder() {
    static const kybench::ScratchFolder made("ky-dicom-bench");
    return made;
}

const std::string& ctSlice() {
    static const std::string path = kybench::writeSyntheticCtSeries(folder().path() + "ct/", 1, 512).front();
    return path;
}

const std::vector<std::string>& smallFiles() {
    static const std::vector<std::string> paths =
        kybench::writeSyntheticCtSeries(folder().path() + "small/", 1000, 16);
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

// The same files' parse alone, from their bytes in memory (read once, before the run): the
// share of BM_Ours_FolderHeaders that is ours and not the kernel's.
const std::vector<std::string>& smallFileBytes() {
    static const std::vector<std::string> contents = [] {
        std::vector<std::string> read;
        for (const auto& p : smallFiles()) {
            std::ifstream in(p, std::ios::binary);
            read.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return read;
    }();
    return contents;
}

void BM_Ours_FolderHeadersParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& bytes : smallFileBytes()) {
            SFDicomFile f(dictionary());
            MemZubStream stream;
            stream.attach(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (!f.read(stream, bytes.size(), false, "", nullptr, nullptr)) {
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
BENCHMARK(BM_Ours_FolderHeadersParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_FolderHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead_FolderHeaders)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ctSlice();
    smallFiles();
    smallFileBytes();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
