// The set drawing: 1,000 annotations of the line, point, region, angle, index and labelling kinds (texts,
// stamps, templates and bitmaps), with captions and result texts, and an ultrasound image's 100 echo lines,
// Doppler traces, ventricle outlines and E/A measurements, drawn by Annotation::draw onto a 2048 × 2048 RGB32
// picture, smoothed and plain. The result texts are those of a label formatter that shows every value on one
// line. The ultrasound image belongs to a series, so that its outlines load and the series' copy of the
// other phase is drawn with each end-diastolic outline. The peer: the same draw's Dc calls, recorded once by
// a Dc that forwards them to the real one (so that text is measured and placed as ours is), turned into
// QPainter operations and replayed directly by QPainter on a picture of the same size in the same run. The
// counters give the pixels where the replay differs from ours, the replayed operations and texts, and our
// heap blocks per draw.
#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AnnotMix.h"
#include "annot/Annotation.h"
#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "annotclin/ClientAnnotationKinds.h"
#include "core/settings/IniFileManager.h"
#include "core/system/BufferPtr.h"
#include "dicom/Uids.h"
#include "image/ZubImage.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/TestFormatter.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

std::atomic<long> g_allocations{0};

} // namespace

// Heap blocks taken while a draw runs (the whole process's, counted for the draw only).
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kSide = 2048;
constexpr ColorRef kBackground = gfx::makeRgb(40, 40, 40);

QColor qcolor(ColorRef c, int alpha = 255) {
    return QColor(gfx::redOf(c), gfx::greenOf(c), gfx::blueOf(c), alpha);
}

Qt::PenCapStyle qcap(gfx::LineCap cap) {
    return cap == gfx::LineCap::Round    ? Qt::RoundCap
           : cap == gfx::LineCap::Square ? Qt::SquareCap
                                         : Qt::FlatCap;
}

Qt::PenJoinStyle qjoin(gfx::LineJoin join) {
    return join == gfx::LineJoin::Round   ? Qt::RoundJoin
           : join == gfx::LineJoin::Bevel ? Qt::BevelJoin
                                          : Qt::MiterJoin;
}

/// One QPainter operation of the replay, prepared in full before the timing.
struct Op {
    enum Kind { Stroke, Polyline, Polygon, Fill, FillRect, Text, Pixels, Picture } kind = Stroke;
    bool antiAlias = false;
    QTransform transform;
    QPainterPath path;
    QPolygonF points;
    QPen pen;
    QBrush brush;
    QRect rect;
    QRectF textBox;
    int textFlags = 0;
    QString text;
    QFont font;
    QRect clip;
    QImage picture;
    bool smooth = false;
    bool replace = false;
};

/// A Dc that forwards every call to the real one and writes down, for the drawing calls, the
/// QPainter operation that paints the same figure.
class RecordingForwardDc : public gfx::Dc {
public:
    explicit RecordingForwardDc(gfx::Dc& real) : m_real(real) {}

    std::vector<Op> ops;

