#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"
#include "records/image/ImageAnnotations.h"

class ImageInfo;
class IniFile;
class MeasureLabelFormatter;
class MeasureResult;
class RegionAxes;
class SFElementSet;
class ZubStream;
namespace platform::gfx {
class Dc;
}

/// One size preset a style carries: a value and the kind of value it is. Only the precise
/// circle region reads them; every other annotation carries them along.
struct AntStyleValue {
    int type = 0;
    double value = 0;

    friend bool operator==(const AntStyleValue&, const AntStyleValue&) = default;
};

/// The style an editing view hands to a new or restyled annotation.
struct AntStyle {
    platform::gfx::ColorRef color = platform::gfx::makeRgb(0, 220, 0);
    int drawType = 0;
    int lineWidth = 1;
    int fontSize = 120;
    bool fill = false;
    /// Becomes the coordinate, line-width and font rates at once.
    double rate = 1.0;
    double jscale = 0;
    std::vector<AntStyleValue> styleValues;
    platform::gfx::ColorRef qlvColor = platform::gfx::makeRgb(0, 220, 0);
};

/// The abstract base of every annotation drawn over an image: its style, the rates that tie
/// stored coordinates, line width and font size to the zoom they were taken at, its centre and
/// turn, caption, result text and placement, and author. The virtual operations are the
/// interface through which the annotation set, the image records and the editing view drive
/// every kind; the base behaviour of each is what a kind gets unless it overrides it.
///
/// Stored units: a stored point p shows at p × getDisplayRate(image) before mirror and
/// rotation; getScaleRate() stored units make one image pixel. Operations take the image the
/// annotation lies on, or null, and fall back to a display rate of 1 without one.
class AntObject : public ImageAnnotationObject {
public:
    /// Draw types (how a figure is painted, see the drawing primitives).
    enum DrawType { plain = 0, shadow = 1, outline = 2, inverted = 3 };

    AntObject();
    AntObject(const AntObject&) = delete;
    AntObject& operator=(const AntObject&) = delete;

