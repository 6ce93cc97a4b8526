// The local study search on SQLite databases of 100,000 and 10,000 studies with five image rows
// each, made from the shipped schema, searched by a one-month date range and a patient name
// ("in" SATO):
// LocalDB::searchStudy end to end (translation, ODBC fetch, study reader, derived values)
// against the same translated statement through sqlite3's C API (prepare, step, every column
// read as text), in one run. The engine's work is the same on both sides; the ratio is ours.
// A second peer runs the statement through the ODBC driver alone (execute, every column bound
// as text row-wise, blocks of rows fetched): what the driver costs above the C API, which no
// client of it can avoid. A third prepares it once and runs it again each time: SQLite's driver
// prepares again on every run, so keeping prepared statements would save nothing here.
// The search as the installed client runs it adds the connection probe (the shipped
// "ConnectCheck.sql" read and run before every statement).
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchDatabase.h"

#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/TsqlTranslator.h"
#include "records/conditions/StudyConditionList.h"
#include "records/study/StudyInfoList.h"

namespace {

constexpr int kStudies = 100000;
constexpr int kFewStudies = 10000;
constexpr int kImagesPerStudy = 5;

const char* const kNames[] = {"SATO",    "SUZUKI",   "TAKAHASHI", "TANAKA",    "WATANABE",
                              "ITO",     "YAMAMOTO", "NAKAMURA",  "KOBAYASHI", "KATO",
                              "YOSHIDA", "YAMADA",   "SASAKI",    "YAMAGUCHI", "MATSUMOTO",
                              "INOUE",   "KIMURA",   "HAYASHI",   "SHIMIZU",   "SAITO"};
const char* const kKanji[] = {"佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤",   "山本",
                              "中村", "小林", "加藤", "吉田", "山田", "佐々木", "山口",
                              "松本", "井上", "木村", "林",   "清水", "斉藤"};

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
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month + 1, days + 1);
    return text;
}

// The database of a number of studies, made once per run in a temporary folder.
struct Fixture {
    std::string folder;
    std::string file;
    std::string keptFile;
    std::string where;
    std::unique_ptr<LocalDB> localDb;
    std::unique_ptr<LocalDB> probedDb; ///< with the shipped script folder, as installed
    std::string translated;

    explicit Fixture(int studies) {
        char pattern[] = "/tmp/ky-bench-localdb-XXXXXX";
        folder = mkdtemp(pattern);
        file = folder + "/localdb.sqlite3";
        // KY_BENCH_LOCALDB names a database an earlier run kept, so that repeated runs skip the
        // fill; the smaller one is kept beside it with the number of studies appended.
        const char* kept = std::getenv("KY_BENCH_LOCALDB");
        if (kept != nullptr && *kept != '\0') {
            keptFile = studies == kStudies ? kept : std::string(kept) + "." + std::to_string(studies);
        }
        if (keptFile.empty() || !std::ifstream(keptFile)) {
            benchdb::createSchema(file);
            benchdb::fillStudies(file, studyFill(studies));
            if (!keptFile.empty() && std::rename(file.c_str(), keptFile.c_str()) != 0) {
                keptFile.clear(); // another file system: this run uses its own copy
            }
        }
        if (!keptFile.empty()) {
            file = keptFile;
        }

        localDb = openLocalDb(nullptr);
        const std::string scripts = std::string(KY_SOURCE_DIR) + "/data/sql/";
        probedDb = openLocalDb(scripts.c_str());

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
        probedDb.reset();
        if (keptFile.empty()) {
            std::remove(file.c_str());
        }
        std::remove(folder.c_str());
    }

    std::unique_ptr<LocalDB> openLocalDb(const char* sqlFolder) const {
        auto manager =
            std::make_unique<DBManager>(sqlFolder, nullptr, "DB", "DRIVER=SQLite3;Database=" + file + ";");
        manager->open();
        auto db = std::make_unique<LocalDB>(std::move(manager), nullptr);
        db->setStoreRoot(folder + "/store/");
        return db;
    }

    static benchdb::StudyFill studyFill(int studies) {
        benchdb::StudyFill fill;
        fill.studies = studies;
        fill.imagesPerStudy = kImagesPerStudy;
        fill.studyInsert = "INSERT INTO LocalStudy(Study_Instance_UID,Patient_ID,Patient_Name,Patient_Kana,"
                           "Patient_Alphabet,Patient_Sex,Study_Date,Study_Time,Modality,Study_Description,"
                           "Requesting_Service,AE_Title,Create_Date) VALUES (?,?,?,?,?,'F',?,'101500','CT',"
                           "'CT chest','INTERNAL','CTAE',?)";
        fill.imageInsert = "INSERT INTO LocalImage(Study_Instance_UID,Series_Instance_UID,SOP_Instance_UID,"
                           "SOP_Class_UID,Modality,Series_Number,Image_Number,Number_Of_Frame) VALUES "
                           "(?,?,?,'1.2.840.10008.5.1.4.1.1.2','CT',?,?,1)";
        fill.studyValues = [](int i) {
            const int name = (i * 7 + i / 13) % 20;
            const std::string date = dateAfter(i % 1095);
            return std::vector<std::string>{studyUid(i),
                                            "P" + std::to_string(i % 40000),
                                            std::string(kKanji[name]) + "^太郎",
                                            "サトウ^タロウ",
                                            std::string(kNames[name]) + "^TARO" + std::to_string(i % 97),
                                            date,
                                            date};
        };
        fill.imageValues = [](int i, int n) {
            const std::string series = studyUid(i) + "." + std::to_string(n % 2 + 1);
            return std::vector<std::string>{studyUid(i), series, series + "." + std::to_string(n),
                                            std::to_string(n % 2 + 1), std::to_string(n + 1)};
        };
        fill.analyze = true;
        return fill;
    }
    static std::string studyUid(int i) { return "1.2.392.200036.9116." + std::to_string(i); }
};

