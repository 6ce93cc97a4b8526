#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntPictureBox.h"
#include "annotclin/StampItem.h"

/// A stamp placed on an image: a small two-colour picture carried inside the annotation,
/// stretched into its rectangle and turned with the object and the image. Without a picture
/// it is neither drawn nor created.
///
/// The rectangle in effect is the stored one moved by a whole-object drag, or resized about
/// its centre with the picture's aspect ratio by a corner drag (handle 12).
class AntStamp : public Cloneable<AntStamp, AntPictureBox> {
public:
    AntStamp();
    ~AntStamp() override;

    bool transform(double angle, double dx, double dy) override;
    bool isStamp() const override { return true; }
    std::string getTypeName() const override { return "stamp"; }
    /// The box's keys, then the picture's size and bits when it has some.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Fails for a size outside 1..StampItem::kMaxSide or too few hexadecimal digits.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    virtual void copy(const AntStamp& source, double factor, double dx, double dy);

    /// The rectangle with the drag in progress applied, normalised.
    platform::gfx::Rect getRect() const;
    void setRect(const platform::gfx::Rect& rect);
    StampItem* getItem() const { return m_item.get(); }
    void setItem(std::unique_ptr<StampItem> item) { m_item = std::move(item); }

protected:
    bool hasPicture() const override { return m_item != nullptr; }
    platform::gfx::Size pictureSize() const override;

private:
    /// setCenter at the middle of the rectangle, in integer halves.
    void centreOnRect(const platform::gfx::Rect& rect);

    std::unique_ptr<StampItem> m_item;
};
