#pragma once

#include <string>

/// The site's display maps of the study list: the text shown for the AE title a study came
/// from and for its institution name. The site rules of the display profiles install theirs,
/// read from the settings, at start-up; until then every text shows as received.
class StudySiteMaps {
public:
    virtual ~StudySiteMaps() = default;
    virtual std::string mapAETitle(const std::string& aeTitle) const { return aeTitle; }
    virtual std::string mapInstitutionName(const std::string& name) const { return name; }

    /// The maps in force.
    static const StudySiteMaps& current();
    /// Puts maps in force (not owned; they must outlive their use); null restores the defaults.
    static void install(const StudySiteMaps* maps);
};
