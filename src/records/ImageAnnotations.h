#pragma once

#include <memory>
#include <string>

class AntObject;
class ImageInfo;
class IniFile;

/// The annotation set of one image as the image record holds it. The annotation framework's
/// Annotation implements it; the record creates sets through the installed
/// AnnotationSetFactory and never looks further into them.
class ImageAnnotationSet {
public:
    virtual ~ImageAnnotationSet() = default;
    /// Number of objects in the main list.
    virtual int size() const = 0;
    virtual AntObject* get(int index) const = 0;
    /// Reads one stored object from a section and appends it; an unknown type adds nothing.
    virtual void loadAntObject(IniFile& ini, const std::string& section, const std::string& userId) = 0;
    /// Makes this set a copy of another, the objects cloned.
    virtual void copyFrom(const ImageAnnotationSet& other) = 0;
    /// Tells every object that the image record goes away; called before the set is deleted.
    virtual void detachFromImage(ImageInfo* image) = 0;
    /// The second object list is empty.
    virtual bool isSecondListEmpty() const = 0;
    virtual bool isChanged() const = 0;
    virtual void setChanged(bool changed) = 0;
};

/// The perfusion-analysis regions of one image, implemented by the clinical annotations.
class ImagePerfusionRois {
public:
    virtual ~ImagePerfusionRois() = default;
    /// Reads one stored region from a section and appends it; an unknown type adds nothing.
    virtual void loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                               const std::string& userId) = 0;
    virtual void copyFrom(const ImagePerfusionRois& other) = 0;
    virtual bool isChanged() const = 0;
    virtual void setChanged(bool changed) = 0;
};

/// Makes the annotation sets of image records. The annotation libraries install theirs at
/// start-up; until then no set can be made and records have none.
class AnnotationSetFactory {
public:
    virtual ~AnnotationSetFactory() = default;
    virtual std::unique_ptr<ImageAnnotationSet> createAnnotationSet() const = 0;
    virtual std::unique_ptr<ImagePerfusionRois> createPerfusionRois() const = 0;

    /// The factory in force, or null.
    static const AnnotationSetFactory* current();
    /// Puts a factory in force (not owned; it must outlive its use); null removes it.
    static void install(const AnnotationSetFactory* factory);
};
