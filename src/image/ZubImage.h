#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/system/IBufferObject.h"
#include "image/RealWorldValueMapping.h"
#include "image/RegionUtil.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/WinTypes.h"

class DIBBuffer;
class ImageOverlay;
class ImageOverlayList;
class OpacityData;
class PaletteTable;
class ColorRangeMap;
class ValueHistogram;
class RealWorldValueCache;
struct RegionValueStats;
namespace platform::gfx {
class Dc;
}
namespace util {
class SyncDataBuffer;
} // namespace util
namespace image_internal {
struct LinearWindow;
} // namespace image_internal

/// One frame of pixel data in memory with everything that decides how it is shown. Three kinds
/// implement it on their sample type (`ZubImage8`, `ZubImage16`, `ZubImage16u`). Pixel rows run
/// top to bottom; each holds `bytesPerRow` elements, samples per pixel × width rounded up to a
/// multiple of 4; colour pixels are stored blue, green, red.
///
/// Rendering, resampling, filters, rotation, combination and statistics work on the finished
/// image; they join this class with the look-up table and rendering code.
class ZubImage {
public:
    /// The 8-bit output table of the last window: 2 to the power bits stored entries.
    class WindowingTable {
    public:
        virtual ~WindowingTable() = default;
        std::vector<std::uint8_t> table;
        /// The table spread over every value a stored sample can hold (256 or 65536 entries),
        /// so that the plain render reads one entry per pixel without range checks.
        std::vector<std::uint8_t> byStored;
    };

    ZubImage(std::string name, int creationCode);
    virtual ~ZubImage();
    ZubImage(const ZubImage&) = delete;
    ZubImage& operator=(const ZubImage&) = delete;

    /// The factory: a new image of the kind the bits and sign select, its geometry set and, when
    /// data is given, its pixels loaded as compressionKind says. Null for MPEG2, hierarchical
    /// JPEG, uncompressed data shorter than the frame and RLE data that fails to decode;
    /// decoder and loader failures of the other kinds pass to the caller as exceptions.
    /// The palette holds three tables of 2 to the power paletteBits bytes (8 or 16 bits).
    /// Signed grey samples of 8 bits or fewer come back as the signed 16-bit kind, sign-extended
    /// from bits stored, so that negative values window, rescale and read as they do there.
    static std::unique_ptr<ZubImage>
    create(int creationCode, platform::gfx::Size size, int samplesPerPixel, int bitsStored, int bitsAllocated,
           bool isSigned, bool monochrome1, int planarConfiguration, int compressionKind, int photometric,
           const std::uint8_t* data, std::size_t length, const std::uint8_t* palette, int paletteBits,
           const ImageOverlay* overlay, int overlayBitPosition, bool maskToBitsStored);
    /// Bytes of an uncompressed frame as the factory requires them; 0 for a geometry it refuses.
    static std::uint64_t expectedRawSize(platform::gfx::Size size, int samplesPerPixel, int bitsAllocated,
                                         int photometric, const std::uint8_t* palette, int paletteBits);

    // Slots shared by the kinds.
    bool hasPixels() const { return m_pixels != nullptr; }
    void dropZoomCache(bool free);
    bool hasZoomCache() const { return m_zoomValid && m_zoom != nullptr; }
    void dropSecondary() { m_secondary.reset(); }
    bool hasSecondary() const { return m_secondary != nullptr; }
    /// Byte count of the pixel buffer, 0 without one.
    std::size_t bufferSize() const;
    /// Elements per row: (spp × width + 3) / 4 × 4.
    int bytesPerRow() const { return (m_samplesPerPixel * m_width + 3) / 4 * 4; }

