// The studies XML import and export on SQLite: 1,000 studies of 20 images each (no image
// files). The import of the exported "index.xml" into an empty database through LocalDB
// (XML reading, statement building, translation, ODBC, one transaction per study) is measured
// against the sqlite3 program running the same statements, as translated for SQLite, from a
// script with one transaction per study, in the same run. The export is reported alone.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchDatabase.h"

#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/Connection.h"
#include "platform/db/TsqlTranslator.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawnp so
// that the sqlite3 child gets this process's environment.
extern char** environ;

namespace {

constexpr int kStudies = 1000;
constexpr int kImagesPerStudy = 20;

// Forwards to the ODBC connection and keeps every statement, with the transactions around them,
// as the sqlite3 program is to run them.
class RecordingConnection : public platform::db::Connection {
public:
    // The script string is borrowed, not owned: it has to outlive the connection, which appends to
    // it on writes and transaction calls.
    explicit RecordingConnection(std::string* script)
        : m_real(platform::db::createOdbcConnection()), m_script(script) {}
    void open(const std::string& connectString) override { m_real->open(connectString); }
    void close() override { m_real->close(); }
    bool isOpen() const override { return m_real->isOpen(); }
    platform::db::Dialect dialect() const override { return m_real->dialect(); }
    // The statement text is translated and appended before it runs, so a statement that then fails
    // is in the script too. The values in params go to the real connection alone, so the script is
    // complete as long as statements carry their values in their text.
    void execute(const std::string& sql, const std::vector<std::string>& params) override {
        *m_script += platform::db::translateTsql(sql, platform::db::Dialect::SQLite) + ";\n";
        m_real->execute(sql, params);
    }
    // Reads are passed on without being recorded, so the script holds the writes and the
    // transaction marks.
    std::unique_ptr<platform::db::ResultSet> query(const std::string& sql,
                                                   const std::vector<std::string>& params) override {
        return m_real->query(sql, params);
    }
    // ODBC opens a transaction implicitly once auto commit is off, while the sqlite3 program needs
    // an explicit BEGIN. Switching auto commit back on writes nothing, since the COMMIT or
    // ROLLBACK has come from endTransaction.
    void setAutoCommit(bool on) override {
        if (!on) {
            *m_script += "BEGIN;\n";
        }
        m_real->setAutoCommit(on);
    }
    void endTransaction(bool commit) override {
        *m_script += commit ? "COMMIT;\n" : "ROLLBACK;\n";
        m_real->endTransaction(commit);
    }

private:
    std::unique_ptr<platform::db::Connection> m_real;
    std::string* m_script;
};

// Opens the database file through the ODBC driver registered as "SQLite3". A given connection,
// such as the recording one, is moved into the manager; otherwise the manager is built without
// one. The manager is opened before LocalDB takes it over.
std::unique_ptr<LocalDB> openLocalDB(const std::string& file, const std::string& store,
                                     std::unique_ptr<platform::db::Connection> connection = nullptr) {
    const std::string connect = "DRIVER=SQLite3;Database=" + file + ";";
    auto manager = connection
                       ? std::make_unique<DBManager>(std::move(connection), nullptr, nullptr, "DB", connect)
                       : std::make_unique<DBManager>(nullptr, nullptr, "DB", connect);
    manager->open();
    auto db = std::make_unique<LocalDB>(std::move(manager), nullptr);
    db->setStoreRoot(store);
    return db;
}

// Runs a program found through PATH and waits for its end. The result is its exit code, or -1 if
// it could not be started or was ended by a signal. argv needs at least the program name, because
// args[0] is read without a check.
int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        // posix_spawnp wants non-const pointers. They point into the strings of argv, which stay
        // alive until this function returns.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // The argument list has no length of its own; this null pointer ends it.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Blocks until the child has ended, so a caller that times this function times the program's
    // whole run.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The source database, its export and the peer's script, made once per run.
struct Fixture {
    std::string folder;
    std::string empty;  // the shipped schema without rows
    std::string source; // the seeded database
    std::string index;  // its export
    std::string script; // the import's statements for the sqlite3 program
    // The number of the last database handed out. It only grows, so file names do not repeat;
    // copy_file would throw on a name already there.
    int run = 0;

    // The order matters: the empty schema is copied before the source is filled, so the file
    // behind freshDatabase stays without rows, and the export has to exist before the recording
    // import can read it.
    Fixture() {
        char pattern[] = "/tmp/ky-bench-studyxml-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a local array
        // and not a pointer to a literal.
        folder = mkdtemp(pattern);
        empty = folder + "/empty.sqlite3";
        source = folder + "/source.sqlite3";
        benchdb::createSchema(empty);
        std::filesystem::copy_file(empty, source);
        benchdb::fillStudies(source, studyFill());
        std::filesystem::create_directories(folder + "/export");
        index = folder + "/export/index.xml";
        if (!openLocalDB(source, folder + "/store/")->exportAllStudiesXml(index)) {
            throw std::runtime_error("export failed");
        }
        // The statements the import runs, recorded from one import.
        std::string statements;
        const std::string scratch = freshDatabase();
        // The LocalDB is a temporary that is gone once the condition has been evaluated, so
        // nothing appends to the statements any more when they are written out below.
        if (!openLocalDB(scratch, folder + "/store-scratch/",
                         std::make_unique<RecordingConnection>(&statements))
                 ->importStudiesXml(index)) {
            throw std::runtime_error("import failed");
        }
        script = folder + "/import.sql";
        // The temporary stream is closed at the end of this statement, so the whole script is on
        // disk before sqlite3 reads it.
        std::ofstream(script) << statements;
    }
    // Runs at program exit, as the fixture is a function static. The databases of all iterations
    // stay on disk until then.
    ~Fixture() { std::filesystem::remove_all(folder); }

