#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/study/ImageClassRules.h"
#include "records/study/StudySiteMaps.h"

class IniFile;

/// The site's AE title and institution maps and its movie lists, from the common settings. One
/// process-wide object, loaded at start-up and then only read; loading puts it in force for the
/// study and image records.
class SiteRules : public ImageClassRules, public StudySiteMaps {
public:
    static SiteRules& instance();

    /// [AE_MAP]: received AE title = text shown.
    void loadAEMap(const IniFile& settings);
    /// [INSTITUTION_MAP]: received institution name = text shown.
    void loadInstitutionMap(const IniFile& settings);
    /// [MOVIE] "SOPClassUID", "Modality", "FullSizeModality", "FullSizeExclusionAE".
    void loadMovieSettings(const IniFile& settings);

    std::string_view mapAETitle(std::string_view aeTitle) const override;
    std::string_view mapInstitutionName(std::string_view name) const override;
    bool isMovieImage(const ImageInfo& image) const override;
    bool isMammographyImage(const ImageInfo& image) const override;
    bool isCRMammographyImage(const ImageInfo& image) const override;
    bool isTomosynthesisImage(const ImageInfo& image) const override;
    std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const override;
    bool isMovieSeries(const SeriesInfo& series) const override;

    const std::vector<std::string>& getMovieSopClasses() const { return m_movieSopClasses; }
    const std::vector<std::string>& getMovieModalities() const { return m_movieModalities; }
    const std::vector<std::string>& getFullSizeModalities() const { return m_fullSizeModalities; }
    const std::vector<std::string>& getFullSizeExclusionAE() const { return m_fullSizeExclusionAE; }

    /// Makes these rules the ones the study and image records consult.
    void putInForce();

private:
    /// Received text to text shown, looked up by a view of the received one.
    using TextMap = std::map<std::string, std::string, std::less<>>;

    SiteRules();
    void loadMap(const IniFile& settings, const char* section, TextMap& map);

    TextMap m_aeMap;
    TextMap m_institutionMap;
    std::vector<std::string> m_movieSopClasses;
    std::vector<std::string> m_movieModalities;
    std::vector<std::string> m_fullSizeModalities;
    std::vector<std::string> m_fullSizeExclusionAE;
};

void loadAEMap(const IniFile& settings);
void loadInstitutionMap(const IniFile& settings);
void loadMovieSettings(const IniFile& settings);
std::string mapAETitle(const std::string& aeTitle);
std::string mapInstitutionName(const std::string& name);
