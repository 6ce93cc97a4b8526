#pragma once

// A small implementation of the image records' annotation sets for tests, until the annotation
// libraries install theirs: objects are names, copies copy the names, and every set made and
// detached is counted so that tests see ownership.

#include <string>
#include <vector>

#include "records/ImageAnnotations.h"

namespace kytest {

class TestAnnotationSet : public ImageAnnotationSet {
public:
    TestAnnotationSet();
    ~TestAnnotationSet() override;
    int size() const override { return static_cast<int>(names.size()); }
    AntObject* get(int) const override { return nullptr; }
    void loadAntObject(IniFile& ini, const std::string& section, const std::string& userId) override;
    void copyFrom(const ImageAnnotationSet& other) override;
    void detachFromImage(ImageInfo* image) override { detachedFrom = image; }
    bool isSecondListEmpty() const override { return true; }
    bool isChanged() const override { return changed; }
    void setChanged(bool value) override { changed = value; }

    std::vector<std::string> names;
    ImageInfo* detachedFrom = nullptr;
    bool changed = false;
    static int live;
};

class TestPerfusionRois : public ImagePerfusionRois {
public:
    TestPerfusionRois();
    ~TestPerfusionRois() override;
    void loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                       const std::string& userId) override;
    void copyFrom(const ImagePerfusionRois& other) override;
    bool isChanged() const override { return changed; }
    void setChanged(bool value) override { changed = value; }

    std::vector<std::string> names;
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
