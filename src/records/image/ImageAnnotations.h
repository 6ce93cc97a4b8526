#pragma once

#include <memory>
#include <string>

class ImageInfo;
namespace platform::gfx {
class Dc;
}
class IniFile;
class ImageQlvTrace;
class SeriesInfo;
class ShutterShape;

/// One annotation object as the image records use it. The annotation framework's AntObject
/// implements it; the records store, filter and pair objects through it alone.
class ImageAnnotationObject {
public:
    virtual ~ImageAnnotationObject() = default;
    /// The type name that is the factory key ("spine", "cratio", "qlv_ed"...).
    virtual std::string getTypeName() const = 0;
    /// Writes the object's own keys, "USERID" among them, into a section.
    virtual void saveIni(IniFile& ini, const std::string& section) const = 0;
    /// Reads them back and marks the object as read from storage; false when the object
    /// refuses the section.
    virtual bool loadIni(IniFile& ini, const std::string& section) = 0;
    /// The user id of the object's author.
    virtual const std::string& getUserId() const = 0;
    /// The object was read from storage rather than drawn in this session.
    virtual bool isLoaded() const = 0;
    /// Drops the result text so that the next drawing measures and labels anew.
    virtual void clearResultText() = 0;
    /// Measures the object on an image (its result object is made on first use).
    virtual void measure(ImageInfo* image) = 0;
    /// A copy of the object of its own class.
    virtual std::unique_ptr<ImageAnnotationObject> cloneObject() const = 0;
    /// The left-ventricle outline of a phase ("qlv_ed", "qlv_es"), or null for other objects.
    virtual ImageQlvTrace* asQlvTrace() { return nullptr; }
    /// The shape of a shutter annotation, or null for other objects.
    virtual const ShutterShape* asShutterShape() const { return nullptr; }
};

/// A left-ventricle outline of one echo phase, as the image records pair the two phases of a
/// series: the clinical annotations' AntFreeQLV implements it.
class ImageQlvTrace {
public:
    virtual ~ImageQlvTrace() = default;
    /// Converts the traced points to the image's current zoom and recomputes the trace.
    virtual void prepareTrace(ImageInfo* image) = 0;
    /// The type name of the other phase.
    virtual std::string getPartnerName() const = 0;
    /// Records the image (SOP Instance UID and frame number) the outline belongs to.
    virtual void linkToImage(const std::string& sopInstanceUid, int frameNumber) = 0;
    /// The linked image's SOP Instance UID; empty while unlinked.
    virtual std::string getImageUid() const = 0;
    virtual int getFrameNumber() const = 0;
    /// The left-ventricle volume on an image.
    virtual double getVolume(ImageInfo* image) = 0;
    /// The other phase's volume, for the ejection fraction of the next measurement.
    virtual void setPairVolume(double volume) = 0;
    virtual void clearPairVolume() = 0;
    /// A point and a value from the echo annotation code.
    virtual void setPoint(int x, int y, double value) = 0;
    /// Marks the copy that a series keeps of its phase.
    virtual void setSeriesCopy(bool copy) = 0;
    virtual bool isSeriesCopy() const = 0;
};

/// The annotation set of one image as the image record holds it. The annotation framework's
/// Annotation implements it; the record creates sets through the installed
/// AnnotationSetFactory and never looks further into them.
class ImageAnnotationSet {
public:
    virtual ~ImageAnnotationSet() = default;
    /// Number of objects in the main list.
    virtual int getCount() const = 0;
    /// Object i of the main list, 0-based; i must be below getCount.
    virtual ImageAnnotationObject* getAt(int index) const = 0;
    /// The set's centre line; when it has none, a new empty one kept when create is set, else
    /// null.
    virtual ImageAnnotationObject* getCenterLine(bool create) = 0;
    /// Reads one stored object from a section and appends it; an unknown type adds nothing
    /// (null).
    virtual ImageAnnotationObject* loadAntObject(IniFile& ini, const std::string& section,
                                                 const std::string& userId) = 0;
    /// Makes this set a copy of another, the objects cloned.
    virtual void copyFrom(const ImageAnnotationSet& other) = 0;
    /// Tells every object that the image record goes away; called before the set is deleted.
    virtual void detachAll(ImageInfo* image) = 0;
    /// No object carries a mark.
    virtual bool isMarkedEmpty() const = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
    /// Paints every annotation on the device context at the view's zoom; context is the
    /// caller's drawing context, passed through.
    virtual void draw(platform::gfx::Dc* dc, ImageInfo& view, int context) = 0;
};

/// The perfusion-analysis regions of one image, implemented by the clinical annotations.
class ImagePerfusionRois {
public:
    virtual ~ImagePerfusionRois() = default;
    virtual int size() const = 0;
    /// Region i; its type name is what "ROITYPE" stores.
    virtual ImageAnnotationObject* get(int index) const = 0;
    /// Reads one stored region from a section and appends it; an unknown type adds nothing.
    virtual void loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                               const std::string& userId) = 0;
    virtual void copyFrom(const ImagePerfusionRois& other) = 0;
    virtual bool isChanged() const = 0;
    virtual void setChanged(bool changed) = 0;
    /// Paints the regions on the device context at the view's zoom.
    virtual void draw(platform::gfx::Dc* dc, ImageInfo& view) = 0;
};

/// The series-wide register of the perfusion-analysis region numbers: a number is used once
/// per series. The clinical annotations implement it; the series only keeps it.
class SeriesPerfusionManager {
public:
    virtual ~SeriesPerfusionManager() = default;
};

/// Makes the annotation sets of image records. The annotation libraries install theirs at
/// start-up; until then no set can be made and records have none.
class AnnotationSetFactory {
public:
    virtual ~AnnotationSetFactory() = default;
    virtual std::unique_ptr<ImageAnnotationSet> createAnnotationSet() const = 0;
    virtual std::unique_ptr<ImagePerfusionRois> createPerfusionRois() const = 0;
    /// The perfusion region register of a series; null while no library provides one.
    virtual std::unique_ptr<SeriesPerfusionManager> createPerfusionManager(SeriesInfo& series) const {
        return nullptr;
    }

    /// The factory in force, or null.
    static const AnnotationSetFactory* current();
    /// Puts a factory in force (not owned; it must outlive its use); null removes it.
    static void install(const AnnotationSetFactory* factory);
};