    // Slots of each kind.
    /// A new image of the same kind: with shared the buffers use this image's storage (which
    /// must outlive the clone), else they hold copies.
    virtual std::unique_ptr<ZubImage> clone(bool shared) const = 0;
    /// The pixel buffer (raw), or, with raw clear, the filtered one when a filter is chosen,
    /// brought up to date first; null without pixels.
    virtual util::IBufferObject* pixelBuffer(bool raw = true) = 0;
    /// Fills the zoom cache with the image resampled to width × height (kernel by type); the
    /// size alone keys it. False without pixels.
    virtual bool buildZoomCache(double zoom, int width, int height, int type) = 0;
    /// Fills the secondary (fitted) image, every call; false without pixels.
    virtual bool buildSecondary(double zoom, int width, int height, int type) = 0;
    /// Renders rows of 8-bit grey or 24-bit colour DIB pixels into target (of the zoom cache when
    /// valid, of the secondary image with fromSecondary), the overlays burned in at the angle;
    /// mirror mirrors the rows; a non-empty rect limits the pixels written. False when nothing
    /// can be rendered (no source, window width 0 or not finite, an attached target of another
    /// size).
    virtual bool renderToDIB(util::SyncDataBuffer& target, bool fromSecondary, int overlayAngle, bool mirror,
                             const platform::gfx::RECT& rect) = 0;
    /// Renders the whole image as 12-bit grey values in 16-bit elements.
    virtual bool render12bit(util::SyncDataBuffer& target, int overlayAngle, bool mirror) = 0;
    /// Turns the stored pixels clockwise by 90, 180 or 270 degrees, then mirrors them left to
    /// right when mirror; width and height swap for 90 and 270. Other angles change nothing.
    virtual void flipRotate(int angle, bool mirror) = 0;
    /// Flips the stored pixels and toggles the flip marks.
    void flip(bool horizontal, bool vertical);
    /// Stretches the stored pixels once along the axis of the longer pixel side, so that every
    /// pixel becomes square (linear between neighbours). Nothing for equal or zero extents, or
    /// after an expansion of this geometry.
    virtual void expandToSquarePixels(double pixelWidth, double pixelHeight) = 0;
    /// Copies the rectangle of the raw pixels (an axis with no extent: all of it; clipped to
    /// the image) into output, rotated clockwise by the angle, then mirrored when mirror, each
    /// pixel's samples in reverse order and inverted when asked; rows packed without padding.
    /// False without pixels; an empty region empties the output.
    virtual bool extractRotated(util::SyncDataBuffer& output, bool invert, int angle, bool mirror,
                                const platform::gfx::RECT& rect) = 0;
    /// Cuts margins of the given widths off the stored pixels. False, nothing changed, without
    /// pixels, for a negative margin or when nothing would remain.
    virtual bool crop(int left, int top, int right, int bottom) = 0;
    bool isFlippedHorizontally() const { return m_flippedH; }
    bool isFlippedVertically() const { return m_flippedV; }
    /// Draws the overlay planes into rendered rows (clip right and bottom exclusive); scale maps
    /// image pixels to the rows of a source of another size.
    void burnOverlays(std::uint8_t* rows, int stride, int samples, const platform::gfx::RECT& clip, int angle,
                      bool mirror, double scaleX = 1.0, double scaleY = 1.0) const;
    void burnOverlays(std::uint16_t* rows, int stride, int samples, const platform::gfx::RECT& clip,
                      int angle, bool mirror) const;
    /// The palette's colour table (reversed when inverted) while a palette and no colour map is
    /// set; else null.
    const platform::gfx::RGBQUAD* getPaletteTable() const;
    /// The description of the image's render: info updated when given, else a new one.
    std::unique_ptr<platform::gfx::BITMAPINFO> makeBitmapInfo(std::unique_ptr<platform::gfx::BITMAPINFO> info,
                                                              int width, int height, int bits,
                                                              int samples) const;
    /// Paints the image fitted into the box, centred, from a bitmap of at most maximum pixels a
    /// side (a negative maximum: the box's larger side) that it keeps until the maximum changes
    /// or a setter drops it. Runs under the image lock.
    void drawToDC(platform::gfx::Dc* dc, int x, int y, int boxWidth, int boxHeight, int maximum,
                  bool highQuality);
    /// Paints the image fitted into a DIB of 1 or 3 samples without a drawing layer: drawToDC's
    /// own pixels when its bitmap for the maximum has the DIB's size, else the image resampled
    /// to the DIB's size (where drawToDC would stretch its bitmap once more). False, nothing
    /// written, when the samples do not fit or a colour table that is not grey meets a 1-sample
    /// DIB.
    bool drawToDib(DIBBuffer& dib, int maximum, bool highQuality);
    /// Samples per pixel of the last renderToDIB output.
    int lastRenderSamples() const { return m_lastRenderSamples; }
    /// Takes size and geometry from source and display state, then copies pixels (and values)
    /// into new buffers of its own. The caller keeps both byte buffers.
    virtual void copyFrom(platform::gfx::Size size, const ZubImage& source,
                          const util::SyncDataBuffer* pixels, const util::SyncDataBuffer* values);
    /// Stores the geometry and makes a new pixel buffer of `bytesPerRow` × height elements.
    /// Throws `ZubReadException` for a geometry no pixel buffer can hold: sizes below 1 or
    /// above the frame limit, bits allocated outside 1 to 16, bits stored outside 1 to bits
    /// allocated, samples per pixel other than 1, 3 or 4.
    virtual void setGeometry(platform::gfx::Size size, int samplesPerPixel, int bitsStored, int bitsAllocated,
                             bool isSigned, bool monochrome1);
    /// Decodes JPEG (types 1 to 4), JPEG 2000 (5) and JPEG-LS (6) data into the pixel buffer.
    virtual void loadCompressed(int decoderType, const std::uint8_t* data, std::size_t length,
                                int photometric, const std::uint8_t* palette, int paletteBits,
                                const ImageOverlay* overlay, int overlayBitPosition,
                                bool maskToBitsStored) = 0;
    /// Decodes DICOM RLE data into the pixel buffer.
    virtual void loadEncapsulated(const std::uint8_t* data, std::size_t length, int photometric,
                                  const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                                  int overlayBitPosition, bool maskToBitsStored) = 0;
    /// Copies uncompressed data (whose length the factory has checked) into the pixel buffer.
    virtual void loadRaw(const std::uint8_t* data, int planarConfiguration, int photometric,
                         const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                         int overlayBitPosition, bool maskToBitsStored) = 0;

