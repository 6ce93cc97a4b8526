// Registration of 1,000 small CT files (64 x 64, ten studies) from a folder into the embedded
// SQLite database and the per-study store, against DCMTK's storescp filing the same files,
// sent by dcmsend over loopback, into per-study folders (--sort-on-study-uid): the same job of
// taking objects in, parsing them and writing them into a per-study store. Also measured: ours
// with 128-pixel thumbnails, the parts of one registration (lookup, copy, statements,
// thumbnail), and the floor of cp -r plus one dcmdump over the copied folder.
//
// storescp listens on every interface: run this program in a loopback-only namespace,
//   unshare --net -- bash -c 'ip link set lo up && exec build/bench/localdb/bench_localdb_register'

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/ListResultReader.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "imagerec/ImageRecordDicom.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStudies = 10;
constexpr int kFilesPerStudy = 100;
// One pass over the corpus, 10 * 100 = 1,000 files. The benchmarks multiply it by their
// iterations, so the reported item rate is files per second.
constexpr int kFiles = kStudies * kFilesPerStudy;

// Header of the base slice; corpus() appends the pixel data element. The three 2.25.1 UIDs and the
// instance number are placeholders that every saved copy overwrites. Rows, columns and the 12
// stored bits have to agree with the pixel buffer made there.
const char* const kCtDump = "(0008,0016) UI =CTImageStorage\n"
                            "(0008,0018) UI [2.25.1]\n"
                            "(0008,0020) DA [20240115]\n"
                            "(0008,0060) CS [CT]\n"
                            "(0010,0010) PN [BENCH^PATIENT]\n"
                            "(0010,0020) LO [PID1]\n"
                            "(0020,000d) UI [2.25.1]\n"
                            "(0020,000e) UI [2.25.1]\n"
                            "(0020,0013) IS [1]\n"
                            "(0028,0002) US 1\n"
                            "(0028,0004) CS [MONOCHROME2]\n"
                            "(0028,0010) US 64\n"
                            "(0028,0011) US 64\n"
                            "(0028,0100) US 16\n"
                            "(0028,0101) US 12\n"
                            "(0028,0102) US 11\n"
                            "(0028,0103) US 0\n"
                            "(0028,1050) DS [2048]\n"
                            "(0028,1051) DS [4096]\n";

// The environment variable wins over the path compiled in, so a built program can be pointed at
// another source tree.
std::string sourceFile(const std::string& relative) {
    const char* root = std::getenv("KY_SOURCE_DIR");
    return std::string(root != nullptr ? root : KY_SOURCE_DIR) + "/" + relative;
}

// Throws, so that a failed step stops the benchmark instead of being counted as finished work.
void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// The 1,000 files, made once: one slice by dump2dcm, then copies with their own UIDs.
struct Corpus {
    kytest::TempDir dir;
    std::vector<std::string> files;
    std::string folder;
};

// The first call builds the files and later calls return the same object. A benchmark that must
// not time the building calls this before its loop.
const Corpus& corpus() {
    static Corpus* c = [] {
        auto* pointer = new Corpus; // lives to the end of the program
        Corpus& made = *pointer;
        std::string pixels;
        for (int i = 0; i < 64 * 64; ++i) {
            // Low byte first, then the upper four of the 12 bits: i = 300 gives 0x2C, 0x01. The
            // last i is 4095, or 0x0FFF, so the mask drops nothing and the slice is a ramp over
            // the full 12-bit range in 8,192 bytes.
            pixels.push_back(static_cast<char>(i & 0xFF));
            pixels.push_back(static_cast<char>((i >> 8) & 0x0F));
        }
        kytest::writeFile(made.dir.file("px.raw"), pixels);
        require(dicomfix::makeFromDump(made.dir,
                                       std::string(kCtDump) + "(7fe0,0010) OW =" + made.dir.file("px.raw"),
                                       "base.dcm"),
                "dump2dcm failed");
        // The trailing slash matters, because the file names are appended to this string directly.
        made.folder = made.dir.file("in/");
        fs::create_directories(made.folder);
        SFDicomFile base(dicomfix::dictionary());
        require(base.open(nullptr, made.dir.file("base.dcm"), false, nullptr), "base not readable");
        for (int s = 0; s < kStudies; ++s) {
            const std::string study = "2.25.1000." + std::to_string(s);
            for (int i = 0; i < kFilesPerStudy; ++i) {
                // The same loaded object is changed and saved again each time, so every element
                // that must differ is set on every pass. For s = 3 and i = 4 the study is
                // 2.25.1000.3, the series 2.25.1000.3.1, the SOP instance 2.25.1000.3.1.5 and the
                // file 3_4.dcm.
                base.setString(tags::kStudyInstanceUID, study);
                base.setString(tags::kSeriesInstanceUID, study + ".1");
                base.setString(tags::kSOPInstanceUID, study + ".1." + std::to_string(i + 1));
                base.setString(tags::kInstanceNumber, std::to_string(i + 1));
                const std::string path = made.folder + std::to_string(s) + "_" + std::to_string(i) + ".dcm";
                require(base.save(path, false), "save failed");
                made.files.push_back(path);
            }
        }
        return pointer;
    }();
    return *c;
}

