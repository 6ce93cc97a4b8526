#pragma once

#include <map>
#include <string>

/// The values of a tool's "%NAME%" placeholders and the one pass that puts them into a text.
/// The pass goes left to right and never looks into a value it inserted, so a study value that
/// holds "%SYSTEMDATE%", a blank or a quote arrives at the tool unchanged. A name set first
/// keeps its value: the fixed placeholders are set before the study column keys.
class ToolPlaceholders {
public:
    /// Sets the value unless the name already has one (or replace is asked).
    void set(const std::string& name, const std::string& value, bool replace = false);
    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    /// The text with every known placeholder replaced; with urlEncoded each value is
    /// percent-encoded as it goes in.
    std::string fill(const std::string& text, bool urlEncoded) const;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};
