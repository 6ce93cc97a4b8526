#pragma once

#include "core/db/DBResultReader.h"

#include <string>
#include <vector>

/// Collects every column text of every row into one list, in row and then column order; the
/// list is emptied when the result begins. Long binary columns are skipped.
class ListResultReader : public DBResultReader {
public:
    explicit ListResultReader(std::vector<std::string>* target) : m_target(target) {}

    void onResultBegin() override { m_target->clear(); }
    void onResultEnd() override {}
    void onRowBegin(int) override {}
    void onRowEnd() override {}
    void setColumn(int, const std::string& value) override { m_target->push_back(value); }

private:
    std::vector<std::string>* m_target;
};