    /// Writes a modality LUT into the stored values (8-bit: lookup8; 16-bit: lookup16 with
    /// the bits stored) and marks the LUT applied. Nothing for null or without pixels.
    virtual void applyLUT(const OpacityData* lut) = 0;

    /// Drops the bitmap drawToDC keeps, so that the next draw renders the current state.
    void invalidateRender();
    /// Whether drawToDC keeps a bitmap it will draw again without rendering.
    bool hasKeptBitmap() const { return m_drawInfo != nullptr; }

    // Region statistics.
    /// Counts the stored values inside a shape into the histogram, per sample channel: kind 0
    /// the rectangle, 1 the ellipse inscribed in it, 2 and 3 the polygon of the vertices, each
    /// turned by angle degrees about centre. An empty rectangle stands for the whole image.
    /// 8-bit images count 256 values; 16-bit ones 2^bits stored (signed ones shifted up by half
    /// of that), values beyond not counted. False without pixels, for another kind, or for a
    /// shape that leaves the image.
    bool rectStats(ValueHistogram* histogram, int kind, platform::gfx::Rect rect,
                   const std::vector<platform::gfx::Point>& vertices, int angle, platform::gfx::Point centre);
    /// The same for an ellipse or a rectangle.
    bool rectStats(ValueHistogram* histogram, bool isEllipse, platform::gfx::Rect rect, int angle,
                   platform::gfx::Point centre);

    // Pixel values. Stored values come from the value buffer when one is attached; off the
    // image they are the kind's outside value (0, or -32766 in the signed 16-bit kind).
    /// A sample's stored value; 0 without pixels.
    virtual double pixelValue(int x, int y, int sample) = 0;
    /// The same without the bounds check: (x, y) must lie inside the image.
    virtual double pixelValueFast(int x, int y, int sample) = 0;
    /// The first sample's value; of three samples their mean (sum × 0.333...).
    virtual double pixelValueMean(int x, int y) = 0;
    /// The mean real world value of the pixel's samples; false, out untouched, when one has none.
    bool realWorldMean(double& out, int x, int y);
    /// The real world mean where there is one, else the samples' mean rescaled (factor instead
    /// of the image's value factor when overrideFactor is set); 0 without pixels.
    double valueAt(int x, int y, bool overrideFactor, double factor);
    /// The mean rescaled value (with factor) over the disc of radius r inside the window of
    /// n + 1 columns and rows from (cx - r, cy - r); 0 for an empty window or r, n below 1.
    double discMean(int cx, int cy, int r, int n, double factor);
    /// The same disc in real world values through cache; false when a pixel has none or the
    /// window is empty.
    bool realWorldDiscMean(double& out, int cx, int cy, int r, int n, int width, int height,
                           RealWorldValueCache& cache);

