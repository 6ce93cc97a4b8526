#pragma once

#include <memory>
#include <string>
#include <vector>

#include "profiles/ViewPosDef.h"

class IniFile;

/// The view definitions and trimming settings of one manufacturer key (the Manufacturer value,
/// optionally "-" and the Software Versions value); the default entry has an empty name.
class ViewPosManufacture {
public:
    explicit ViewPosManufacture(std::string name) : name(std::move(name)) {}
    virtual ~ViewPosManufacture() = default;

    /// Reads the entry's [VIEWPOSITION(:name)] definitions and [TRIMING(:name)] settings. The
    /// default entry without definitions of its own gets the 27 built-in ones.
    void load(const IniFile& settings);
    /// The first definition whose code equals the token, or null.
    const ViewPosDef* findDefinition(const std::string& token) const;
    const std::vector<std::unique_ptr<ViewPosDef>>& getDefinitions() const { return m_definitions; }

    std::string name;
    bool autoTrim = false;
    int trimRect[4] = {0, 0, 0, 0};
    bool fillCorner = false;
    bool nippleSearch = false;

private:
    void addBuiltInDefinitions();
    void loadTrimming(const IniFile& settings);

    std::vector<std::unique_ptr<ViewPosDef>> m_definitions;
};
