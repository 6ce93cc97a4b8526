#pragma once

#include "core/db/DBResultReader.h"

#include <map>
#include <string>
#include <vector>

/// Appends each result row to the caller's target as a map from column name to text; a
/// column without a name is keyed "column_%d" with its index, and of two columns with one
/// name the later wins. The target is never cleared.
class DBMapResultReader : public DBResultReader {
public:
    explicit DBMapResultReader(std::vector<std::map<std::string, std::string>>* target) : m_target(target) {}

    void onResultBegin() override {}
    void onResultEnd() override {}
    void onRowBegin(int) override {}
    void onRowEnd() override;
    void onColumn(const std::string& name, int index, const std::string& value) override;

private:
    std::map<std::string, std::string> m_row;
    std::vector<std::map<std::string, std::string>>* m_target;
};
