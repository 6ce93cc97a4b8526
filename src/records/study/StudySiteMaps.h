#pragma once

#include <string_view>

/// The site's display maps of the study list: the text shown for the AE title a study came
/// from and for its institution name. The site rules of the display profiles install theirs,
/// read from the settings, at start-up; until then every text shows as received. A shown text
/// is a view of the text given or of the maps' own text, so that a study copies it but once.
class StudySiteMaps {
public:
    virtual ~StudySiteMaps() = default;
    virtual std::string_view mapAETitle(std::string_view aeTitle) const { return aeTitle; }
    virtual std::string_view mapInstitutionName(std::string_view name) const { return name; }

    /// The maps in force.
    static const StudySiteMaps& current();
    /// Puts maps in force (not owned; they must outlive their use); null restores the defaults.
    static void install(const StudySiteMaps* maps);
};
