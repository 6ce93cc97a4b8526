#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "records/columns/ListColumn.h"
#include "records/columns/SeriesColumn.h"
#include "records/image/DisplayProfile.h"
#include "records/rows/TreeItem.h"
#include "records/study/ImageInfoList.h"

class ImageInfo;
class ImageAnnotationObject;
class SeriesPerfusionManager;
class StudyInfo;

/// The series level of the study tree: 23 text columns under the owning study, and the series'
/// image records, which it owns and deletes.
class SeriesInfo : public TreeItem {
public:
    static constexpr unsigned kColumnCount = 23;

    SeriesInfo(TreeItem* parent, bool thinSlice);
    ~SeriesInfo() override;

    int getKind() const override { return kRecordSeries; }
    /// The study the series is under, as made.
    TreeItem* getParent() const override { return m_parent; }
    using TreeItem::getValue;
    using TreeItem::setValue;
    ColumnText getValue(SeriesColumn column, int level = 0) const {
        return TreeItem::getValue(columnIndex(column), level);
    }
    template <typename Text> void setValue(SeriesColumn column, Text&& text) {
        TreeItem::setValue(columnIndex(column), std::forward<Text>(text));
    }
    /// Compare type 4 orders series numbers by their dash-separated integer parts.
    int compare(const TreeItem& other, int compareType, int column, bool descending) const override;

    /// A new series under the parent with this one's columns and members, without images.
    SeriesInfo* clone(TreeItem* parent) const;
    void copyFrom(const SeriesInfo& other);
    /// Appends deep copies of the other series' images, each locked while it is copied.
    void copyImages(const SeriesInfo& other);

    void addImage(ImageInfo* image);
    /// Appends the list (in reverse with the flag); the first images of an empty series also
    /// give the series its columns.
    void addImages(const ImageInfoList& images, bool reverse);
    /// Takes over the other series' images that this one lacks; duplicates are deleted.
    void mergeImages(SeriesInfo& other);
    /// Stable sort by Instance Number.
    void sortImages();
    /// Sorts (local sources) or groups the frames of each instance (server sources) and notes
    /// mixed header sources; the image count.
    int analyseImages();
    /// Appends every image's frame records and linked record after the images.
    void expandFrames();
    int countLeadingImages() const;
    /// Regroups the images after the first keep ones by phase; false when it cannot tell.
    bool reorderByPhase(int keep, int sliceSortKind);
    void resetIfEmpty();

    ImageInfo* getImage(unsigned index) const;
    ImageInfo* getFirstImage() const { return getImage(0); }
    int getImageCount() const { return static_cast<int>(m_images.size()); }
    const ImageInfoList& getImageList() const { return m_images; }
    ImageInfoList& getImageList() { return m_images; }
    /// The image, frame record or linked record with the SOP Instance UID (and frame number
    /// when given); null when none.
    ImageInfo* findImage(const std::string& sopInstanceUid, const std::string& frameNumber) const;
    int findImageIndex(const std::string& sopInstanceUid, int frameNumber) const;

    ImageInfo* getThumbnailImage(bool recompute);
    bool moveThumbnail(int delta);
    bool setThumbnailIndex(int index);
    /// The image index a representative-image rule (kind, value) picks in this series.
    int resolveImageIndex(int kind, int value) const;

    void setValuesFromImage(const ImageInfo& image);
    void buildDerivedValues();
    void renumber(const std::string& number, int value);
    /// Undoes renumber: the number as delivered and no sub-series number.
    void restoreNumber();
    void setAnnotationMark(bool mark);
    bool hasAnnotationMark() const { return m_annotationMark; }
    void setImageCountFixed(bool fixed) { m_imageCountFixed = fixed; }

    /// The series' copy of its left-ventricle outline of a phase ("qlv_ed", "qlv_es"); null when
    /// it has none and for other names.
    ImageAnnotationObject* getPhaseAnnotation(const std::string& phase) const;
    /// Replaces the phase's copy by a copy of the outline, measured on the image and marked as
    /// the series' copy; other names are ignored.
    void setPhaseAnnotation(const ImageAnnotationObject& annotation, const std::string& phase,
                            ImageInfo* image);

    /// The series' register of perfusion-analysis region numbers, made on first use when
    /// create is set (null when no library provides one).
    SeriesPerfusionManager* getPerfusionROIManager(bool create);

    DisplayProfile* getProfile() const { return m_profile.get(); }
    /// Takes ownership; the images are handed the new profile.
    void setProfile(std::unique_ptr<DisplayProfile> profile);

    bool isThinSlice() const { return m_thinSlice; }
    bool isMultiFrame() const { return m_multiFrame; }
    bool isDeclaredMultiFrame() const { return m_declaredMultiFrame; }
    void setDeclaredMultiFrame(bool value) { m_declaredMultiFrame = value; }
    bool isMixedSource() const { return m_mixedSource; }
    int getPosition() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    const std::string& getOriginalNumber() const { return m_originalNumber; }
    int getRenumberValue() const { return m_renumberValue; }
    /// The series number before a split, with "-<part>" when the series is a sub-series part.
    std::string getSplitKey() const;

    static ListColumn* getColumnTable();
    static ListColumn* getCompactColumnTable();
    /// Retitles the rows of both tables (the "SERIESLIST_EX" settings).
    static void setColumnTitles(const std::map<std::string, std::string>& titles);

private:
    StudyInfo* getStudy() const;
    int parentSourceKind() const;
    void noteImage(const ImageInfo& image);
    void deriveDisplayDate();
    void deriveHasImageText();
    void deleteImages();

    ImageInfoList m_images{false};
    TreeItem* m_parent;
    bool m_thinSlice;
    int m_position = 0;
    bool m_numberSaved = false;
    std::string m_originalNumber;
    int m_renumberValue = 0;
    int m_thumbnailIndex = -1;
    bool m_mixedSource = false;
    bool m_multiFrame = false;
    bool m_declaredMultiFrame = false;
    int m_furtherValue1 = 0;
    int m_furtherValue2 = -1;
    std::unique_ptr<DisplayProfile> m_profile;
    bool m_annotationMark = false;
    bool m_imageCountFixed = false;
    mutable std::mutex m_phaseLock;
    std::unique_ptr<ImageAnnotationObject> m_phaseED;
    std::unique_ptr<ImageAnnotationObject> m_phaseES;
    std::unique_ptr<SeriesPerfusionManager> m_perfusionManager;
};
