#pragma once

// A small implementation of the image records' annotation sets for tests, until the annotation
// libraries install theirs. Objects are named by their type; they write and read "USERID" and a
// few keys of their own ("LABEL", and "VOLUME" for the left-ventricle phases), remember what
// the records asked of them, and every set made and detached is counted so that tests see
// ownership. The factory knows a fixed list of types; any other type adds nothing.

#include <memory>
#include <string>
#include <vector>

#include "image/ShutterShape.h"
#include "records/image/ImageAnnotations.h"

namespace kytest {

/// The rectangle a "rect_shutter" test object gives as its shutter shape.
class TestShutterShape : public ShutterShape {
public:
    std::string getTypeName() const override { return "rect_shutter"; }
    double getScaleRate() const override { return 0; }
    bool getRect(platform::gfx::RECT& out) const override;
    bool getCircle(platform::gfx::Point&, platform::gfx::Point&) const override { return false; }
    bool getVertices(std::vector<platform::gfx::Point>&) const override { return false; }
    platform::gfx::RECT rect{};
};

class TestAnnotationObject : public ImageAnnotationObject, public ImageQlvTrace {
public:
    explicit TestAnnotationObject(std::string type, std::string user = {}, std::string label = {});
    std::string getTypeName() const override { return type; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    const std::string& getUserId() const override { return userId; }
    bool isLoaded() const override { return loaded; }
    void clearResultText() override { ++resultTextClears; }
    void measure(ImageInfo* image) override;
    std::unique_ptr<ImageAnnotationObject> cloneObject() const override;
    /// Only the two phase types are left-ventricle outlines.
    ImageQlvTrace* asQlvTrace() override;
    /// Only "rect_shutter" objects are shutters: their shape is the shutter member.
    const ShutterShape* asShutterShape() const override;

    void prepareTrace(ImageInfo* image) override { preparedFor = image; }
    std::string getPartnerName() const override { return type == "qlv_ed" ? "qlv_es" : "qlv_ed"; }
    void linkToImage(const std::string& uid, int frame) override;
    std::string getImageUid() const override { return imageUid; }
    int getFrameNumber() const override { return frameNumber; }
    double getVolume(ImageInfo*) override { return volume; }
    void setPairVolume(double value) override { pairVolume = value; }
    void clearPairVolume() override { pairVolume = 0; }
    void setPoint(int px, int py, double value) override;
    void setSeriesCopy(bool copy) override { seriesCopy = copy; }
    bool isSeriesCopy() const override { return seriesCopy; }

    /// The types the test factory makes.
    static bool isKnownType(const std::string& type);

    std::string type, userId, label;
    bool loaded = false;
    double volume = 0;
    double pairVolume = 0;
    std::string imageUid;
    int frameNumber = 0;
    int resultTextClears = 0;
    ImageInfo* measuredOn = nullptr;
    double measuredPairVolume = 0; ///< the pair volume when last measured: the ejection fraction's input
    ImageInfo* preparedFor = nullptr;
    bool seriesCopy = false;
    int pointX = 0, pointY = 0;
    double pointValue = 0;
    TestShutterShape shutter;
};

class TestAnnotationSet : public ImageAnnotationSet {
public:
    TestAnnotationSet();
    ~TestAnnotationSet() override;
    int getCount() const override { return static_cast<int>(objects.size()); }
    ImageAnnotationObject* getAt(int index) const override;
    ImageAnnotationObject* getCenterLine(bool create) override;
    ImageAnnotationObject* loadAntObject(IniFile& ini, const std::string& section,
                                         const std::string& userId) override;
    void copyFrom(const ImageAnnotationSet& other) override;
    void detachAll(ImageInfo* image) override { detachedFrom = image; }
    bool isMarkedEmpty() const override { return secondListEmpty; }
    bool isModified() const override { return changed; }
    void setModified(bool value) override { changed = value; }
    void draw(platform::gfx::Dc* dc, ImageInfo& view, int context) override;
    int draws = 0;
    int drawContext = 0;

    /// Appends a new object and gives it back.
    TestAnnotationObject& add(const std::string& type, const std::string& user = {},
                              const std::string& label = {});
    /// The type names in list order.
    std::vector<std::string> typeNames() const;

    std::vector<std::unique_ptr<TestAnnotationObject>> objects;
    std::unique_ptr<TestAnnotationObject> centreLine;
    ImageInfo* detachedFrom = nullptr;
    bool changed = false;
    bool secondListEmpty = true;
    static int live;
};

class TestPerfusionRois : public ImagePerfusionRois {
public:
    TestPerfusionRois();
    ~TestPerfusionRois() override;
    int size() const override { return static_cast<int>(rois.size()); }
    ImageAnnotationObject* get(int index) const override;
    void loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                       const std::string& userId) override;
    void copyFrom(const ImagePerfusionRois& other) override;
    bool isChanged() const override { return changed; }
    void setChanged(bool value) override { changed = value; }
    void draw(platform::gfx::Dc* dc, ImageInfo& view) override;
    int draws = 0;

    TestAnnotationObject& add(const std::string& type, const std::string& user = {});
    std::vector<std::string> typeNames() const;

    std::vector<std::unique_ptr<TestAnnotationObject>> rois;
    bool changed = false;
    static int live;
};

/// Installs the test sets for its lifetime.
class ScopedTestAnnotationSets : public AnnotationSetFactory {
public:
    ScopedTestAnnotationSets() { AnnotationSetFactory::install(this); }
    ~ScopedTestAnnotationSets() override { AnnotationSetFactory::install(nullptr); }
    std::unique_ptr<ImageAnnotationSet> createAnnotationSet() const override;
    std::unique_ptr<ImagePerfusionRois> createPerfusionRois() const override;
};

} // namespace kytest