    // The virtual operations, in the order every kind uses.
    /// The centre and turn in the view: without an image `center` and `degree`; with one the
    /// centre turned by (rotation − degree) about the view centre and angle = rotation + degree.
    virtual void getCenter(ImageInfo* image, double& angle, double& x, double& y) const;
    virtual void getCenterPoint(ImageInfo* image, int& angle, platform::gfx::Point& point) const;
    ~AntObject() override;
    /// Copies the base fields of another object; factor (when not about 0) scales the rates and
    /// (dx, dy) in image pixels moves the centre.
    virtual void copyFrom(const AntObject& other, double factor, double dx, double dy);
    /// A new object of the same class filled through the family's copy.
    virtual std::unique_ptr<AntObject> clone() const = 0;
    virtual void setStyle(const AntStyle& style);
    /// setStyle with rate = the image's zoom and jscale = its magnification (1 and 1 without an
    /// image); the object then counts as drawn in this session.
    virtual void applyStyle(ImageInfo* image, const AntStyle& style);
    /// Turns the object to the angle and moves it by image pixels; false unless a kind can.
    virtual bool transform(double angle, double dx, double dy);
    virtual bool setColor(platform::gfx::ColorRef color);
    virtual bool setDrawType(int drawType);
    virtual bool setLineWidth(int width, ImageInfo* image);
    /// The line width in device pixels, 1 to kMaxDeviceSize.
    virtual int getLineWidth(ImageInfo* image) const;
    virtual bool setFontSize(int size, ImageInfo* image);
    virtual void setState(bool selected);
    virtual bool setNumber(int number);
    virtual int getNumber() const;
    virtual bool isNumbered() const;
    virtual bool isArrow() const;
    virtual bool isStamp() const;
    virtual bool isTemplate() const;
    /// The factory key of the class, stored as "TYPE".
    std::string getTypeName() const override = 0;
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Reads the base keys; false makes the factory discard the object (kinds only).
    bool loadIni(IniFile& ini, const std::string& section) override;
    virtual void writeXml(ZubStream& stream) const;
    virtual void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step);
    virtual void dragCreate(ImageInfo* image, platform::gfx::Point point, int step);
    /// 0 discards the object, 1 asks for more points, 2 completes it.
    virtual int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step);
    virtual bool finishCreate(platform::gfx::Point point);
    virtual bool isStepMode() const;
    virtual bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode);
    virtual void drag(ImageInfo* image, platform::gfx::Point point);
    virtual bool endDrag(ImageInfo* image, platform::gfx::Point point);
    virtual void resetResult();
    virtual bool hitResultText(ImageInfo* image, platform::gfx::Point point);
    virtual bool moveBy(ImageInfo* image, double dx, double dy);
    virtual void mirror(int width);
    /// Rebases the stored units to the image's current zoom.
    virtual void onZoomChanged(ImageInfo* image);
    virtual int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step);
    virtual bool isInside(const platform::gfx::Rect& area) const;
    virtual bool snapPoint(platform::gfx::Point& point) const;
    virtual bool intersects(const AntObject& other) const;
    virtual bool recalculate(ImageInfo* image);
    /// Paints the object. drawValue is the set's extra value; step is the creation step in
    /// progress, −1 for a finished object. A measuring draw raises the formatter's running number.
    virtual void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image,
                      MeasureLabelFormatter* formatter, int drawValue, bool handles, int resultMode,
                      int step) = 0;
    void clearResultText() override;
    /// The object's result, made on first use by measuring kinds; null for the others.
    virtual MeasureResult* getMeasureResult(ImageInfo* image, int mode);
    virtual std::string getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter,
                                       double extra);
    /// Adds the object's presentation-state graphic and text items to a data set.
    virtual void writeGraphic(SFElementSet& set) const = 0;
    virtual platform::gfx::Point getAnchorPoint() const;
    virtual int stepBackward();
    virtual int stepForward();
    virtual void detachFromImage(ImageInfo* image);
    virtual bool isShutter() const;

    // Added by the families: shutters take the set's mask flag before they draw.
    virtual void setShutterMask(bool mask);

    // What the image records ask of an annotation.
    /// Measures the object on the image (its result made on first use, mode 0).
    void measure(ImageInfo* image) override;
    std::unique_ptr<ImageAnnotationObject> cloneObject() const override { return clone(); }

    // Rates and conversions.
    double getDisplayRate(const ImageInfo* image) const;
    /// Stored units per image pixel.
    double getScaleRate() const;
    /// length × display rate, truncated.
    int toDisplayLength(double length, const ImageInfo* image) const;
    /// The label font, cached for its size in tenths of a point; never null.
    const platform::gfx::LOGFONT* getFont(ImageInfo* image);
    /// The label font's size in tenths of a point (at least 1); the font's pixel size is held to
    /// 1..kMaxDeviceSize.
    int getFontSize(const ImageInfo* image) const;
    platform::gfx::ColorRef getContrastColor() const;
    bool isFilled() const { return m_fill; }
    double getDegree() const { return m_degree; }
    /// Brings the angle into (−180, 180]; a value that is not finite gives 0.
    void setDegree(double degree);
    platform::gfx::Point getCenterInt() const;
    void setCenter(platform::gfx::Point point);
    void setCenter(const DoublePoint& point);
    void setCenter(double x, double y);
    const DoublePoint& getCenterD() const { return m_center; }
    void setCaption(const std::string& caption) { m_caption = caption; }
    const std::string& getCaption() const { return m_caption; }
    void setDragStart(platform::gfx::Point point);
    void setDragStart(int x, int y) { setDragStart(platform::gfx::Point{x, y}); }
    /// Makes the rates relative to magnification m (step 3 of the rebase).
    void rebaseToMagnification(double m);
    /// image units × scale rate.
    platform::gfx::Point toStoredPoint(double x, double y) const;
    DoublePoint toStoredVector(double dx, double dy) const;
    /// Stored units ÷ rate, rounded; the normalised form puts left ≤ right and top ≤ bottom.
    platform::gfx::Rect divideByRate(const platform::gfx::Rect& box) const;
    platform::gfx::Point divideByRate(platform::gfx::Point point) const;
    platform::gfx::Rect divideByRateScaled(const platform::gfx::Rect& box) const;
    platform::gfx::Rect divideByRateNormalized(const platform::gfx::Rect& box) const;
    /// Stored units to the image's current zoom and mirror.
    platform::gfx::Point toZoomPoint(ImageInfo* image, platform::gfx::Point point) const;
    platform::gfx::Rect toZoomRect(ImageInfo* image, const platform::gfx::Rect& box) const;
    platform::gfx::Rect toZoomBox(ImageInfo* image, const platform::gfx::Rect& box) const;
    /// Stored units to image pixels: × display rate, rounded, ÷ zoom (unchanged without a size).
    DoublePoint toImagePoint(const ImageInfo* image, double x, double y) const;

    // View transforms: a view point is a device position inside the image window.
    /// Mirrors (x → columns × zoom − x), turns with the image and rounds.
    platform::gfx::Point flipRotatePoint(double x, double y, ImageInfo* image) const;
    platform::gfx::Point flipRotatePoint(platform::gfx::Point point, ImageInfo* image) const {
        return flipRotatePoint(point.x, point.y, image);
    }
    /// Turns (x, y) by the image rotation (its negative with inverse) about the view centre and
    /// adds the rotation to the angle; false without an image.
    static bool rotateToView(double& x, double& y, double& angle, ImageInfo* image, bool inverse);
    /// The point × display rate (truncated), flip-rotated; angle 0, centre the point.
    platform::gfx::Point pointToView(platform::gfx::Point point, ImageInfo* image, int& angle,
                                     platform::gfx::Point& centre) const;
    /// Every point × display rate (rounded), flip-rotated; centre the view centre.
    void pointsToView(std::vector<platform::gfx::Point>& points, ImageInfo* image, int& angle,
                      platform::gfx::Point& centre) const;
    platform::gfx::Rect rectToView(const platform::gfx::Rect& box, ImageInfo* image, int& angle,
                                   platform::gfx::Point& centre) const;
    /// A region's axes, dotted (dashed in the dashed presentation); nothing while it has none.
    void drawRegionAxes(platform::gfx::Dc* dc, ImageInfo* image, const RegionAxes& axes) const;
    /// The box for drawing under a world turn: moved with its turned centre, the angle the
    /// object's turn plus the image's.
    platform::gfx::Rect rectToViewRotated(const platform::gfx::Rect& box, ImageInfo* image, int& angle,
                                          platform::gfx::Point& centre) const;
    platform::gfx::Rect arcToView(const platform::gfx::Rect& box, platform::gfx::Point& first,
                                  platform::gfx::Point& second, ImageInfo* image, int& angle,
                                  platform::gfx::Point& centre) const;
    /// The corners of the caption box as a closed list, turned back about the centre.
    std::vector<platform::gfx::Point> getViewCorners(ImageInfo* image, platform::gfx::Point centre) const;
    /// b − a in the view, times the factor, rounded.
    platform::gfx::Point calcMoveDelta(platform::gfx::Point a, platform::gfx::Point b, ImageInfo* image,
                                       double factor) const;
    /// The view rectangle of a text box measured at an anchor; leader is the line from the box's
    /// edge to the anchor when wanted and the anchor lies outside (else left invalid).
    platform::gfx::Rect calcResultRect(ImageInfo* image, const platform::gfx::Rect& box,
                                       platform::gfx::Point anchor, int flags, bool leaderWanted,
                                       LineSegment& leader) const;

    // Texts beside the figure, drawn by the kinds' draws.
    /// The measurement result text (made once through the kind code, see the .cpp) placed
    /// beyond the segment's first end, below the point, or below the box, or where the user
    /// moved it, with a dash-dot leader when wanted; handles frame the text.
    void drawResultForLine(platform::gfx::Dc* dc, ImageInfo* image, int mode,
                           MeasureLabelFormatter* formatter, const LineSegment& segment, bool handles,
                           bool leader, int kind);
    void drawResultForPoint(platform::gfx::Dc* dc, ImageInfo* image, int mode,
                            MeasureLabelFormatter* formatter, platform::gfx::Point point, bool handles,
                            bool leader, int kind);
    void drawResultForRect(platform::gfx::Dc* dc, ImageInfo* image, int mode,
                           MeasureLabelFormatter* formatter, const platform::gfx::Rect& box, bool handles,
                           bool leader, int kind);
    /// The volume label of a left-ventricle outline ("qlv_ed" above it, "qlv_es" below), on
    /// the outline's side of the image's middle, in textColor; box is in view units. rate,
    /// when not 0, maps a moved label while rebuilding (series copies); otherVolume is the
    /// partner phase's volume. The text box is kept in qlvResultRect as well.
    void drawQlvResult(platform::gfx::Dc* dc, ImageInfo* image, int mode, MeasureLabelFormatter* formatter,
                       const platform::gfx::Rect& box, bool handles, const std::string& typeName,
                       platform::gfx::ColorRef textColor, bool rebuild, double rate, bool leader,
                       double otherVolume);
    const platform::gfx::Rect& getQlvResultRect() const { return m_qlvResultRect; }
    /// The running number (display mode 4) above a point, in a box, or beyond both ends of a
    /// line in the view.
    void drawNumber(platform::gfx::Dc* dc, ImageInfo* image, platform::gfx::Point point, int number);
    void drawNumberInColor(platform::gfx::Dc* dc, ImageInfo* image, platform::gfx::Point point, int number,
                           platform::gfx::ColorRef color);
    void drawNumberInRect(platform::gfx::Dc* dc, ImageInfo* image, const platform::gfx::Rect& box,
                          int number);
    void drawNumberForLine(platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& view, int number,
                           int angle, platform::gfx::Point centre);
    /// The draw of a measured straight line: the formatter's running number raised, nothing
    /// more for a degenerate view line, else the figure on the view line and beside it the
    /// running number (display mode 4) or the result text of the label kind.
    using LineFigure = std::function<void(const LineSegment& view, int angle, platform::gfx::Point centre)>;
    void drawMeasuredLine(platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                          const LineSegment& line, bool handles, int resultMode, int labelKind,
                          const LineFigure& figure);
    /// The caption beyond the box's second corner, on the side away from the box.
    void drawCaption(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const platform::gfx::Rect& box,
                     bool handles);
    void drawCaptionAt(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, platform::gfx::Point point,
                       bool handles, int flags);
    const platform::gfx::Rect& getCaptionRect() const { return m_captionRect; }
    int getResultAlign() const { return m_resultAlign; }
    platform::gfx::Point getResultAnchor() const { return m_resultAnchor; }

    // The object's frame: turned by `degree` about `center`.
    platform::gfx::Point rotatePoint(platform::gfx::Point point, bool inverse) const;
    /// Sets `center` to the midpoint of p and q; the segment turned into the frame.
    LineSegment toObjectFrame(platform::gfx::Point p, platform::gfx::Point q);
    platform::gfx::Rect toObjectFrameRect(platform::gfx::Point p, platform::gfx::Point q);
    /// (p, q) with q held to an axis of the frame when constrained; `center` their midpoint.
    LineSegment setConstrainedSegment(platform::gfx::Point p, platform::gfx::Point q, bool constrain);
    /// The view-space box spanned from start to mouse (a square with square); `center` its middle.
    platform::gfx::Rect spanRect(platform::gfx::Point start, platform::gfx::Point mouse, bool square,
                                 ImageInfo* image);
    static platform::gfx::Point constrainPoint(platform::gfx::Point anchor, platform::gfx::Point point,
                                               bool square);
    platform::gfx::Point constrainPointRotated(platform::gfx::Point anchor, platform::gfx::Point point,
                                               bool square) const;

    // Tests.
    /// 4 near the first end, 5 near the second, 1 on the segment or near its middle, else 0.
    static int hitTestLine(const LineSegment& segment, platform::gfx::Point point, int tolerance);
    /// The first corner code (7, 8, 9, 10) within 10 units of the point, else 0.
    static int hitTestCorners(const platform::gfx::Rect& box, platform::gfx::Point point);
    static bool isNearPoint(platform::gfx::Point a, platform::gfx::Point b, double tolerance);
    /// A point within the hit tolerance of an end goes to that end, one on the segment to its
    /// foot on it; false (the point unchanged) for a point off the segment.
    static bool snapToSegment(const LineSegment& segment, platform::gfx::Point& point);
    /// A point within the hit tolerance of the box's middle (middleOf) goes to it; false (the
    /// point unchanged) for one farther off.
    static bool snapToMiddle(const platform::gfx::Rect& box, platform::gfx::Point& point);
    /// Whether the box's corners, turned with the object, all lie in the area.
    bool isTurnedBoxInside(const platform::gfx::Rect& box, const platform::gfx::Rect& area) const;
    /// By the winding angle: inside when the edges' signed angles sum to ±360 degrees (the
    /// outline wound once about the point); a point on the outline is inside.
    static bool isInsidePolygon(platform::gfx::Point point, const std::vector<platform::gfx::Point>& polygon);
    /// Adds the delta to `center`; the whole-pixel movement that made, without a drag.
    platform::gfx::Point moveCenter(const DoublePoint& delta);
    static platform::gfx::Point scalePoint(platform::gfx::Point point, double factor);
    static platform::gfx::Rect scaleRect(const platform::gfx::Rect& box, double factor);

    // Plain accessors.
    bool isSelected() const { return m_selected; }
    bool isTransient() const { return m_transient; }
    void setTransient(bool transient) { m_transient = transient; }
    platform::gfx::ColorRef getColor() const { return m_color; }
    platform::gfx::ColorRef getQlvColor() const { return m_qlvColor; }
    int getDrawType() const { return m_drawType; }
    int getStoredLineWidth() const { return m_lineWidth; }
    int getStoredFontSize() const { return m_fontSize; }
    double getRate() const { return m_rate; }
    double getWRate() const { return m_wRate; }
    double getFRate() const { return m_fRate; }
    double getJScale() const { return m_jscale; }
    const std::vector<AntStyleValue>& getStyleValues() const { return m_styleValues; }
    const std::string& getResultText() const { return m_resultText; }
    const platform::gfx::Rect& getResultRect() const { return m_resultRect; }
    platform::gfx::Point getResultOffset() const { return m_resultOffset; }
    bool isResultLeave() const { return m_resultLeave; }
    int getDragKind() const { return m_dragKind; }
    const LineSegment& getDragSegment() const { return m_dragSegment; }
    bool isLoaded() const override { return m_loaded != 0; }
    const std::string& getUserId() const override { return m_userId; }
    void setUserId(const std::string& userId) { m_userId = userId; }
    /// The mark that copies carry and that the set collects (low byte of `marked`).
    std::uint8_t getMark() const { return static_cast<std::uint8_t>(m_marked & 0xFF); }
    void setMark(std::uint8_t mark) { m_marked = static_cast<std::uint16_t>((m_marked & 0xFF00) | mark); }
    /// A composite annotation still creating this object (high byte; never copied).
    bool isInComposite() const { return (m_marked >> 8) != 0; }
    void setInComposite(bool creating) {
        m_marked = static_cast<std::uint16_t>((m_marked & 0xFF) | (creating ? 0x100 : 0));
    }
    int getUnitDistance() const { return m_unitDistance; }
    int getUnitArea() const { return m_unitArea; }

    /// Device line widths and font pixel sizes are held to 1..kMaxDeviceSize, so values from a
    /// file cannot overflow or make absurd pens and fonts.
    static constexpr int kMaxDeviceSize = 2048;
    /// The user id of an annotation without author.
    static constexpr const char* kUnknownUserId = "WYN_ANNOTATION_UNKNOWN_USERID";

    /// Cuts a point list read from a file to the points a handle code can address, with a
    /// WARNING line naming the section; true when it was cut.
    static bool limitPointList(std::vector<platform::gfx::Point>& points, const std::string& section);
    /// A caption as the INI form holds it: carriage returns dropped, line feeds "%CR%", tabs
    /// "%TAB%", and quoted when the reader would drop its leading blanks or outer quotes; and
    /// back (the reader takes the quotes off).
    static std::string escapeCaption(const std::string& caption);
    static std::string unescapeCaption(const std::string& stored);