    // A new empty database file (and its store folder) for one iteration.
    std::string freshDatabase() {
        // The recording import takes run1, so the first measured iteration gets run2 or a later
        // number.
        const std::string file = folder + "/run" + std::to_string(++run) + ".sqlite3";
        std::filesystem::copy_file(empty, file);
        return file;
    }

    static benchdb::StudyFill studyFill() {
        benchdb::StudyFill fill;
        fill.studies = kStudies;
        fill.imagesPerStudy = kImagesPerStudy;
        // The four placeholders are filled by studyValues in this order: study UID, patient ID,
        // study date, creation date. The ampersand in the description has to be escaped in XML, so
        // the export and the import both handle an escaped character.
        fill.studyInsert =
            "INSERT INTO LocalStudy(Study_Instance_UID,Patient_ID,Patient_Name,Patient_Kana,"
            "Patient_Alphabet,Patient_Sex,Patient_Birth_Date,Study_Date,Study_Time,Modality,"
            "Study_Description,Requesting_Service,Institution_Name,AE_Title,Create_Date) VALUES "
            "(?,?,'山田^太郎','ヤマダ^タロウ','YAMADA^TARO','M','19700101',?,'101500','CT',"
            "'CT chest & abdomen','INTERNAL','General Hospital','CTAE',?)";
        fill.imageInsert = "INSERT INTO LocalImage(Study_Instance_UID,Series_Instance_UID,SOP_Instance_UID,"
                           "SOP_Class_UID,Modality,Series_Description,Series_Number,Image_Number,"
                           "Slice_Thickness,Image_Position,Image_Orientation,Pixel_Spacing_Row,"
                           "Pixel_Spacing_Col,Window_Level,Window_Width,Nipple_Position,Offset_Pos_Row,"
                           "Offset_Pos_Col,Number_Of_Frame) VALUES (?,?,?,'1.2.840.10008.5.1.4.1.1.2','CT',"
                           "'axial 5mm',?,?,'5','-200\\-180\\-50','1\\0\\0\\0\\1\\0','0.7','0.7','40','400',"
                           "0,0,0,1)";
        // Days stop at 28, so every month and day pair is a valid date. Study 30 gets month 30 %
        // 12 + 1 = 7 and day 30 % 28 + 1 = 3, that is 20240703.
        fill.studyValues = [](int i) {
            char date[32];
            std::snprintf(date, sizeof date, "2024%02d%02d", i % 12 + 1, i % 28 + 1);
            return std::vector<std::string>{studyUid(i), "P" + std::to_string(i), date, date};
        };
        // Images alternate between two series of ten. Image n = 3 goes to series 3 % 2 + 1 = 2;
        // its UID is the study UID followed by ".2.4" and its image number is 4.
        fill.imageValues = [](int i, int n) {
            const std::string series = studyUid(i) + "." + std::to_string(n % 2 + 1);
            return std::vector<std::string>{studyUid(i), series, series + "." + std::to_string(n + 1),
                                            std::to_string(n % 2 + 1), std::to_string(n + 1)};
        };
        return fill;
    }
    static std::string studyUid(int i) { return "1.2.392.200036.9116." + std::to_string(i + 1); }
};

// Built on the first call, which the benchmarks make ahead of their loops, so the seeding and the
// recording are not timed.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The library divides the total by the elapsed time: 3 iterations in 6 seconds give 3 × 1000 / 6 =
// 500 studies/s.
void setStudyRate(benchmark::State& state) {
    state.counters["studies/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kStudies, benchmark::Counter::kIsRate);
}

void BM_ImportStudiesXml_LocalDB(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Copying the empty database and connecting to it stay outside the measurement. db is
        // destroyed at the end of the loop body with the timer running, so its teardown is
        // counted, as the peer's is.
        state.PauseTiming();
        const std::string file = f.freshDatabase();
        auto db = openLocalDB(file, file + ".store/");
        state.ResumeTiming();
        if (!db->importStudiesXml(f.index)) {
            state.SkipWithError("import failed");
            break;
        }
    }
    setStudyRate(state);
}
BENCHMARK(BM_ImportStudiesXml_LocalDB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportStudiesXml_Sqlite3Program(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = f.freshDatabase();
        state.ResumeTiming();
        // Without -bail the program would go on after a failed statement. The time includes
        // starting the process and opening the file.
        if (runProgram({"sqlite3", "-bail", file, ".read " + f.script}) != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
    setStudyRate(state);
}
// Wall time is needed here: the work is done in a child process, whose CPU time is not part of
// this process's own.
BENCHMARK(BM_ImportStudiesXml_Sqlite3Program)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportAllStudiesXml(benchmark::State& state) {
    Fixture& f = fixture();
    // One open LocalDB serves all iterations. The export goes to a second file, so the index.xml
    // that the import benchmarks read is not replaced.
    auto db = openLocalDB(f.source, f.folder + "/store/");
    for (auto _ : state) {
        if (!db->exportAllStudiesXml(f.folder + "/export/index-again.xml")) {
            state.SkipWithError("export failed");
            break;
        }
    }
    setStudyRate(state);
}
BENCHMARK(BM_ExportAllStudiesXml)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