Fixture& fixture(int studies) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& instance = made[studies];
    if (!instance) {
        instance = std::make_unique<Fixture>(studies);
    }
    return *instance;
}

void printPlanOnce(const Fixture& f) {
    static bool printed = false;
    if (printed) {
        return;
    }
    printed = true;
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* plan = nullptr;
    const std::string sql = "EXPLAIN QUERY PLAN " + f.translated;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &plan, nullptr) == SQLITE_OK) {
        std::fprintf(stderr, "WHERE %s\nEXPLAIN QUERY PLAN:\n", f.where.c_str());
        while (sqlite3_step(plan) == SQLITE_ROW) {
            std::fprintf(stderr, "  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        }
    }
    sqlite3_finalize(plan);
    sqlite3_close(db);
}

void searchStudies(benchmark::State& state, LocalDB& db, const std::string& where) {
    size_t rows = 0;
    for (auto _ : state) {
        StudyInfoList list(true);
        if (!db.searchStudy(&list, where, false)) {
            state.SkipWithError("search failed");
            break;
        }
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_LocalDBSearchStudy(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    printPlanOnce(f);
    searchStudies(state, *f.localDb, f.where);
}
BENCHMARK(BM_LocalDBSearchStudy)->Arg(kStudies)->Arg(kFewStudies)->Unit(benchmark::kMillisecond);

void BM_LocalDBSearchStudyProbed(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    searchStudies(state, *f.probedDb, f.where);
}
BENCHMARK(BM_LocalDBSearchStudyProbed)->Arg(kStudies)->Arg(kFewStudies)->Unit(benchmark::kMillisecond);

void BM_SqliteCApiSameStatement(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_SqliteCApiSameStatement)->Arg(kStudies)->Arg(kFewStudies)->Unit(benchmark::kMillisecond);

// Texts of at most this many bytes; the statement's columns are all shorter.
constexpr SQLLEN kOdbcRoom = 256;
constexpr SQLULEN kOdbcBlockRows = 64;

/// One column of a row-wise bound block: the value's room and its length.
struct OdbcValue {
    SQLLEN length;
    char text[kOdbcRoom];
};

/// A connection of the ODBC driver alone, freed at the end of the scope.
struct OdbcPeer {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit OdbcPeer(const std::string& file) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // Stepped rows, as the client connects (see OdbcConnection.cpp).
        std::string text = "DRIVER=SQLite3;Database=" + file + ";StepAPI=1;";
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                            static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT))) {
            throw std::runtime_error("the ODBC peer cannot connect");
        }
    }
    ~OdbcPeer() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    OdbcPeer(const OdbcPeer&) = delete;
    OdbcPeer& operator=(const OdbcPeer&) = delete;

    /// Runs the statement and reads every value of every row; the rows, or -1 on failure.
    long long run(std::string sql, std::vector<OdbcValue>& block, size_t& bytes) const {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
        long long rows = -1;
        if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()),
                                        static_cast<SQLINTEGER>(sql.size())))) {
            rows = fetchAll(statement, block, bytes);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return rows;
    }

    static long long fetchAll(SQLHSTMT statement, std::vector<OdbcValue>& block, size_t& bytes) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(statement, &columns);
        const auto width = static_cast<size_t>(columns);
        block.resize(width * kOdbcBlockRows);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(width * sizeof(OdbcValue)), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kOdbcBlockRows), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (size_t c = 0; c < width; ++c) {
            SQLBindCol(statement, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, block[c].text, kOdbcRoom,
                       &block[c].length);
        }
        long long rows = 0;
        while (SQL_SUCCEEDED(SQLFetchScroll(statement, SQL_FETCH_NEXT, 0))) {
            for (size_t v = 0; v < fetched * width; ++v) {
                bytes += block[v].length > 0 ? static_cast<size_t>(block[v].length) : 0;
            }
            rows += static_cast<long long>(fetched);
        }
        return rows;
    }
};

void BM_OdbcDriverSameStatement(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const OdbcPeer peer(f.file);
    std::vector<OdbcValue> block;
    long long rows = 0;
    for (auto _ : state) {
        size_t bytes = 0;
        rows = peer.run(f.translated, block, bytes);
        if (rows < 0) {
            state.SkipWithError("the ODBC peer's statement failed");
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OdbcDriverSameStatement)->Arg(kStudies)->Arg(kFewStudies)->Unit(benchmark::kMillisecond);

// The driver alone with the statement prepared once and run again: what a client that keeps its
// prepared statements saves over preparing each search.
void BM_OdbcDriverPreparedOnce(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const OdbcPeer peer(f.file);
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, peer.dbc, &statement);
    std::string sql = f.translated;
    if (!SQL_SUCCEEDED(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(sql.data()),
                                  static_cast<SQLINTEGER>(sql.size())))) {
        state.SkipWithError("the ODBC peer cannot prepare");
    }
    std::vector<OdbcValue> block;
    long long rows = 0;
    for (auto _ : state) {
        size_t bytes = 0;
        if (!SQL_SUCCEEDED(SQLExecute(statement))) {
            state.SkipWithError("the ODBC peer's statement failed");
            break;
        }
        rows = OdbcPeer::fetchAll(statement, block, bytes);
        SQLFreeStmt(statement, SQL_CLOSE);
        benchmark::DoNotOptimize(bytes);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OdbcDriverPreparedOnce)->Arg(kStudies)->Arg(kFewStudies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
