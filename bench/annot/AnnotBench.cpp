// The primitives on a 2048 × 2048 RGB32 picture, smoothed and plain, 10,000 calls each, against
// the same figures drawn by QPainter directly on the same picture; and the ".at5" store: 1,000
// sections of 20 keys and one "PT:%d" section of 10,000 keys parsed and written by
// IniFileManager, against configparser reading, iterating and writing it in a python3 child
// of the same run (its own time, measured in the child, is reported as manual time); and 1,000
// line, point and region annotations of an ".at5" file read through the type factory onto an
// image record and saved again, against configparser on the same file.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AnnotMix.h"
#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annotclin/AntFreeQLV.h"
#include "annotclin/ClientAnnotationKinds.h"
#include "core/settings/IniFileManager.h"
#include "dicom/Uids.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kSide = 2048;
constexpr int kCalls = 10000;
constexpr ColorRef kColor = gfx::makeRgb(255, 220, 0);

enum Figure { Line, Polygon, Curve, Arrow, Ellipse, Text };

PointList polygonAt(int i) {
    PointList points;
    for (int k = 0; k < 20; ++k) {
        // An outline of annotation size (about 150 pixels) somewhere on the picture.
        const int x = 50 + (i * 17) % 1800, y = 50 + (i * 29) % 1800;
        points.push_back({x + (k * 37) % 150, y + (k * 53) % 150});
    }
    return points;
}

void drawOurs(gfx::Dc* dc, Figure figure, bool aa, int i) {
    const int x = 50 + (i * 17) % 1900, y = 50 + (i * 29) % 1900;
    switch (figure) {
    case Line:
        drawLine(aa, dc, LineSegment(x, y, x + 80, y + 40), false, kColor, 2, plain, 0, 0, 0, {});
        break;
    case Polygon:
        drawPolygon(aa, dc, polygonAt(i), true, false, kColor, 2, plain, 0, 0, 0, {});
        break;
    case Curve:
        drawCurve(aa, dc, polygonAt(i), false, false, kColor, 2, plain, 0, 0, 0, {});
        break;
    case Arrow:
        drawArrow(aa, dc, LineSegment(x, y, x + 80, y + 40), kHeadTriangle, 20, 15, false, false, kColor, 2,
                  plain, 0, 0, {});
        break;
    case Ellipse:
        drawEllipse(aa, dc, {x, y, x + 80, y + 50}, false, kColor, 2, plain, false, 0, 0, 0, {});
        break;
    case Text: {
        static const gfx::LOGFONT font = [] {
            gfx::LOGFONT lf{};
            lf.lfHeight = -16;
            return lf;
        }();
        drawText(aa, dc, {x, y}, &font, "12.34 mm", 0, false, kColor, plain, 0, 0, {});
        break;
    }
    }
}

/// The same figure with QPainter on the picture.
void drawPeer(QPainter& p, Figure figure, bool aa, int i, const QFont& font) {
    const int x = 50 + (i * 17) % 1900, y = 50 + (i * 29) % 1900;
    p.setRenderHint(QPainter::Antialiasing, aa);
    p.setRenderHint(QPainter::TextAntialiasing, aa);
    const QColor colour(255, 220, 0);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (figure) {
    case Line:
        p.drawLine(x, y, x + 80, y + 40);
        break;
    case Polygon:
    case Curve: {
        QPolygon polygon;
        for (const gfx::Point& q : polygonAt(i)) {
            polygon << QPoint(q.x, q.y);
        }
        if (figure == Polygon) {
            p.drawPolygon(polygon);
        } else {
            QPainterPath path;
            path.moveTo(polygon[0]);
            for (int k = 1; k < polygon.size(); ++k) {
                const QPointF a = polygon[k - 1], b = polygon[k];
                path.cubicTo(a + (b - a) / 3, b - (b - a) / 3, b);
            }
            p.drawPath(path);
        }
        break;
    }
    case Arrow: {
        p.setBrush(colour);
        p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 19, y + 5), QPoint(x + 12, y + 18)}));
        p.drawLine(x + 15, y + 11, x + 80, y + 40);
        break;
    }
    case Ellipse:
        p.drawEllipse(QRect(x, y, 80, 50));
        break;
    case Text:
        p.setFont(font);
        p.drawText(QRectF(x, y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, "12.34 mm");
        break;
    }
}

