// Stamp drawing: 10,000 stamps of a 64 × 64 one-bit picture drawn by AntStamp onto a 2048 × 2048
// RGB32 picture, stretched to 96 × 96 and turned with the object, against QPainter drawing the
// same mono image (QImage::Format_Mono with the same two colours) into the same rectangles with
// the same turn and smoothing, on a picture of the same size in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "annotclin/AntStamp.h"
#include "annotclin/StampItem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/PainterDc.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kSide = 2048;
constexpr int kStamps = 10000;
constexpr int kPicture = 64;
constexpr int kShown = 96;
constexpr ColorRef kColour = gfx::makeRgb(255, 220, 0);

/// A ring with a cross: set and clear pixels in about equal parts.
std::unique_ptr<StampItem> ringItem() {
    auto item = std::make_unique<StampItem>();
    item->setSize(kPicture, kPicture);
    for (int y = 0; y < kPicture; ++y) {
        for (int x = 0; x < kPicture; ++x) {
            const int dx = x - kPicture / 2, dy = y - kPicture / 2;
            const int r2 = dx * dx + dy * dy;
            item->setPixel(x, y, (r2 > 400 && r2 < 900) || std::abs(dx) < 3 || std::abs(dy) < 3);
        }
    }
    return item;
}

gfx::Rect rectAt(int i) {
    const int x = 20 + (i * 37) % (kSide - kShown - 40), y = 20 + (i * 53) % (kSide - kShown - 40);
    return {x, y, x + kShown, y + kShown};
}

int turnAt(int i) {
    return (i * 7) % 60 - 30;
}

/// The stamps at their rectangles and turns, on an image record at zoom 1.
struct Stamps {
    Stamps() : image(nullptr, false, 0) {
        image.setStoredSize(kSide, kSide);
        image.setZoom(0, 1.0, true);
        AntStyle style;
        style.color = kColour;
        for (int i = 0; i < kStamps; ++i) {
            auto stamp = std::make_unique<AntStamp>();
            stamp->setItem(ringItem());
            stamp->setRect(rectAt(i));
            stamp->setStyle(style);
            stamp->transform(turnAt(i), 0, 0);
            stamps.push_back(std::move(stamp));
        }
    }
    ImageInfo image;
    std::vector<std::unique_ptr<AntStamp>> stamps;
};

void BM_StampDraw(benchmark::State& state) {
    startGdiplus(true);
    Stamps s;
    gfx::Bitmap surface(kSide, kSide);
    auto dc = gfx::createMemoryDc(surface);
    for (auto _ : state) {
        for (auto& stamp : s.stamps) {
            stamp->draw(true, dc.get(), &s.image, nullptr, 0, false, 0, -1);
        }
        dc->flush();
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_StampQPainterPeer(benchmark::State& state) {
    const std::unique_ptr<StampItem> item = ringItem();
    QImage mono(item->bits().data(), kPicture, kPicture, item->stride(), QImage::Format_Mono);
    mono.setColorTable(
        {qRgb(0, 0, 0), qRgb(gfx::redOf(kColour), gfx::greenOf(kColour), gfx::blueOf(kColour))});
    gfx::Bitmap surface(kSide, kSide);
    QImage image = platform::ui::wrapBitmap(surface);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (auto _ : state) {
        for (int i = 0; i < kStamps; ++i) {
            const gfx::Rect r = rectAt(i);
            const QPointF centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            p.setTransform(QTransform()
                               .translate(centre.x(), centre.y())
                               .rotate(turnAt(i))
                               .translate(-centre.x(), -centre.y()));
            p.drawImage(QRect(r.left, r.top, kShown, kShown), mono);
        }
        benchmark::DoNotOptimize(surface.data());
    }
}

} // namespace

BENCHMARK(BM_StampDraw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StampQPainterPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