protected:
    /// The rebase to the image's zoom (onZoomChanged and beginDrag).
    void rebase(ImageInfo* image);
    /// beginDrag of a figure drawn by its box: the box brought to the display rate first, and a
    /// corner drag then fixed at the opposite corner, turned with the object when turnCorner.
    bool beginBoxDrag(ImageInfo* image, platform::gfx::Point point, int handleCode, platform::gfx::Rect& box,
                      bool turnCorner);
    /// transform of a figure kept as points: the centre and the points moved, the points turned
    /// about the moved centre by the whole degrees from the present degree to angle, which
    /// becomes the degree; the result cleared. True.
    bool transformPoints(std::span<platform::gfx::Point> points, double angle, double dx, double dy);

    // Presentation-state items for writeGraphic: one item appended to the Graphic Object
    // Sequence (or the Text Object Sequence), coordinates ÷ rate as 32-bit floats, column
    // before row. Each answers true.
    bool addLineGraphic(SFElementSet& set, const LineSegment& segment) const;
    /// Closed repeats the first point at the end; an empty list adds nothing.
    bool addPolylineGraphic(SFElementSet& set, const std::vector<platform::gfx::Point>& points,
                            bool closed) const;
    bool addRectGraphic(SFElementSet& set, const platform::gfx::Rect& box) const;
    bool addCircleGraphic(SFElementSet& set, platform::gfx::Point centre,
                          platform::gfx::Point onCircle) const;
    /// The ends of the box's major axis, then those of its minor axis.
    bool addEllipseGraphic(SFElementSet& set, const platform::gfx::Rect& box) const;
    bool addPointGraphic(SFElementSet& set, double x, double y) const;
    /// justification 1 "RIGHT", 2 "CENTER", otherwise "LEFT".
    bool addTextGraphic(SFElementSet& set, platform::gfx::Point anchor, const std::string& text,
                        int justification) const;

    bool m_selected = false;
    bool m_transient = false;
    platform::gfx::ColorRef m_color;
    platform::gfx::ColorRef m_qlvColor;
    int m_drawType = plain;
    int m_lineWidth = 1;
    double m_wRate = 1.0;
    int m_fontSize = 120;
    double m_fRate = 1.0;
    bool m_fill = false;
    platform::gfx::LOGFONT m_font{};
    int m_fontTenths = -1;
    double m_rate = 1.0;
    double m_jscale = 0;
    double m_degree = 0;
    DoublePoint m_center;
    int m_unitDistance = 0;
    int m_unitArea = 0;
    std::vector<AntStyleValue> m_styleValues;
    std::string m_caption;
    platform::gfx::Rect m_captionRect{};
    std::string m_resultText;
    platform::gfx::Rect m_resultRect{};
    platform::gfx::Point m_resultOffset{};
    platform::gfx::Point m_resultAnchor{};
    int m_resultAlign = 0;
    platform::gfx::Rect m_qlvResultRect{};
    bool m_resultLeave = false;
    int m_dragKind = 0;
    LineSegment m_dragSegment;
    platform::gfx::Point m_createStart{};
    int m_loaded = 0;
    std::string m_userId;
    std::uint16_t m_marked = 0;

