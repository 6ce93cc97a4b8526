#pragma once

#include <memory>
#include <string>

class AntObject;
class ImageInfo;
class IniFile;

namespace dialogs {

/// One lesion of a tumour-response judgement as the viewer's judgement tool stores it in a
/// section of the study's judgement file: the image it was measured on and, in the kinds
/// below, the annotation it was measured with and the values taken from it.
class VeltoTarget {
public:
    VeltoTarget() = default;
    virtual ~VeltoTarget();
    VeltoTarget(const VeltoTarget&) = delete;
    VeltoTarget& operator=(const VeltoTarget&) = delete;

    /// Not present, no image, no annotation, no values.
    virtual void clear();
    /// Reads "EXIST" and, for a present lesion, its image reference.
    virtual void load(IniFile& file, const std::string& section);
    /// Writes a present lesion; nothing for an absent one.
    virtual void save(IniFile& file, const std::string& section) const;
    virtual AntObject* getAnnotation() const = 0;
    /// Measures the lesion's annotation anew on the image (a copy of the image record with its
    /// pixels); without one of them the values become 0 and empty.
    virtual void recalculate(const ImageInfo* image) = 0;

    bool exists = false;
    std::string protocol;
    std::string seriesNumber;
    std::string imageNumber;
    std::string sopInstanceUid;
    /// Frame of a multi-frame image, 0 for a single-frame image.
    int frame = 0;
};

/// A lesion measured with an annotation of kind Ant, which it owns. The kinds add the keys of
/// their values (read only when the annotation could read itself) and their measurement.
template <typename Ant> class VeltoAnnotatedTarget : public VeltoTarget {
public:
    AntObject* getAnnotation() const override { return m_annotation.get(); }

    void clear() override {
        VeltoTarget::clear();
        m_annotation.reset();
        clearValues();
    }

    void load(IniFile& file, const std::string& section) override {
        VeltoTarget::load(file, section);
        m_annotation.reset();
        clearValues();
        if (!exists)
            return;
        std::unique_ptr<Ant> annotation = makeAnnotation();
        if (!annotation->loadIni(file, section))
            return;
        m_annotation = std::move(annotation);
        loadValues(file, section);
    }

    void save(IniFile& file, const std::string& section) const override {
        if (!exists)
            return;
        VeltoTarget::save(file, section);
        saveValues(file, section);
        if (m_annotation)
            m_annotation->saveIni(file, section);
    }

    void recalculate(const ImageInfo* image) override {
        if (exists && m_annotation && image)
            measure(*m_annotation, *image);
        else
            clearValues();
    }

protected:
    virtual std::unique_ptr<Ant> makeAnnotation() const = 0;
    virtual void clearValues() = 0;
    virtual void loadValues(IniFile& file, const std::string& section) = 0;
    virtual void saveValues(IniFile& file, const std::string& section) const = 0;
    virtual void measure(const Ant& annotation, const ImageInfo& image) = 0;

    std::unique_ptr<Ant> m_annotation;
};

} // namespace dialogs
