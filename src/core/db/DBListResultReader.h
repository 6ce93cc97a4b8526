#pragma once

#include "core/db/DBResultReader.h"

#include <string>
#include <vector>

/// Appends each result row to the caller's target as the texts of its columns, in column
/// order. Long binary columns are skipped. The target is never cleared.
class DBListResultReader : public DBResultReader {
public:
    explicit DBListResultReader(std::vector<std::vector<std::string>>* target) : m_target(target) {}

    void onResultBegin() override {}
    void onResultEnd() override {}
    void onRowBegin(int) override {}
    void onRowEnd() override;
    void setColumn(int index, const std::string& value) override;

private:
    std::vector<std::string> m_row;
    std::vector<std::vector<std::string>>* m_target;
};