    // Region collections. Each appends the rescaled values of the pixels inside a shape to the
    // caller's list and sum (so frames can be collected one after another); when every pixel
    // has a real world value, those replace the rescaled ones. Pixels beside the image give no
    // value. Peak kinds: 1 the disc mean (radius r, window n) at the largest value, 2 the largest
    // disc mean over the region; others leave the peak at its start. The factor replaces the
    // image's value factor when overrideFlag is set.
    /// Adds the ellipse inscribed in the box to stats; true when any pixel was added.
    bool accumulateEllipseValues(const RegionUtil::Box& ellipse, int angle, platform::gfx::Point centre,
                                 bool overrideFlag, double factor, RegionValueStats& stats);
    bool collectEllipseValues(std::vector<double>& values, double& sum, double& peak,
                              platform::gfx::Rect rect, int angle, platform::gfx::Point centre, int peakKind,
                              int r, int n, bool overrideFlag, double factor);
    /// False when the rectangle inside the image is less than 2 pixels wide or high.
    bool collectRectangleValues(std::vector<double>& values, double& sum, double& peak,
                                platform::gfx::Rect rect, int angle, platform::gfx::Point centre,
                                int peakKind, int r, int n, bool overrideFlag, double factor);
    /// The polygon of the vertices moved by offset (at least 3); count adds every pixel inside
    /// it, also those beside the image.
    bool collectPolygonValues(std::vector<double>& values, std::int32_t& count, double& sum,
                              const std::vector<platform::gfx::Point>& vertices, platform::gfx::Point offset);
    bool collectPolygonPeakValues(std::vector<double>& values, std::int32_t& count, double& sum, double& peak,
                                  const std::vector<platform::gfx::Point>& vertices,
                                  platform::gfx::Point offset, int peakKind, int r, int n, bool overrideFlag,
                                  double factor);
    /// Values one pixel apart along the line (coordinates divided by divisor), interpolated
    /// between neighbours and rescaled; samples beside the image are skipped. False without
    /// pixels or for a divisor not above 0.
    bool sampleLineProfile(std::vector<double>& values, double& sum, platform::gfx::Point start,
                           platform::gfx::Point end, double divisor);

    // Combining images. Sources are read from their unfiltered pixels; results go into this
    // image's own pixels, clamped to its kind's range.
    /// Width, height, samples, bits stored and allocated, sign and MONOCHROME1 all equal.
    bool sameGeometry(const ZubImage& other) const;
    /// Folds other into this image: type 0 the running mean (count images already in this
    /// one), 1 the maximum, 2 the minimum; column x meets other's column x + shift. Other types
    /// change nothing and succeed. 16-bit images of unequal rescale combine real values.
    bool combine(ZubImage* other, int count, int type, int shift);
    /// Keeps copies of this image and other for extrapolatePair; false for another geometry.
    bool setPair(ZubImage* other);
    /// This image at parameter t on the log-linear line through a (at ta) and b (at tb); with
    /// threshold above 0, falling slopes shallower than threshold / 1000 give 0. False for
    /// ta equal to tb or sources of another geometry.
    bool extrapolate(ZubImage* a, ZubImage* b, double ta, double tb, double t, double threshold);
    bool extrapolatePair(double ta, double tb, double t, double threshold);
    /// Signed 16-bit images only: the relative difference (a - b) / 2a of the real values in
    /// hundredths of a percent, slope 0.01; each source's values read signed or unsigned.
    bool combineBuffers(ZubImage* a, bool aSigned, ZubImage* b, bool bSigned);
    /// 16-bit images only: each pixel's real value × scale as a percentage of reference, stored
    /// as percent × 2^bits / 100 (100 % as 2^bits - 1); the slope becomes 100 / 2^bits.
    bool scaleValues(double scale, double reference);

    // Display state.
    void copyDisplayState(const ZubImage& source);
    /// Geometry and the aspect-expanded flag; the overlays become a deep copy of source's.
    void copyGeometry(const ZubImage& source);
    void setRealWorldMappings(const std::vector<RealWorldValueMapping>& items) {
        m_realWorldMappings = items;
    }
    const std::vector<RealWorldValueMapping>& realWorldMappings() const { return m_realWorldMappings; }
    /// Appends an overlay and takes it over; fromDataSet does not change the overlay.
    void addOverlay(std::unique_ptr<ImageOverlay> overlay, bool fromDataSet);
    const ImageOverlayList* overlays() const { return m_overlays.get(); }
    /// Whether the display is inverted: (invert, no palette, palette mode off) differs from
    /// MONOCHROME1.
    bool isInverted() const;
    const ColorRangeMap* getColorMap() const { return m_colorMap; }
    bool isLutApplied() const { return m_lutApplied; }
    /// The real world value of a sample at (x, y) by the first mapping whose range holds its
    /// stored value (outside the image: 0, or -32766 in the signed kind). False without pixels,
    /// once a LUT was written into the stored values, or when no mapping holds the value.
    bool realWorldValue(double& out, int x, int y, int sample, std::string* label = nullptr,
                        std::string* explanation = nullptr, std::string* codeValue = nullptr,
                        std::string* codeMeaning = nullptr);

