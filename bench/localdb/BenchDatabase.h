#pragma once

// The SQLite databases the local-database benchmarks run on: the shipped schema filled with
// generated studies and image rows through sqlite3's C API, not through the code measured.

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace benchdb {

/// Throws when a sqlite3 call failed.
void check(int rc, sqlite3* db, const char* what);

std::string readText(const std::string& path);

/// A new database file with the shipped schema ("data/sql/sqlite/localdb.sql") and no rows.
void createSchema(const std::string& file);

/// What fillStudies inserts: for each study the study statement bound with studyValues(study),
/// then imagesPerStudy times the image statement bound with imageValues(study, image).
struct StudyFill {
    int studies = 0;
    int imagesPerStudy = 0;
    const char* studyInsert = nullptr;
    const char* imageInsert = nullptr;
    std::function<std::vector<std::string>(int study)> studyValues;
    std::function<std::vector<std::string>(int study, int image)> imageValues;
    /// ANALYZE after the rows, so that the planner knows the indexes' spread.
    bool analyze = false;
};

/// Inserts the rows into the database file in one transaction.
void fillStudies(const std::string& file, const StudyFill& fill);

} // namespace benchdb
