#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntList.h"
#include "annot/AntObject.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "records/image/ImageAnnotations.h"

class ImageInfo;
class IniFile;
class MeasureLabelFormatter;
namespace platform::gfx {
class Dc;
}

/// The annotations of one image: the objects in drawing order with the set's running number,
/// an optional base object and centre line, the objects under edit and the one being created,
/// and the lasso, rubber band and mask an editing view shows over them. Objects come from the
/// type factory (loadAntObject) and are deleted by the set.
class Annotation : public ImageAnnotationSet {
public:
    Annotation();
    /// Clears, then frees the lists.
    ~Annotation() override;
    Annotation(const Annotation&) = delete;
    Annotation& operator=(const Annotation&) = delete;

    /// Reads "TYPE" of the section, builds that class, lets it read the section, numbers it
    /// and appends it; null (nothing added) for an unknown type or an object that refuses the
    /// section. An empty user id becomes AntObject::kUnknownUserId.
    AntObject* loadAntObject(IniFile& ini, const std::string& section, const std::string& userId) override;
    /// Appends an object made elsewhere (an editor's new object); the set owns it from now on.
    AntObject* append(std::unique_ptr<AntObject> object);

    int getCount() const override { return static_cast<int>(m_objects.size()); }
    /// The i-th object, 0-based; i must be below getCount.
    AntObject* getAt(int i) const override { return m_objects.at(static_cast<std::size_t>(i)); }
    /// The centre line; a new one is made and kept when there is none and create is set.
    AntObject* getCenterLine(bool create) override;

    /// Paints the set in its fixed order: base object, objects (users not in the filter left
    /// out, spine labels excepted), work objects, the active object, the centre line, then the
    /// lasso, the rubber band or the mask. The formatter's running number starts at 0.
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              bool shutterMask, bool handles, const std::vector<std::string>* userFilter);
    /// True when the filter is missing or empty or holds the user id exactly.
    static bool isUserShown(const std::string& userId, const std::vector<std::string>* filter);

    /// Deletes every object the set holds (the removed transient ones too) and resets the
    /// flags; the running number, the lasso, the band and the mask stay.
    void clear();
    /// Deletes the removed objects marked transient and forgets the rest of them.
    void purgeRemoved();
    /// Makes this set a copy of another: objects, base object and centre line cloned.
    void copyFrom(const Annotation& other);
    void copyFrom(const ImageAnnotationSet& other) override;
    /// Tells every object that its image goes away.
    void detachAll(ImageInfo* image) override;
    bool isMarkedEmpty() const override { return m_markedObjects.empty(); }

    bool isModified() const override { return m_modified; }
    void setModified(bool modified) override { m_modified = modified; }
    /// The records' drawing (burn-in): every object, smoothed, no handles, no filter.
    void draw(platform::gfx::Dc* dc, ImageInfo& view, int context) override;
    bool hasSelection() const { return m_hasSelection; }
    void setHasSelection(bool selection) { m_hasSelection = selection; }
    int getLastNumber() const { return m_lastNumber; }

    // What an editing view sets for the drawing.
    void setBaseObject(std::unique_ptr<AntObject> object);
    AntObject* getBaseObject() const { return m_baseObject.get(); }
    /// Takes an object into the list under edit (owned by the set).
    void addWorkObject(std::unique_ptr<AntObject> object);
    const AntList& getWorkObjects() const { return m_workObjects; }
    void setActiveObject(std::unique_ptr<AntObject> object, int activeFlag);
    AntObject* getActiveObject() const { return m_activeObject.get(); }
    /// Moves an object of the set into the removed list, marked transient, so that the next
    /// purge deletes it. False when it is not one of the set's objects.
    bool removeObject(AntObject* object);
    /// Takes an object out of the set; the caller owns it from now on (null when it is not one
    /// of the set's objects).
    std::unique_ptr<AntObject> takeObject(AntObject* object);
    void setDrawValue(int value) { m_drawValue = value; }
    int getDrawValue() const { return m_drawValue; }
    void setCenterLineMode(int mode) { m_centerLineMode = static_cast<unsigned char>(mode); }
    int getCreationKind() const { return m_creationKind; }
    void setCreationKind(int kind) { m_creationKind = kind; }
    void setLasso(std::vector<platform::gfx::Point> points, bool shown);
    void setBand(const platform::gfx::Rect& band, bool shown);
    void setMaskRect(const platform::gfx::Rect& mask) { m_maskRect = mask; }
    const AntList& getMarkedObjects() const { return m_markedObjects; }

private:
    /// Gives a numbered object its running number (factory step 5).
    void number(AntObject& object);
    void drawObject(AntObject& object, bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image,
                    MeasureLabelFormatter* formatter, bool handles, int resultMode, int step);
    void drawLasso(platform::gfx::Dc& dc, ImageInfo* image) const;
    void drawBand(platform::gfx::Dc& dc, ImageInfo* image) const;
    void drawMask(platform::gfx::Dc& dc, ImageInfo* image) const;

    bool m_hasSelection = false;
    bool m_modified = false;
    AntList m_objects{false};
    int m_lastNumber = 0;
    std::unique_ptr<AntObject> m_baseObject;
    std::unique_ptr<AntObject> m_centerLine;
    int m_drawValue = 0;
    unsigned char m_centerLineMode = 0;
    AntList m_workObjects{false};
    std::unique_ptr<AntObject> m_activeObject;
    AntList m_removedObjects{false};
    int m_activeFlag = 0;
    int m_creationKind = 0;
    bool m_lassoShown = false;
    std::vector<platform::gfx::Point> m_lasso;
    bool m_bandShown = false;
    platform::gfx::Rect m_band{};
    platform::gfx::Rect m_maskRect{};
    AntList m_markedObjects{false};
};