private:
    /// A size (line width or font size) in device units from its stored value and rate.
    int deviceSize(int stored, double storedRate, const ImageInfo* image, int max) const;
    /// The zoom the image's mappings take as this object's stored units.
    double storedZoom(const ImageInfo& image) const;
    /// Empties resultRect and makes the result text when there is none; false when there is
    /// nothing to draw.
    bool prepareResultText(ImageInfo* image, int mode, MeasureLabelFormatter* formatter, int kind);
    /// The automatic place of a line's result text and its anchor flags.
    platform::gfx::Point automaticLinePlace(ImageInfo* image, const LineSegment& segment, int& flags) const;
    /// The movement of a result-text drag under way, (0, 0) otherwise.
    platform::gfx::Point currentTextDrag(ImageInfo* image, platform::gfx::Point anchor);
    void placeAndDrawResult(platform::gfx::Dc* dc, ImageInfo* image, platform::gfx::Point anchor,
                            platform::gfx::Point automatic, int automaticFlags, int offsetFlags,
                            bool requireDragMove, bool handles, bool leader);
    /// The leader from the edge of box, on the way to its centre, to target.
    static LineSegment leaderTo(const platform::gfx::Rect& box, platform::gfx::Point target);
    void paintCaption(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const std::string& text,
                      platform::gfx::Point at, int flags);
    /// Reads a rate key; 0, negative or not finite reads as 1 with a WARNING line.
    static double readRate(const IniFile& ini, const std::string& section, const char* key);
    /// Appends one graphic item of the type with the points (÷ rate).
    bool addGraphic(SFElementSet& set, const std::vector<DoublePoint>& points, const char* type,
                    bool withFilled) const;
};

/// Brings an angle in degrees into (−180, 180]; NaN and infinities give 0.
double normalizeDegree(double degree);
/// The sign of |p − a| − |p − b|.
int compareDistances(platform::gfx::Point p, platform::gfx::Point a, platform::gfx::Point b);
/// The half-size of point marks and the unit of the automatic result-text gaps.
constexpr int getMarkSize() {
    return 6;
}
/// The hit and snap tolerance in display pixels.
constexpr int kHitTolerance = 10;
