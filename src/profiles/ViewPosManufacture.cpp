/*
 * Turns one manufacturer's settings sections into a list of view definitions and a set of trimming
 * values. The definitions are read first, with a built-in table standing in when the default entry
 * has none; the trimming values come from a section of their own. A lookup then scans the list in
 * load order for an exact code.
 */
#include "profiles/ViewPosManufacture.h"

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"

namespace {

struct BuiltInView {
    const char* code;
    int viewType;
};

// The mammography view codes of the DICOM context group, then the view texts.
constexpr BuiltInView kBuiltInViews[] = {
    {"R-10224", 0},  {"R-10226", 1}, {"R-10242", 2},  {"R-10228", 3}, {"R-10230", 4},  {"R-10244", 5},
    {"R-102D0", 6},  {"R-40AAA", 7}, {"R-102CF", 8},  {"Y-X1770", 9}, {"Y-X1771", 10}, {"R-1024A", 9},
    {"R-1024B", 10}, {"G-8310", 11}, {"ML", 0},       {"MLO", 1},     {"CC", 2},       {"C-C", 2},
    {"LM", 3},       {"LMO", 4},     {"FB", 5},       {"SIO", 6},     {"ISO", 7},      {"XCC", 8},
    {"XCCL", 9},     {"XCCM", 10},   {"SPECIMEN", 11}};

// The empty name reads "VIEWPOSITION"; a name "A-1" reads "VIEWPOSITION:A-1".
std::string sectionFor(const char* base, const std::string& name) {
    return name.empty() ? std::string(base) : std::string(base) + ":" + name;
}

/// "name[,R|L[,180|HORZ|VERT]]" as a definition of the code; null for an empty value.
std::unique_ptr<ViewPosDef> parseDefinition(const std::string& code, const std::string& value) {
    std::vector<std::string> pieces;
    util::split(pieces, value, ",");
    if (pieces.empty())
        return nullptr;
    int laterality = -1;
    if (pieces.size() > 1)
        laterality = pieces[1] == "R" ? 0 : pieces[1] == "L" ? 1 : -1;
    bool horizontal = false;
    bool vertical = false;
    if (pieces.size() > 2) {
        horizontal = pieces[2] == "180" || pieces[2] == "HORZ";
        vertical = pieces[2] == "180" || pieces[2] == "VERT";
    }
    // "MLO,L,180" gives view type 1, laterality 1 and both mirror flags, since a half turn equals
    // both mirrors. An unknown view name still makes a definition, with type -1.
    return std::make_unique<ViewPosDef>(code, viewTypeOf(pieces[0]), laterality, horizontal, vertical);
}

} // namespace

void ViewPosManufacture::load(const IniFile& settings) {
    // Destroys the earlier definitions, so pointers from findDefinition do not outlive a reload.
    m_definitions.clear();
    const std::string section = sectionFor("VIEWPOSITION", name);
    std::vector<std::string> keys;
    settings.getKeyNames(keys, section, "");
    for (const std::string& key : keys)
        if (auto definition = parseDefinition(key, settings.getString(section, key, "")))
            m_definitions.push_back(std::move(definition));
    // A named entry without usable keys stays empty instead, and its lookups return null.
    if (name.empty() && m_definitions.empty())
        addBuiltInDefinitions();
    loadTrimming(settings);
}

void ViewPosManufacture::addBuiltInDefinitions() {
    // View types 12 and 13 are absent from the table, so they need a configured definition.
    for (const BuiltInView& view : kBuiltInViews)
        m_definitions.push_back(std::make_unique<ViewPosDef>(view.code, view.viewType, -1, false, false));
}

void ViewPosManufacture::loadTrimming(const IniFile& settings) {
    const std::string section = sectionFor("TRIMING", name);
    autoTrim = settings.getString(section, "TRIM", "") == "auto";
    // TRIM holds either the word "auto" or a rectangle, so it is not read as a rectangle in
    // automatic mode.
    const platform::gfx::Rect rect = autoTrim ? platform::gfx::Rect{} : settings.getRect(section, "TRIM", {});
    trimRect[0] = rect.left;
    trimRect[1] = rect.top;
    trimRect[2] = rect.right;
    trimRect[3] = rect.bottom;
    fillCorner = settings.getBool(section, "FILLCORNER", false);
    nippleSearch = settings.getBool(section, "NIPPLESEARCH", false);
}

const ViewPosDef* ViewPosManufacture::findDefinition(const std::string& token) const {
    // With duplicate codes the one loaded first wins.
    for (const auto& definition : m_definitions)
        if (definition->code == token)
            return definition.get();
    return nullptr;
}
