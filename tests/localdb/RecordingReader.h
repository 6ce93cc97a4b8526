#pragma once

#include "core/db/DBResultReader.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kytest {

/// A row sink that writes down every call it gets, in order. With views set it takes each row's
/// values as texts at once, as the study search does.
class RecordingReader : public DBResultReader {
public:
    explicit RecordingReader(bool views = false) : m_views(views) {}

    void onResultBegin() override { calls.push_back("begin"); }
    void onResultEnd() override { calls.push_back("end"); }
    void onRowBegin(int columns) override {
        calls.push_back("row " + std::to_string(columns));
        rows.emplace_back();
    }
    void onRowEnd() override { calls.push_back("rowend"); }
    void onColumn(const std::string& name, int index, const std::string& value) override {
        names.push_back(name);
        rows.back().push_back(value);
        DBResultReader::onColumn(name, index, value);
    }
    void setNamedColumn(int index, const unsigned char* data, int length) override {
        rows.back().push_back("bytes:" +
                              std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
    }
    bool takesTextViews() const override { return m_views; }
    void setRowTexts(std::span<const std::string_view> values) override {
        for (const std::string_view value : values) {
            rows.back().emplace_back(value);
        }
    }

    std::vector<std::string> calls;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

private:
    bool m_views;
};

} // namespace kytest