    // Setters of the display state; each returns whether anything changed.
    bool setWindow(double width, double center);
    bool setWindowFunction(int function);
    bool setThreshold(bool enabled, double value);
    bool setMask(bool enabled, int value);
    bool setInvert(bool invert);
    bool setPalette(const PaletteTable* palette);
    bool setColorMap(const ColorRangeMap* map);
    bool setVoiLut(const OpacityData* lut);
    bool setOutputLut(const OpacityData* lut);
    bool setFilter(int filter);
    bool setRescaleSlope(double slope);
    bool setRescaleOffset(double offset);
    bool setValueFactor(double factor);

    /// The process-wide palette mode of the monitor (inversion carried by the bitmap's colour
    /// table); the monitor settings set it at start-up.
    static void setPaletteMode(bool on);
    static bool paletteMode();

    const std::string& name() const { return m_name; }
    int creationCode() const { return m_creationCode; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int samplesPerPixel() const { return m_samplesPerPixel; }
    int bitsStored() const { return m_bitsStored; }
    int bitsAllocated() const { return m_bitsAllocated; }
    bool isSigned() const { return m_isSigned; }
    bool isMonochrome1() const { return m_monochrome1; }
    bool isAspectExpanded() const { return m_aspectExpanded; }
    double windowWidth() const { return m_windowWidth; }
    double windowCenter() const { return m_windowCenter; }
    double rescaleSlope() const { return m_rescaleSlope; }
    double rescaleOffset() const { return m_rescaleOffset; }
    double valueFactor() const { return m_valueFactor; }
    double previousValueFactor() const { return m_previousValueFactor; }
    int windowFunction() const { return m_windowFunction; }
    bool invert() const { return m_invert; }
    bool maskEnabled() const { return m_maskEnabled; }
    int maskValue() const { return m_maskValue; }
    bool thresholdEnabled() const { return m_thresholdEnabled; }
    double threshold() const { return m_threshold; }
    const OpacityData* voiLut() const { return m_voiLut; }
    const OpacityData* outputLut() const { return m_outputLut; }
    const PaletteTable* palette() const { return m_palette; }
    int filterType() const { return m_filterType; }
    int overlayDrawingMode() const { return m_overlayDrawingMode; }
    /// 0 burns no overlay, 1 graphics planes only, 2 region-of-interest planes only, else all.
    void setOverlayDrawingMode(int mode) { m_overlayDrawingMode = mode; }
    util::IBufferObject* valueBuffer() const { return m_values.get(); }

protected:
    bool collectShape(std::vector<double>& values, double& sum, double& peak, const RegionUtil& region,
                      bool rectangle, int peakKind, int r, int n, double factor);
    bool collectPolygon(std::vector<double>& values, std::int32_t& count, double& sum, double& peak,
                        const std::vector<platform::gfx::Point>& vertices, platform::gfx::Point offset,
                        int peakKind, int r, int n, double factor);
    /// The integers every render derives from the window.
    struct RenderWindow {
        double w = 0;
        double c = 0;
        std::int64_t low = 0;
        std::int64_t width = 0;
        /// 0 at or below low, top at or above low + width, else (v - low) × top / width.
        int linear(std::int64_t v, int top) const;
        /// top / (exp((v - c) × -4 / w) + 1), truncated.
        int sigmoid(double v, double top) const;
    };
    /// The window in stored units; false for a width of 0 (or not finite) or a zero value scale.
    bool deriveWindow(RenderWindow& window) const;
    /// The threshold and mask value in stored units, the kind's fallback when out of range.
    void storedBlanking(std::int32_t& threshold, std::int32_t& mask) const;
    /// Whether the VOI LUT is looked up with modality values (rescaled or signed 16-bit data).
    bool voiInputIsModality() const;
    /// The VOI LUT's output for a stored value.
    int voiValue(std::int32_t stored) const;
    /// Writes every entry of the windowing table for the window; returns the straight window the
    /// table holds, of width 0 when it holds another curve (SIGMOID or an output LUT).
    image_internal::LinearWindow fillWindowingTable(const RenderWindow& window);
    template <typename E>
    void burnOverlayPlanes(E* rows, int stride, int samples, const platform::gfx::RECT& clip, int angle,
                           bool mirror, double scaleX, double scaleY) const;
    /// The size of the bitmap drawToDC keeps for the maximum: the image fitted into it, never
    /// enlarged.
    void drawnSize(int maximum, int& width, int& height) const;
    /// Renders the bitmap drawToDC keeps at the size (resampled by the kernel of the quality).
    void renderDrawnBitmap(int width, int height, bool highQuality);
    /// Makes the bitmap drawToDC keeps for the maximum unless it is kept already; under the
    /// image lock.
    void prepareDrawnBitmap(int maximum, bool highQuality);
    /// Copies every display field of source.
    void copyDisplayFields(const ZubImage& source);
    /// The factory's work before signed 8-bit samples are widened.
    static std::unique_ptr<ZubImage>
    createLoaded(int creationCode, platform::gfx::Size size, int samplesPerPixel, int bitsStored,
                 int bitsAllocated, bool isSigned, bool monochrome1, int planarConfiguration,
                 int compressionKind, int photometric, const std::uint8_t* data, std::size_t length,
                 const std::uint8_t* palette, int paletteBits, const ImageOverlay* overlay,
                 int overlayBitPosition, bool maskToBitsStored);
    /// This 8-bit image's samples, read as signed numbers of bits stored, in a signed 16-bit image.
    std::unique_ptr<ZubImage> widenedSigned() const;
    /// Drops what was derived from the old geometry (filtered buffer, zoom cache, secondary
    /// image, value cache, kept bitmap): left, a later render would read past the new size.
    void dropDerivedBuffers();
    /// The kind's buffer factory: a new buffer of count elements named after the image.
    virtual std::unique_ptr<util::IBufferObject> newBuffer(std::size_t count) const = 0;
    /// Bytes of one element of the kind's buffers.
    virtual std::size_t sampleBytes() const = 0;
    /// The raw stored value of a sample, the kind's outside value off the image.
    virtual std::int32_t storedSample(int x, int y, int sample) = 0;

    std::string m_name;
    int m_creationCode;
    int m_width = 0;
    int m_height = 0;
    int m_samplesPerPixel = 0;
    int m_bitsStored = 0;
    int m_bitsAllocated = 0;
    bool m_isSigned = false;
    bool m_monochrome1 = false;
    int m_lastRenderSamples = 0;
    std::unique_ptr<ImageOverlayList> m_overlays;
    double m_windowWidth = 0;
    double m_windowCenter = 0;
    double m_rescaleSlope = 1.0;
    double m_valueFactor = 1.0;
    double m_previousValueFactor = 1.0;
    double m_rescaleOffset = 0.0;
    int m_windowFunction = 0;
    bool m_invert = false;
    bool m_maskEnabled = false;
    int m_maskValue = 0;
    bool m_thresholdEnabled = false;
    double m_threshold = 0;
    bool m_aspectExpanded = false;
    const OpacityData* m_voiLut = nullptr;
    const OpacityData* m_outputLut = nullptr;
    const PaletteTable* m_palette = nullptr;
    const ColorRangeMap* m_colorMap = nullptr;
    int m_filterType = 0;
    int m_overlayDrawingMode = 3;
    std::unique_ptr<WindowingTable> m_windowingTable;
    std::unique_ptr<util::IBufferObject> m_pixels;
    std::unique_ptr<util::IBufferObject> m_values;
    std::unique_ptr<util::IBufferObject> m_filtered;
    int m_filteredWith = 0;
    std::unique_ptr<util::IBufferObject> m_zoom;
    bool m_zoomValid = false;
    int m_zoomWidth = 0;
    int m_zoomHeight = 0;
    std::unique_ptr<util::IBufferObject> m_secondary;
    std::mutex m_imageLock;
    std::unique_ptr<ZubImage> m_pairFirst;
    std::unique_ptr<ZubImage> m_pairSecond;
    std::vector<RealWorldValueMapping> m_realWorldMappings;
    bool m_lutApplied = false;
    bool m_flippedH = false;
    bool m_flippedV = false;
    // The bitmap drawToDC keeps: its description (dropped to make the next draw render), the
    // maximum size it was made for and its pixels.
    std::unique_ptr<platform::gfx::BITMAPINFO> m_drawInfo;
    int m_drawMaximum = 0;
    std::unique_ptr<util::SyncDataBuffer> m_drawPixels;
};