// A fresh embedded database with the shipped schema, and an empty store.
struct Target {
    // Declared before db, so that the database object is destroyed first, while the folder object
    // it works in still exists.
    kytest::TempDir dir;
    std::unique_ptr<LocalDB> db;

    explicit Target(int thumbnailSize) {
        const std::string file = dir.file("localdb.sqlite3");
        // The schema goes in through the sqlite3 command line tool before DBManager opens the
        // file. With -bail the tool stops at the first SQL error and exits with a nonzero code,
        // which require turns into an exception.
        require(kytest::run({"sqlite3", "-bail", file, ".read " + sourceFile("data/sql/sqlite/localdb.sql")})
                        .exitCode == 0,
                "schema");
        auto manager = std::make_unique<DBManager>(
            nullptr, nullptr, "DB", "DRIVER=SQLite3;Database=" + file + ";Timeout=2000;" + kEmbeddedOptions);
        manager->open();
        db = std::make_unique<LocalDB>(std::move(manager), nullptr);
        db->setStoreRoot(dir.file("store/"));
        db->setThumbnailSize(thumbnailSize);
    }
    // With a write-ahead log and NORMAL, SQLite syncs at checkpoints rather than at each commit.
    // Changing either option changes what the registration and statement timings mean.
    static constexpr const char* kEmbeddedOptions = "JournalMode=WAL;SyncPragma=NORMAL;";
};

// Parses each file anew and hands it to registerDicom together with its path, so the time covers
// reading as well as storing. The parsed file lives for one pass of the loop only.
void registerAll(LocalDB& db) {
    for (const auto& path : corpus().files) {
        SFDicomFile file(dicomfix::dictionary());
        require(file.open(nullptr, path, false, nullptr), "read failed");
        require(db.registerDicom(&file, 2, "", path, ""), "registration failed");
    }
}

