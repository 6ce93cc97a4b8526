#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"

class ImageView;
class SFElementSet;
class ShutterShape;
namespace platform::gfx {
class Dc;
}

/// A display shutter: the part of an image outside a rectangle, circle or polygon is masked.
/// Coordinates are image pixels, x along the columns and y down the rows. Values are kept as
/// read; isValid is the caller's test before use.
class ImageShutter {
public:
    virtual ~ImageShutter() = default;

    /// The shutter of a data set's Display Shutter attributes; null when it has none or they
    /// do not make a shape. The caller owns the result.
    static std::unique_ptr<ImageShutter> createFromDataSet(const SFElementSet& dataSet);
    /// The shutter of a shutter annotation; null for other annotations.
    static std::unique_ptr<ImageShutter> createFromAnnotation(const ShutterShape& shape);

    /// Takes the shape of an annotation, converted to image pixels; false when it is not this
    /// shape's annotation.
    virtual bool setFromAnnotation(const ShutterShape& shape) = 0;
    /// Reads the shape from a data set; false when the values do not make one.
    virtual bool readDataset(const SFElementSet& dataSet) = 0;
    /// Copies what every shape shares: the presentation value.
    virtual void copyCommon(const ImageShutter& other);
    /// A new shutter of the same shape and values; the SOP class text is not carried over.
    virtual std::unique_ptr<ImageShutter> clone() const = 0;
    virtual bool isValid() const = 0;
    virtual std::string getSopClassUID() const { return m_sopClassUid; }
    virtual const char* getShapeName() const = 0;

    /// Paints the masked area in the presentation grey; (x, y) is the view position of the
    /// image's top-left corner at zoom 1.
    void draw(platform::gfx::Dc* dc, const ImageView& view, int x, int y) const;
    /// Paints the masked area of the view's image (this frame only) in the colour, at the
    /// view's zoom and mirror.
    virtual void drawWithColor(platform::gfx::Dc* dc, const ImageView& view, platform::gfx::ColorRef colour,
                               int x, int y) const = 0;

    /// Shutter Presentation Value as a 16-bit value.
    int getPresentationValue() const { return m_presentationValue; }
    void setPresentationValue(int value) { m_presentationValue = value; }
    /// The grey level the shutter is drawn in: bits 8 to 15 of the presentation value.
    std::uint8_t getPresentationGrey() const {
        return static_cast<std::uint8_t>((m_presentationValue >> 8) & 0xFF);
    }

protected:
    /// The image's rectangle in the view: (x, y) plus its size, scaled to the zoom when that is
    /// not 1.
    static platform::gfx::Rect outerRect(const ImageView& view, int x, int y);
    /// Fills the part of each row of outer that lies outside the spans the shape gives for the
    /// row's centre line (pairs of x where the shape is entered and left).
    template <typename Spans>
    static void fillOutside(platform::gfx::Dc* dc, const platform::gfx::Rect& outer,
                            platform::gfx::ColorRef colour, Spans spans);

    /// A new empty shutter of the shape whose name (rectangle, circle, polygon in that order)
    /// the text is; null for any other text.
    static std::unique_ptr<ImageShutter> newShape(const std::string& name,
                                                  const std::array<const char*, 3>& names);

    int m_presentationValue = 0;
    std::string m_sopClassUid;
};

class ImageShutterRectangle : public ImageShutter {
public:
    void drawWithColor(platform::gfx::Dc* dc, const ImageView& view, platform::gfx::ColorRef colour, int x,
                       int y) const override;
    bool setFromAnnotation(const ShutterShape& shape) override;
    bool readDataset(const SFElementSet& dataSet) override;
    std::unique_ptr<ImageShutter> clone() const override;
    bool isValid() const override;
    const char* getShapeName() const override { return "rectangular"; }
    void copyFrom(const ImageShutterRectangle& other);
    /// Left, top, right and bottom edge.
    void getEdges(platform::gfx::RECT& rect) const;

private:
    int m_left = 0;
    int m_right = 0;
    int m_top = 0;
    int m_bottom = 0;
};

class ImageShutterCircular : public ImageShutter {
public:
    void drawWithColor(platform::gfx::Dc* dc, const ImageView& view, platform::gfx::ColorRef colour, int x,
                       int y) const override;
    bool setFromAnnotation(const ShutterShape& shape) override;
    bool readDataset(const SFElementSet& dataSet) override;
    std::unique_ptr<ImageShutter> clone() const override;
    bool isValid() const override;
    const char* getShapeName() const override { return "circular"; }
    void copyFrom(const ImageShutterCircular& other);
    void getCircle(platform::gfx::Point& centre, int& radius) const;

private:
    int m_centreX = 0;
    int m_centreY = 0;
    int m_radius = 0;
};

class ImageShutterPolygonal : public ImageShutter {
public:
    void drawWithColor(platform::gfx::Dc* dc, const ImageView& view, platform::gfx::ColorRef colour, int x,
                       int y) const override;
    bool setFromAnnotation(const ShutterShape& shape) override;
    bool readDataset(const SFElementSet& dataSet) override;
    std::unique_ptr<ImageShutter> clone() const override;
    bool isValid() const override;
    const char* getShapeName() const override { return "polygonal"; }
    void copyFrom(const ImageShutterPolygonal& other);
    void getVertices(std::vector<platform::gfx::Point>& vertices) const { vertices = m_vertices; }

private:
    std::vector<platform::gfx::Point> m_vertices;
};
