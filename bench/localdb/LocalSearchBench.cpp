// The local study search on a SQLite database of 100,000 studies and 500,000 image rows made
// from the shipped schema, searched by a one-month date range and a patient name ("in" SATO):
// LocalDB::searchStudy end to end (translation, ODBC fetch, study reader, derived values)
// against the same translated statement through sqlite3's C API (prepare, step, every column
// read as text), in one run. The engine's work is the same on both sides; the ratio is ours.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/TsqlTranslator.h"
#include "records/StudyConditionList.h"
#include "records/StudyInfoList.h"

namespace {

constexpr int kStudies = 100000;
constexpr int kImagesPerStudy = 5;

const char* const kNames[] = {"SATO",    "SUZUKI",   "TAKAHASHI", "TANAKA",    "WATANABE",
                              "ITO",     "YAMAMOTO", "NAKAMURA",  "KOBAYASHI", "KATO",
                              "YOSHIDA", "YAMADA",   "SASAKI",    "YAMAGUCHI", "MATSUMOTO",
                              "INOUE",   "KIMURA",   "HAYASHI",   "SHIMIZU",   "SAITO"};
const char* const kKanji[] = {"佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤",   "山本",
                              "中村", "小林", "加藤", "吉田", "山田", "佐々木", "山口",
                              "松本", "井上", "木村", "林",   "清水", "斉藤"};

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A date 2021-01-01 plus n days, as YYYYMMDD.
std::string dateAfter(int days) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2021, month = 0;
    for (;;) {
        const int inYear = year % 4 == 0 ? 366 : 365;
        if (days < inYear) {
            break;
        }
        days -= inYear;
        ++year;
    }
    for (;; ++month) {
        const int length = kMonthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
        if (days < length) {
            break;
        }
        days -= length;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month + 1, days + 1);
    return text;
}

// The database, made once per run in a temporary folder.
struct Fixture {
    std::string folder;
    std::string file;
    std::string keptFile;
    std::string where;
    std::unique_ptr<LocalDB> localDb;
    std::string translated;

    Fixture() {
        char pattern[] = "/tmp/ky-bench-localdb-XXXXXX";
        folder = mkdtemp(pattern);
        file = folder + "/localdb.sqlite3";
        // KY_BENCH_LOCALDB names a database an earlier run kept, so that repeated runs skip the fill.
        const char* kept = std::getenv("KY_BENCH_LOCALDB");
        if (kept != nullptr && *kept != '\0') {
            keptFile = kept;
        }
        if (keptFile.empty() || !std::ifstream(keptFile)) {
            sqlite3* db = nullptr;
            check(sqlite3_open(file.c_str(), &db), db, "open");
            const std::string schema = readText(std::string(KY_SOURCE_DIR) + "/data/sql/sqlite/localdb.sql");
            check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db, "schema");
            fill(db);
            sqlite3_close(db);
            if (!keptFile.empty() && std::rename(file.c_str(), keptFile.c_str()) != 0) {
                keptFile.clear(); // another file system: this run uses its own copy
            }
        }
        if (!keptFile.empty()) {
            file = keptFile;
        }

        auto manager =
            std::make_unique<DBManager>(nullptr, nullptr, "DB", "DRIVER=SQLite3;Database=" + file + ";");
        manager->open();
        localDb = std::make_unique<LocalDB>(std::move(manager), nullptr);
        localDb->setStoreRoot(folder + "/store/");