    gfx::Size size() const override { return m_real.size(); }
    void setFont(const gfx::LOGFONT& font) override { m_real.setFont(font); }
    gfx::LOGFONT font() const override { return m_real.font(); }
    ColorRef setTextColor(ColorRef color) override { return m_real.setTextColor(color); }
    ColorRef setBkColor(ColorRef color) override { return m_real.setBkColor(color); }
    int setBkMode(int mode) override { return m_real.setBkMode(mode); }
    int setStretchBltMode(int mode) override {
        m_stretchMode = mode;
        return m_real.setStretchBltMode(mode);
    }
    int setRop2(int rop) override { return m_real.setRop2(rop); }
    void setClipRect(const gfx::Rect& box) override {
        m_clip = QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
        m_real.setClipRect(box);
    }
    void fillRect(const gfx::Rect& box, ColorRef color) override {
        if (!box.isEmpty()) {
            Op op = base(Op::FillRect);
            op.rect = QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
            op.brush = QBrush(qcolor(color));
            ops.push_back(op);
        }
        m_real.fillRect(box, color);
    }
    ColorRef getPixel(int x, int y) const override { return m_real.getPixel(x, y); }
    void setPixel(int x, int y, ColorRef color) override {
        Op op = base(Op::Pixels);
        op.points << QPointF(x + 0.5, y + 0.5);
        op.pen = QPen(qcolor(color), 0);
        ops.push_back(op);
        m_real.setPixel(x, y, color);
    }
    void frameRect(const gfx::Rect& box, ColorRef color) override {
        fillRect({box.left, box.top, box.right, box.top + 1}, color);
        fillRect({box.left, box.bottom - 1, box.right, box.bottom}, color);
        fillRect({box.left, box.top, box.left + 1, box.bottom}, color);
        fillRect({box.right - 1, box.top, box.right, box.bottom}, color);
    }
    void gradientFill(const gfx::Rect& box, ColorRef from, ColorRef to, int direction) override {
        m_real.gradientFill(box, from, to, direction);
    }
    void polyline(const std::vector<gfx::Point>& points, ColorRef color, int width) override {
        Op op = base(Op::Polyline);
        op.antiAlias = false;
        for (const gfx::Point& p : points)
            op.points << QPointF(p.x + 0.5, p.y + 0.5);
        op.pen = QPen(qcolor(color), width <= 1 ? 0 : width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        op.transform = QTransform();
        ops.push_back(op);
        m_real.polyline(points, color, width);
    }
    int drawText(const std::string& text, gfx::Rect& box, unsigned format) override {
        return m_real.drawText(text, box, format);
    }
    gfx::Size textExtent(const std::string& text) override { return m_real.textExtent(text); }
    bool stretchBlt(const gfx::Rect& dest, const gfx::Bitmap& source, const gfx::Rect& sourceBox) override {
        if (!dest.isEmpty() && !sourceBox.isEmpty() && !source.isNull()) {
            Op op = picture(dest, source, m_stretchMode == gfx::HALFTONE);
            op.picture = op.picture.copy(sourceBox.left, sourceBox.top, sourceBox.right - sourceBox.left,
                                         sourceBox.bottom - sourceBox.top);
            op.replace = true;
            ops.push_back(op);
        }
        return m_real.stretchBlt(dest, source, sourceBox);
    }
    void drawIcon(const gfx::Bitmap& icon, const gfx::Rect& box, bool disabled) override {
        m_real.drawIcon(icon, box, disabled);
    }
    void flush() override { m_real.flush(); }
    bool setAntiAlias(bool on) override {
        m_antiAlias = on;
        return m_real.setAntiAlias(on);
    }
    gfx::PointF setOriginShift(gfx::PointF shift) override {
        m_shift = shift;
        return m_real.setOriginShift(shift);
    }
    void setRotation(double degrees, gfx::PointF centre) override {
        m_rotation = degrees;
        m_rotationCentre = centre;
        m_real.setRotation(degrees, centre);
    }
    void strokePath(const gfx::Path& path, const gfx::Pen& pen) override {
        if (!path.empty()) {
            Op op = base(Op::Stroke);
            op.path = toQPath(path);
            // A one-pixel plain stroke is Qt's cosmetic pen, which leaves out the last pixel
            // with a flat cap, and dashes in whole pixels.
            const bool thin = !m_antiAlias && pen.width <= 1;
            op.pen = QPen(qcolor(pen.color), thin ? 0 : pen.width, Qt::SolidLine,
                          thin ? Qt::FlatCap : qcap(pen.cap), qjoin(pen.join));
            if (!pen.dashes.empty() && m_antiAlias) {
                op.pen.setDashPattern(QList<qreal>(pen.dashes.begin(), pen.dashes.end()));
                op.pen.setCapStyle(qcap(pen.dashCap));
            } else if (!pen.dashes.empty() && thin) {
                QList<qreal> pixels;
                for (const double d : pen.dashes)
                    pixels.push_back(std::max(1L, std::lround(d * std::max(pen.width, 1.0))));
                op.pen.setDashPattern(pixels);
                // The cosmetic stroker leaves out a segment's first pixel where ours leaves out
                // its last: its pattern starts one pixel on.
                op.pen.setDashOffset(1);
            }
            // Aliased figures are drawn on pixel centres, where GDI puts its lines.
            if (!m_antiAlias)
                op.transform = op.transform * QTransform::fromTranslate(0.5, 0.5);
            asPolygon(op);
            ops.push_back(op);
        }
        m_real.strokePath(path, pen);
    }
    void fillPath(const gfx::Path& path, const gfx::Brush& brush, gfx::FillRule rule) override {
        if (!path.empty() && brush.kind == gfx::Brush::Kind::Solid) {
            Op op = base(Op::Fill);
            op.path = toQPath(path);
            op.path.setFillRule(rule == gfx::FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
            op.brush = QBrush(qcolor(brush.color, brush.alpha));
            ops.push_back(op);
        } else if (!path.empty() && brush.kind == gfx::Brush::Kind::DiagonalCross) {
            Op op = base(Op::Fill);
            op.path = toQPath(path);
            op.brush = QBrush(qcolor(brush.color), Qt::DiagCrossPattern);
            ops.push_back(op);
        }
        m_real.fillPath(path, brush, rule);
    }
    gfx::PointF measureTextF(const std::string& text, const gfx::LOGFONT& font) override {
        return m_real.measureTextF(text, font);
    }
    void drawTextAt(gfx::PointF at, const std::string& text, const gfx::LOGFONT& font, ColorRef color,
                    bool alignRight) override {
        if (!text.empty()) {
            Op op = base(Op::Text);
            op.font = platform::ui::toQFont(font);
            op.font.setStyleStrategy(m_antiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
            op.pen = QPen(qcolor(color));
            op.text = QString::fromStdString(text);
            op.textFlags = (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip;
            op.textBox = alignRight ? QRectF(at.x - 1e6, at.y, 1e6, 1e6) : QRectF(at.x, at.y, 1e6, 1e6);
            ops.push_back(op);
        }
        m_real.drawTextAt(at, text, font, color, alignRight);
    }
    void drawPicture(const gfx::Rect& dest, const gfx::Bitmap& source, bool smooth) override {
        if (!dest.isEmpty() && !source.isNull()) {
            ops.push_back(picture(dest, source, smooth));
        }
        m_real.drawPicture(dest, source, smooth);
    }
    void xorBlit(int x, int y, const gfx::Bitmap& source) override { m_real.xorBlit(x, y, source); }
    gfx::Rect clipBounds() const override { return m_real.clipBounds(); }

private:
    /// A picture stretched into the box, converted for the painter before the timing.
    Op picture(const gfx::Rect& dest, const gfx::Bitmap& source, bool smooth) const {
        Op op = base(Op::Picture);
        op.rect = QRect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top);
        op.picture = platform::ui::wrapBitmap(source).copy();
        op.smooth = smooth;
        return op;
    }

    Op base(Op::Kind kind) const {
        Op op;
        op.kind = kind;
        op.antiAlias = m_antiAlias;
        op.transform.translate(m_shift.x, m_shift.y);
        if (m_rotation != 0) {
            op.transform.translate(m_rotationCentre.x, m_rotationCentre.y);
            op.transform.rotate(m_rotation);
            op.transform.translate(-m_rotationCentre.x, -m_rotationCentre.y);
        }
        op.clip = m_clip;
        return op;
    }

    /// A figure of straight lines goes to the painter as points.
    static void asPolygon(Op& op) {
        const QList<QPolygonF> figures = op.path.toSubpathPolygons();
        if (figures.size() != 1 || op.path.elementCount() != figures[0].size())
            return;
        op.points = figures[0];
        op.kind = Op::Polyline;
        if (op.points.size() > 2 && op.points.isClosed()) {
            op.points.removeLast();
            op.kind = Op::Polygon;
        }
    }

    static QPainterPath toQPath(const gfx::Path& path) {
        QPainterPath out;
        bool open = false;
        for (const gfx::Path::Element& e : path.elements()) {
            const QRectF box(e.left, e.top, e.right - e.left, e.bottom - e.top);
            switch (e.kind) {
            case gfx::Path::Element::Kind::Move:
                out.moveTo(e.points[0].x, e.points[0].y);
                open = true;
                break;
            case gfx::Path::Element::Kind::Line:
                open ? out.lineTo(e.points[0].x, e.points[0].y) : out.moveTo(e.points[0].x, e.points[0].y);
                open = true;
                break;
            case gfx::Path::Element::Kind::Cubic:
                out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                            e.points[2].y);
                open = true;
                break;
            case gfx::Path::Element::Kind::Arc:
                if (!open)
                    out.arcMoveTo(box, -e.startAngle);
                out.arcTo(box, -e.startAngle, -e.sweepAngle);
                open = true;
                break;
            case gfx::Path::Element::Kind::Ellipse:
                out.addEllipse(box);
                open = false;
                break;
            case gfx::Path::Element::Kind::Close:
                out.closeSubpath();
                open = false;
                break;
            case gfx::Path::Element::Kind::Text: {
                const QFont font = platform::ui::toQFont(e.font);
                const QFontMetricsF metrics(font);
                double y = e.points[0].y + metrics.ascent();
                for (const QString& line : QString::fromStdString(e.text).split(QLatin1Char('\n'))) {
                    out.addText(e.points[0].x, y, font, line);
                    y += metrics.lineSpacing();
                }
                open = false;
                break;
            }
            }
        }
        return out;
    }

    gfx::Dc& m_real;
    bool m_antiAlias = false;
    gfx::PointF m_shift{};
    double m_rotation = 0;
    gfx::PointF m_rotationCentre{};
    QRect m_clip;
    int m_stretchMode = 0;
};

/// The replay: every operation straight to QPainter.
void replay(QPainter& p, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        p.setRenderHint(QPainter::Antialiasing, op.antiAlias);
        p.setTransform(op.transform);
        if (op.clip.isValid())
            p.setClipRect(op.clip);
        else
            p.setClipping(false);
        switch (op.kind) {
        case Op::Stroke:
            p.strokePath(op.path, op.pen);
            break;
        case Op::Polyline:
            p.setPen(op.pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(op.points);
            break;
        case Op::Polygon:
            p.setPen(op.pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(op.points);
            break;
        case Op::Fill:
            p.fillPath(op.path, op.brush);
            break;
        case Op::FillRect:
            p.fillRect(op.rect, op.brush);
            break;
        case Op::Pixels:
            p.setPen(op.pen);
            p.drawPoints(op.points);
            break;
        case Op::Picture:
            p.setRenderHint(QPainter::SmoothPixmapTransform, op.smooth);
            p.setCompositionMode(op.replace ? QPainter::CompositionMode_Source
                                            : QPainter::CompositionMode_SourceOver);
            p.drawImage(op.rect, op.picture);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        case Op::Text:
            p.setRenderHint(QPainter::TextAntialiasing, op.antiAlias);
            p.setFont(op.font);
            p.setPen(op.pen);
            p.drawText(op.textBox, op.textFlags, op.text);
            break;
        }
    }
}

/// The pixels within one of a one-pixel plain line of the replay (its cosmetic strokes).
QImage thinLineNeighbourhood(const std::vector<Op>& ops) {
    QImage lines(kSide, kSide, QImage::Format_Grayscale8);
    lines.fill(0);
    {
        QPainter p(&lines);
        for (const Op& op : ops) {
            const bool thin = !op.antiAlias && op.pen.widthF() == 0 &&
                              (op.kind == Op::Stroke || op.kind == Op::Polyline || op.kind == Op::Polygon);
            if (!thin)
                continue;
            p.setTransform(op.transform);
            p.setPen(QPen(Qt::white, 0));
            p.setBrush(Qt::NoBrush);
            if (op.kind == Op::Stroke)
                p.drawPath(op.path);
            else if (op.kind == Op::Polyline)
                p.drawPolyline(op.points);
            else
                p.drawPolygon(op.points);
        }
    }
    QImage near(kSide, kSide, QImage::Format_Grayscale8);
    near.fill(0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (lines.constScanLine(y)[x])
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < kSide && y + dy < kSide)
                            near.scanLine(y + dy)[x + dx] = 255;
    return near;
}

/// A 12-bit ramp under the regions, so that they measure.
std::unique_ptr<ZubImage> rampPixels() {
    auto pixels = ZubImage::create(2, {kSide, kSide}, 1, 12, 16, false, false, 0, 0, 1, nullptr, 0, nullptr,
                                   8, nullptr, 0, false);
    util::BufferPtr<std::uint8_t> guard(pixels->pixelBuffer());
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(guard.get() +
                                                     static_cast<std::size_t>(y) * pixels->bytesPerRow());
        for (int x = 0; x < kSide; ++x)
            row[x] = static_cast<std::uint16_t>((x + 3 * y) % 4096);
    }
    return pixels;
}

/// The image record the set is drawn for, at zoom 1 over the whole picture, with the mix read.
struct Scene {
    Scene(const std::string& text, bool ultrasound)
        : image(ultrasound ? &annotbench::echoStudy() : nullptr, false, 0) {
        registerClientAnnotationKinds();
        image.setStoredSize(kSide, kSide);
        image.setZoom(0, 1.0, true);
        image.setPixelImage(rampPixels());
        if (ultrasound) {
            image.setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
            image.setUltrasoundRegions(annotbench::echoRegions());
        }
        IniFileManager ini;
        ini.parseText(text.data(), static_cast<int>(text.size()));
        image.loadAnnotations(ini);
        set = dynamic_cast<Annotation*>(image.getAnnotation(false));
        // The measured kinds show their values on one line, as a viewer showing labels sets it.
        formatter = measuretest::makeFormatter();
        formatter.displayMode = 1;
    }
    void draw(gfx::Dc* dc, bool antiAlias) {
        set->draw(antiAlias, dc, &image, &formatter, true, false, nullptr);
    }

    ImageInfo image;
    Annotation* set = nullptr;
    MeasureLabelFormatter formatter;
};

/// Scene 0: the mix of the line, point and region kinds; 1: the ultrasound image's echo kinds.
Scene& scene(std::int64_t which) {
    static Scene mix(annotbench::mixText(), false);
    static Scene echo(annotbench::echoText(), true);
    return which == 0 ? mix : echo;
}

void BM_SetDraw(benchmark::State& state) {
    const bool aa = state.range(0) != 0;
    startGdiplus(true);
    Scene& s = scene(state.range(1));
    gfx::Bitmap surface(kSide, kSide, kBackground);
    auto dc = gfx::createMemoryDc(surface);
    // The first draw measures the results; the timed ones draw what the objects keep.
    s.draw(dc.get(), aa);
    long blocks = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        s.draw(dc.get(), aa);
        dc->flush();
        blocks += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(surface.data());
    }
    state.counters["allocs_per_draw"] = double(blocks) / double(state.iterations());
    state.counters["objects"] = s.set ? s.set->getCount() : 0;
}

void BM_SetDrawQPainterReplay(benchmark::State& state) {
    const bool aa = state.range(0) != 0;
    startGdiplus(true);
    Scene& s = scene(state.range(1));
    // Ours once, recorded on the way.
    gfx::Bitmap ours(kSide, kSide, kBackground);
    std::vector<Op> ops;
    {
        // A first draw measures the results, as the timed draws find them.
        gfx::Bitmap scratch(kSide, kSide, kBackground);
        s.draw(gfx::createMemoryDc(scratch).get(), aa);
        auto real = gfx::createMemoryDc(ours);
        RecordingForwardDc forward(*real);
        s.draw(&forward, aa);
        real->flush();
        ops = std::move(forward.ops);
    }
    gfx::Bitmap theirs(kSide, kSide, kBackground);
    {
        QImage image = platform::ui::wrapBitmap(theirs);
        QPainter p(&image);
        replay(p, ops);
    }
    // Where the two differ, and how much of it lies beside the one-pixel plain lines: Qt's
    // cosmetic stroker orders a segment by its longer axis and leaves out its lower end (GDI
    // the last one drawn) and breaks half-pixel ties its own way.
    const QImage nearThin = thinLineNeighbourhood(ops);
    long differing = 0, differingElsewhere = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((ours.row(y)[x] & 0xFFFFFFu) != (theirs.row(y)[x] & 0xFFFFFFu)) {
                ++differing;
                differingElsewhere += nearThin.constScanLine(y)[x] == 0;
            }
    QImage image = platform::ui::wrapBitmap(theirs);
    QPainter p(&image);
    for (auto _ : state) {
        replay(p, ops);
        benchmark::DoNotOptimize(theirs.data());
    }
    state.counters["ops"] = double(ops.size());
    state.counters["texts"] =
        double(std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op.kind == Op::Text; }));
    state.counters["differing_pixels"] = double(differing);
    state.counters["differing_off_thin_lines"] = double(differingElsewhere);
}

/// Plain and smoothed, on each scene.
void scenes(benchmark::internal::Benchmark* b) {
    for (int which = 0; which < 2; ++which)
        for (int aa = 0; aa < 2; ++aa)
            b->Args({aa, which});
}

/// A mouse move over the set: each object asked for its hit code from the top one down until one
/// answers, at 256 places over the picture (most hit nothing, so all 1,000 objects are asked).
void BM_MouseMove(benchmark::State& state) {
    startGdiplus(true);
    Scene& s = scene(0);
    gfx::Bitmap surface(kSide, kSide, kBackground);
    s.draw(gfx::createMemoryDc(surface).get(), false);
    constexpr int kGrid = 16;
    long hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                const gfx::Point at{37 + x * kSide / kGrid, 41 + y * kSide / kGrid};
                for (int i = s.set->getCount() - 1; i >= 0; --i)
                    if (s.set->getAt(i)->hitTest(&s.image, at, 0, -1) != 0) {
                        ++hits;
                        break;
                    }
            }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.counters["time_per_move"] =
        benchmark::Counter(double(state.iterations()) * kGrid * kGrid,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SetDraw)->Apply(scenes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDrawQPainterReplay)->Apply(scenes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMillisecond);

} // namespace