void BM_Primitive(benchmark::State& state) {
    const auto figure = static_cast<Figure>(state.range(0));
    const bool aa = state.range(1) != 0;
    startGdiplus(true);
    gfx::Bitmap surface(kSide, kSide);
    auto dc = gfx::createMemoryDc(surface);
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            drawOurs(dc.get(), figure, aa, i);
        }
        dc->flush();
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_QPainterPeer(benchmark::State& state) {
    const auto figure = static_cast<Figure>(state.range(0));
    const bool aa = state.range(1) != 0;
    gfx::Bitmap surface(kSide, kSide);
    QImage image = platform::ui::wrapBitmap(surface);
    gfx::LOGFONT lf{};
    lf.lfHeight = -16;
    const QFont font = platform::ui::toQFont(lf);
    QPainter p(&image);
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            drawPeer(p, figure, aa, i, font);
        }
        benchmark::DoNotOptimize(surface.data());
    }
}

void figures(benchmark::internal::Benchmark* b) {
    for (int figure = Line; figure <= Text; ++figure) {
        for (int aa = 0; aa < 2; ++aa) {
            b->Args({figure, aa});
        }
    }
}

BENCHMARK(BM_Primitive)->Apply(figures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QPainterPeer)->Apply(figures)->Unit(benchmark::kMillisecond)->Iterations(1);

/// The store's text: 1,000 sections of 20 keys, then one section of 10,000 "PT:%d" keys.
const std::string& storeText() {
    static const std::string text = [] {
        std::string t;
        for (int s = 1; s <= 1000; ++s) {
            t += "[ANT:" + std::to_string(s) + "]\n";
            for (int k = 0; k < 20; ++k) {
                t += "KEY" + std::to_string(k) + "=" + std::to_string(s * 31 + k) + ",12,34\n";
            }
        }
        t += "[ANT:POINTS]\n";
        for (int k = 0; k < 10000; ++k) {
            t += "PT:" + std::to_string(k) + "=" + std::to_string(k % 512) + "," + std::to_string(k / 512) +
                 "\n";
        }
        return t;
    }();
    return text;
}