        StudyConditionList conditions;
        conditions.push_back(new StudyCondition(117, StudyCondition::kSameOrOver, "20230301", false));
        conditions.push_back(new StudyCondition(117, StudyCondition::kSameOrUnder, "20230331", false));
        conditions.push_back(new StudyCondition(112, StudyCondition::kIncluding, "SATO", false));
        where = conditions.buildWhere(true);
        translated =
            platform::db::translateTsql(localDb->makeStudySQL(where, false), platform::db::Dialect::SQLite);
    }
    ~Fixture() {
        localDb.reset();
        if (keptFile.empty()) {
            std::remove(file.c_str());
        }
        std::remove(folder.c_str());
    }

    static void fill(sqlite3* db) {
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_stmt* study = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO LocalStudy(Study_Instance_UID,Patient_ID,Patient_Name,Patient_Kana,"
                  "Patient_Alphabet,Patient_Sex,Study_Date,Study_Time,Modality,Study_Description,"
                  "Requesting_Service,AE_Title,Create_Date) VALUES (?,?,?,?,?,'F',?,'101500','CT',"
                  "'CT chest','INTERNAL','CTAE',?)",
                  -1, &study, nullptr),
              db, "prepare study");
        sqlite3_stmt* image = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO LocalImage(Study_Instance_UID,Series_Instance_UID,SOP_Instance_UID,"
                  "SOP_Class_UID,Modality,Series_Number,Image_Number,Number_Of_Frame) VALUES "
                  "(?,?,?,'1.2.840.10008.5.1.4.1.1.2','CT',?,?,1)",
                  -1, &image, nullptr),
              db, "prepare image");
        for (int i = 0; i < kStudies; ++i) {
            const std::string uid = "1.2.392.200036.9116." + std::to_string(i);
            const int name = (i * 7 + i / 13) % 20;
            const std::string alphabet = std::string(kNames[name]) + "^TARO" + std::to_string(i % 97);
            const std::string kanji = std::string(kKanji[name]) + "^太郎";
            const std::string date = dateAfter(i % 1095);
            const std::string id = "P" + std::to_string(i % 40000);
            const std::string texts[] = {uid, id, kanji, "サトウ^タロウ", alphabet, date, date};
            for (int t = 0; t < 7; ++t) {
                sqlite3_bind_text(study, t + 1, texts[t].c_str(), -1, SQLITE_TRANSIENT);
            }
            check(sqlite3_step(study), db, "insert study");
            sqlite3_reset(study);
            for (int n = 0; n < kImagesPerStudy; ++n) {
                const std::string series = uid + "." + std::to_string(n % 2 + 1);
                const std::string sop = series + "." + std::to_string(n);
                const std::string number = std::to_string(n % 2 + 1);
                const std::string imageNumber = std::to_string(n + 1);
                const std::string values[] = {uid, series, sop, number, imageNumber};
                for (int t = 0; t < 5; ++t) {
                    sqlite3_bind_text(image, t + 1, values[t].c_str(), -1, SQLITE_TRANSIENT);
                }
                check(sqlite3_step(image), db, "insert image");
                sqlite3_reset(image);
            }
        }
        sqlite3_finalize(study);
        sqlite3_finalize(image);
        check(sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr), db, "commit");
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void printPlanOnce() {
    static bool printed = false;
    if (printed) {
        return;
    }
    printed = true;
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* plan = nullptr;
    const std::string sql = "EXPLAIN QUERY PLAN " + fixture().translated;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &plan, nullptr) == SQLITE_OK) {
        std::fprintf(stderr, "WHERE %s\nEXPLAIN QUERY PLAN:\n", fixture().where.c_str());
        while (sqlite3_step(plan) == SQLITE_ROW) {
            std::fprintf(stderr, "  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        }
    }
    sqlite3_finalize(plan);
    sqlite3_close(db);
}

void BM_LocalDBSearchStudy(benchmark::State& state) {
    Fixture& f = fixture();
    printPlanOnce();
    size_t rows = 0;
    for (auto _ : state) {
        StudyInfoList list(true);
        if (!f.localDb->searchStudy(&list, f.where, false)) {
            state.SkipWithError("search failed");
            break;
        }
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LocalDBSearchStudy)->Unit(benchmark::kMillisecond);

void BM_SqliteCApiSameStatement(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, f.translated.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        rows = 0;
        size_t bytes = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const unsigned char* text = sqlite3_column_text(statement, c);
                bytes += text != nullptr ? static_cast<size_t>(sqlite3_column_bytes(statement, c)) : 0;
            }
            ++rows;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqliteCApiSameStatement)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
