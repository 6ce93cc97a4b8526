#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "profiles/CustomMgJudge.h"
#include "profiles/ViewPosDefList.h"
#include "records/study/MammographyRules.h"

class ImageInfo;
class IniFile;
class LogWriter;
class MammoParam;

/// The site's mammography rules from the common settings: which SOP classes are digital
/// mammograms or breast tomosynthesis, which CR and DX images are mammograms, the view-modifier
/// abbreviations, the manufacturers' view tables and the custom judgement of CR and DX
/// mammograms. One process-wide object, loaded at start-up and then only read.
class MammographySettings : public MammographyRules {
public:
    /// The kinds of a mammogram; unclassified until the series split classifies it.
    enum MammoImageKind : int {
        MammoKind2D = 0,
        MammoKindTomosynthesis = 1,
        MammoKindMaximum = 2,
        MammoKindSynthesized2D = 3,
        MammoKindInsight3D = 4,
        MammoKindInsight2D = 5,
        MammoKindUnclassified = 6,
    };

    static MammographySettings& instance();

    /// Reads [MAMMOGRAPH], [MODIFIER], the view tables and the custom rules.
    void load(const IniFile& settings, LogWriter* log = nullptr);

    bool isMammographyImage(const ImageInfo& image) const;
    bool isCRMammographyImage(const ImageInfo& image) const;
    bool isTomosynthesisImage(const ImageInfo& image) const;
    bool isTomosynthesisStackMember(const ImageInfo& first, const ImageInfo& image) const;
    /// Sets the image kind from the data set of source (the image's own when null).
    void classifyMammographyImage(const ImageInfo* source, ImageInfo& image) const;
    /// The image's view, laterality and modifiers, or null when its view cannot be determined.
    std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const;
    /// "abbreviation" for a known code, "?code?" otherwise, comma-separated.
    std::string modifierTextOf(const std::string& codes) const;

    const ViewPosDefList& getViewPositions() const { return m_viewPositions; }
    const CustomMgJudge& getCustomJudge() const { return m_customJudge; }

    // The sub-series split's view of these rules.
    bool belongsWithFirst(const ImageInfo& first, const ImageInfo& image) const override;
    void classifyView(ImageInfo& image, const ImageInfo* groupFirst) const override;

private:
    MammographySettings();

    std::vector<std::string> m_mgSopClasses;
    std::vector<std::string> m_btSopClasses;
    std::vector<std::string> m_btModalities;
    std::vector<std::string> m_crMammoSopClasses;
    std::vector<std::string> m_bodyParts;
    std::vector<std::string> m_bodyPartConditions;
    std::map<std::string, std::string> m_modifiers;
    ViewPosDefList m_viewPositions;
    CustomMgJudge m_customJudge;
};

/// Loads the process-wide mammography rules and puts them in force for the image records.
void loadMammographySettings(const IniFile& settings, LogWriter* log = nullptr);
bool isBreastTomosynthesisSopClass(const ImageInfo* image);
bool isTomosynthesisStackMember(const ImageInfo* first, const ImageInfo* image);
void classifyMammographyImage(const ImageInfo* source, ImageInfo* image);