void BM_StoreOurs(benchmark::State& state) {
    const std::string& text = storeText();
    for (auto _ : state) {
        IniFileManager ini;
        ini.parseText(text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(ini.getString("ANT:POINTS", "PT:9999", ""));
        const std::string out = ini.toString();
        benchmark::DoNotOptimize(out.data());
    }
}

/// Times configparser reading, iterating and writing the file in a python3 child (its own
/// measurement, reported as manual time).
void runConfigParser(benchmark::State& state, const std::string& path) {
    const std::string script =
        "import configparser,io,time,sys\n"
        "t=open(sys.argv[1]).read()\n"
        "s=time.perf_counter()\n"
        "p=configparser.ConfigParser(interpolation=None,delimiters=('=',),strict=True)\n"
        "p.optionxform=str\n"
        "p.read_string(t)\n"
        "n=sum(1 for sec in p.sections() for k in p[sec])\n"
        "o=io.StringIO(); p.write(o)\n"
        "print(time.perf_counter()-s)\n";
    const std::string scriptPath = "/tmp/ky-annot-bench-store.py";
    std::ofstream(scriptPath) << script;
    for (auto _ : state) {
        FILE* child = popen(("/usr/bin/python3 " + scriptPath + " " + path).c_str(), "r");
        double seconds = 0;
        if (!child || std::fscanf(child, "%lf", &seconds) != 1) {
            state.SkipWithError("python3 child failed");
        }
        if (child) {
            pclose(child);
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StoreConfigParser(benchmark::State& state) {
    const std::string path = "/tmp/ky-annot-bench-store.ini";
    std::ofstream(path) << storeText();
    runConfigParser(state, path);
}

BENCHMARK(BM_StoreOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreConfigParser)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

/// The store's text of a scene: 0 the line, point and region kinds, 1 the echo kinds.
const std::string& kindsText(std::int64_t which) {
    return which == 0 ? annotbench::mixText() : annotbench::echoText();
}

/// Parsing, the factory building the objects on an image record (an ultrasound one for the echo
/// kinds), and saving them again.
void BM_KindsStore(benchmark::State& state) {
    registerClientAnnotationKinds();
    const std::string& text = kindsText(state.range(0));
    for (auto _ : state) {
        IniFileManager in;
        in.parseText(text.data(), static_cast<int>(text.size()));
        ImageInfo image(state.range(0) == 1 ? &annotbench::echoStudy() : nullptr, false, 0);
        image.setStoredSize(2048, 2048);
        if (state.range(0) == 1) {
            image.setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
            image.setUltrasoundRegions(annotbench::echoRegions());
        }
        image.loadAnnotations(in);
        IniFileManager out;
        image.saveAnnotations(out, false, 0, "", nullptr);
        const std::string saved = out.toString();
        benchmark::DoNotOptimize(saved.data());
    }
}

/// configparser reading, iterating and writing the same file in a python3 child; its own time.
void BM_KindsConfigParser(benchmark::State& state) {
    const std::string path = "/tmp/ky-annot-bench-kinds-" + std::to_string(state.range(0)) + ".at5";
    std::ofstream(path) << kindsText(state.range(0));
    runConfigParser(state, path);
}

BENCHMARK(BM_KindsStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindsConfigParser)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

/// One point drag of a left-ventricle outline on a 512 × 512 ultrasound frame whose series
/// holds both phases: the end of the drag, the new measurement, the series copy made again and
/// the partner's copy measured with the new volume.
void BM_QlvPointDrag(benchmark::State& state) {
    constexpr int kFrame = 512;
    installAnnotationSets();
    StudyInfo study(kSourceRegistered);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    const auto frame = [&](const char* sop) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, sop);
        image->setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
        image->setStoredSize(kFrame, kFrame);
        image->setZoom(0, 1.0, true);
        image->setPixelImage(ZubImage::create(2, {kFrame, kFrame}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0,
                                              nullptr, 8, nullptr, 0, false));
        image->setUltrasoundRegions({{0.02, 0.02, 0, 0, 1, 0, 0, kFrame, kFrame}});
        series->addImage(image);
        return image;
    };
    // An outline round from one end of the base to the other, 20 points about 20 apart.
    const auto outline = [&](ImageInfo* image, const char* phase, int radius) {
        auto* set = dynamic_cast<Annotation*>(image->getAnnotation(true));
        auto made = std::make_unique<AntFreeQLV>(phase);
        std::vector<gfx::Point> points;
        for (int k = 0; k < 20; ++k) {
            const double a = 2.0 + 5.1 * k / 19;
            points.push_back(
                {256 + static_cast<int>(radius * std::cos(a)), 300 + static_cast<int>(radius * std::sin(a))});
        }
        made->setPoints(points);
        made->resample(true, 0);
        auto* placed = static_cast<AntFreeQLV*>(set->append(std::move(made)));
        imagerec::updateSeriesQlv(*image, placed);
        return placed;
    };
    ImageInfo* diastole = frame("1.2.3.1");
    ImageInfo* systole = frame("1.2.3.2");
    AntFreeQLV* ed = outline(diastole, "qlv_ed", 150);
    outline(systole, "qlv_es", 110);
    const gfx::Point at = ed->getPoints()[3];
    int side = 1;
    for (auto _ : state) {
        const gfx::Point from = ed->getPoints()[3];
        ed->beginDrag(diastole, from, handle::kBody);
        ed->endDrag(diastole, {at.x + 3 * side, at.y});
        side = -side;
        benchmark::DoNotOptimize(ed->getVolume(diastole));
    }
}

BENCHMARK(BM_QlvPointDrag)->Unit(benchmark::kMicrosecond);

} // namespace
