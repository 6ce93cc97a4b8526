#pragma once

#include <string>

#include "annot/AntObject.h"
#include "platform/gfx/Size.h"

/// What the picture kinds (stamps and bitmap files) share: a stored rectangle the picture is
/// stretched into, placed centred on the click, moved by a body drag, resized about its centre
/// with the picture's aspect ratio by a corner drag, mirrored, stored as RECT and exported as
/// no presentation-state item. Without a picture a creation is discarded.
class AntPictureBox : public AntObject {
public:
    /// The handle of a corner: resizes about the centre keeping the aspect ratio.
    static constexpr int kAspectCorner = 12;

    /// The base keys and RECT.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// The base keys and RECT; the kind reads its own keys after.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// 0 without a picture (discard), else 2: one click places it.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// The rectangle is taken to the display rate before the drag begins.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    /// Exports nothing.
    void writeGraphic(SFElementSet& set) const override;

    const platform::gfx::Rect& getStoredRect() const { return m_rect; }

protected:
    /// Whether the kind holds a picture to place.
    virtual bool hasPicture() const = 0;
    /// The picture's own size in pixels; zero without one.
    virtual platform::gfx::Size pictureSize() const = 0;

    /// The base fields and the rectangle of the source, moved by (dx, dy) image pixels.
    void copyBox(const AntPictureBox& source, double factor, double dx, double dy);
    /// The stored rectangle with the drag under way applied (not normalised).
    platform::gfx::Rect rectInEffect() const;
    /// A box of the size centred on the point (integer halves).
    void placeBox(platform::gfx::Point point, int width, int height);
    /// The box keeps its size and centres on the point.
    void centreBoxOn(platform::gfx::Point point);
    /// The rectangle mirrored across an image of the width (image pixels).
    void mirrorBox(int width);
    static platform::gfx::Rect shifted(const platform::gfx::Rect& r, int dx, int dy);

    platform::gfx::Rect m_rect{};
};
