#pragma once

class ImageInfo;
class SeriesInfo;

/// The site rules that tell mammography, breast tomosynthesis and movie images apart. The
/// image records consult them; the site rules of the display profiles install their own,
/// read from the settings, at start-up. Until then the built-in defaults hold: the two digital
/// mammography SOP classes, the breast tomosynthesis SOP class, and the movie modalities
/// XA, US and ES of any SOP class (for series too).
class ImageClassRules {
public:
    virtual ~ImageClassRules() = default;
    virtual bool isMammographyImage(const ImageInfo& image) const;
    virtual bool isTomosynthesisImage(const ImageInfo& image) const;
    virtual bool isMovieImage(const ImageInfo& image) const;
    /// Whether a series may hold videos, by its modality (column 3).
    virtual bool isMovieSeries(const SeriesInfo& series) const;

    /// The rules in force.
    static const ImageClassRules& current();
    /// Puts rules in force (not owned; they must outlive their use); null restores the defaults.
    static void install(const ImageClassRules* rules);
};

/// The current rules applied to a record; false for null.
bool isMammographyImage(const ImageInfo* image);
bool isTomosynthesisImage(const ImageInfo* image);
bool isMovieImage(const ImageInfo* image);
bool isMovieSeries(const SeriesInfo* series);
