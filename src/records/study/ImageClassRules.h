#pragma once

#include <memory>

class ImageInfo;
class MammoParam;
class SeriesInfo;

/// The site rules that tell mammography, breast tomosynthesis and movie images apart. The
/// image records consult them; the site rules of the display profiles install their own,
/// read from the settings, at start-up. Until then the built-in defaults hold: the two digital
/// mammography SOP classes, the breast tomosynthesis SOP class, and the movie modalities
/// XA, US and ES of any SOP class. Without the site's body-part rules no computed-radiography
/// image is a mammogram, and without its view definitions no image gets mammography
/// parameters.
class ImageClassRules {
public:
    virtual ~ImageClassRules() = default;
    virtual bool isMammographyImage(const ImageInfo& image) const;
    virtual bool isTomosynthesisImage(const ImageInfo& image) const;
    virtual bool isMovieImage(const ImageInfo& image) const;
    /// A computed-radiography or digital X-ray image that the site's body-part rules make a
    /// mammogram.
    virtual bool isCRMammographyImage(const ImageInfo& image) const;
    /// The series' modality is one of the movie modalities.
    virtual bool isMovieSeries(const SeriesInfo& series) const;
    /// The mammography parameters of an image (view, laterality), or null when its view cannot
    /// be determined. The site's rules for computed-radiography mammograms may first set the
    /// image's view, laterality and modifier attributes.
    virtual std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const;

    /// The rules in force.
    static const ImageClassRules& current();
    /// Puts rules in force (not owned; they must outlive their use); null restores the defaults.
    static void install(const ImageClassRules* rules);
};

/// The current rules applied to a record; false for null.
bool isMammographyImage(const ImageInfo* image);
bool isTomosynthesisImage(const ImageInfo* image);
bool isMovieImage(const ImageInfo* image);
bool isCRMammographyImage(const ImageInfo* image);
bool isMovieSeries(const SeriesInfo* series);