void BM_RegisterOurs(benchmark::State& state) {
    // Builds the files before the loop, outside the timing.
    corpus();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets its own database and store, because the corpus carries the same UIDs
        // every time and a second pass would meet objects already registered. The benchmark
        // argument is the thumbnail size.
        Target target(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        registerAll(*target.db);
        state.PauseTiming();
        // Destroying the LocalDB happens while the clock is paused, so its cost is not counted as
        // registration.
        target.db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_RegisterOurs)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// One storescp process serves all iterations, so its start is not timed. Each iteration does time
// a whole dcmsend run: process start, scan of the folder, association and transfer.
void BM_StoreScp(benchmark::State& state) {
    const Corpus& c = corpus();
    kytest::TempDir out;
    const int port = kytest::freeLoopbackPort();
    kytest::ChildProcess scp(
        {"storescp", "-od", out.path(), "-su", "study", "-aet", "STORESCP", std::to_string(port)});
    // dcmsend must not start before the port accepts connections, or the first iteration would
    // fail.
    require(kytest::waitForPort(port), "storescp did not start");
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the output folder but keeps the folder itself, since the running storescp goes
        // on writing there. Every iteration then creates its study folders again, as a fresh store
        // does.
        for (const auto& entry : fs::directory_iterator(out.path())) {
            fs::remove_all(entry.path());
        }
        state.ResumeTiming();
        const auto r =
            kytest::run({"dcmsend", "-aec", "STORESCP", "+sd", "127.0.0.1", std::to_string(port), c.folder});
        require(r.exitCode == 0, "dcmsend failed");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
// Real time is needed here: the work is done in child processes, which the CPU time of this
// process would miss.
BENCHMARK(BM_StoreScp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_FloorCopyAndDump(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder each time, because cp -r into an existing "copy" would put the files one
        // level deeper instead of creating it.
        kytest::TempDir out;
        state.ResumeTiming();
        require(kytest::run({"cp", "-r", c.folder, out.file("copy")}).exitCode == 0, "cp");
        require(kytest::run({"dcmdump", "-q", "+sd", out.file("copy")}).exitCode == 0, "dcmdump");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FloorCopyAndDump)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The parts of one registration, each over the 1,000 files.

void BM_PartRead(benchmark::State& state) {
    // The same open call as in registerAll without the registration, so the difference between the
    // two is what storing costs.
    for (auto _ : state) {
        for (const auto& path : corpus().files) {
            SFDicomFile file(dicomfix::dictionary());
            require(file.open(nullptr, path, false, nullptr), "read failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PartRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartLookup(benchmark::State& state) {
    // No study is registered in this target, so the select is timed for a study that is not there
    // yet. The index modulo kStudies cycles through the ten study UIDs of the corpus.
    Target target(0);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            std::vector<std::string> row;
            ListResultReader reader(&row);
            target.db->getDatabase()->select(
                "SELECT Create_Date, Modality, Reserve1,Reserve2,Reserve3,Reserve4,"
                "Reserve5 FROM LocalStudy WHERE Study_Instance_UID=?",
                {"2.25.1000." + std::to_string(i % kStudies)}, &reader);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PartLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        kytest::TempDir out;
        state.ResumeTiming();
        // Numbers the copies, so that no file lands on the name of an earlier one.
        int n = 0;
        for (const auto& path : corpus().files) {
            // copyFile returns a value that tests true on failure, hence the negation.
            require(!platform::copyFile(path, out.file(std::to_string(n++) + ".dcm"), true, 0600), "copy");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PartCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartStatements(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Target target(0);
        StudyInfo study(4);
        study.setValue(StudyColumn::StudyIuid, "2.25.1000.0");
        // The study row goes in before the clock resumes. Without it the UPDATE below would match
        // no row and the timing would leave out the write.
        require(target.db->insertStudy(&study), "study row");
        state.ResumeTiming();
        for (int i = 0; i < kFiles; ++i) {
            // One UPDATE of the study and one image INSERT stand for each file. All 1,000 images
            // belong to a single study here, and the running number keeps their SOP instance UIDs
            // distinct.
            target.db->getDatabase()->execute(
                "UPDATE LocalStudy SET Entry_Date=CURRENT_TIMESTAMP WHERE Study_Instance_UID=?",
                {"2.25.1000.0"}, 0, 0);
            ImageInfo image(&study, false, 0);
            image.setAttribute(ImageAttribute::SopInstanceUid, "2.25.1000.0.1." + std::to_string(i));
            require(target.db->insertImage(&image, false), "image row");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PartStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartThumbnail(benchmark::State& state) {
    Target target(128);
    SFDicomFile file(dicomfix::dictionary());
    // One slice is parsed once, outside the loop, and serves all passes, so reading the file is
    // not part of this timing.
    require(file.open(nullptr, corpus().files.front(), false, nullptr), "read failed");
    StudyInfo study(4);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            // A new image each pass makes loadImage decode the pixels again; the figure is
            // therefore decoding plus thumbnail, not the thumbnail alone.
            ImageInfo image(&study, false, 0);
            imagerec::setDicom(image, &file);
            require(imagerec::loadImage(image, nullptr, nullptr, 0), "decode");
            require(target.db->makeThumbnail(&image, target.dir.file("t.dcm")), "thumbnail");
            // The DICOM file is a local of this function that the next pass uses again, so the
            // image lets go of it before it is destroyed.
            image.detachDicom();
            image.releaseImage(false);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PartThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
