#pragma once

#include <string>

class ImageInfo;

/// What the sub-series rules read of an image's mammography parameters.
struct MammographyView {
    int viewCode = -1; ///< the view group; -1 when the image has none
    std::string modifierText;
    int laterality = -1; ///< 0 right, 1 left
    int viewClass = 6;   ///< the image kind; 0 and 3 are the 2-D kinds
};

/// The site's mammography rules as the sub-series split uses them: the parameters of an image
/// (by default those the image record holds), the tomosynthesis rule and the view
/// classification. The image display rules install theirs at start-up; until then no image
/// belongs with a series' first image and no view is reclassified.
class MammographyRules {
public:
    virtual ~MammographyRules() = default;
    /// The view kind, modifiers, laterality and image kind of the image's mammography
    /// parameters; view code -1 without them.
    virtual MammographyView viewOf(const ImageInfo& image) const;
    /// Whether a mammography or tomosynthesis image belongs with the series' first image.
    virtual bool belongsWithFirst(const ImageInfo& first, const ImageInfo& image) const;
    /// Classifies the image's view, given the first image of its group (null for the first).
    virtual void classifyView(ImageInfo& image, const ImageInfo* groupFirst) const;

    static const MammographyRules& current();
    /// Puts rules in force (not owned); null restores the defaults.
    static void install(const MammographyRules* rules);
};
