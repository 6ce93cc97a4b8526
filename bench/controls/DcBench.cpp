// Our Dc against the same drawing done with QPainter directly: the cost of the GDI-like layer
// over a 1280 × 800 surface (fills, a gradient, text, a stretched picture, a frame).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cstring>

#include "platform/gfx/Dc.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"

namespace gfx = platform::gfx;

namespace {

// Draws one scene, 40 bands of fill, gradient, text, scaled picture and frame, once through the Dc
// and once through a bare QPainter, and times both. The two drawing functions go through the same
// steps in the same order at the same coordinates, so a change to one needs the matching change in
// the other. Both benchmarks make the surface and the picture before the loop but create the Dc or
// painter inside it, so that set-up counts in the time.
constexpr int kWidth = 1280, kHeight = 800, kRows = 40;

// The channels stay within a byte: at most 63 * 4 = 252, 47 * 5 = 235 and 63 * 3 = 189. A larger
// picture would need smaller factors.
gfx::Bitmap picture() {
    gfx::Bitmap b(64, 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            b.setPixel(x, y, gfx::makeRgb(x * 4, y * 5, (x ^ y) * 3));
        }
    }
    return b;
}

gfx::LOGFONT uiFont() {
    gfx::LOGFONT lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "MS UI Gothic");
    return lf;
}

void drawWithDc(gfx::Dc& dc, const gfx::Bitmap& pic) {
    dc.setFont(uiFont());
    dc.setBkMode(gfx::TRANSPARENT);
    for (int row = 0; row < kRows; ++row) {
        // 800 / 40 makes bands 20 pixels high, and the literal 20s below rely on it; another row
        // count would leave gaps or overlaps.
        const int top = row * (kHeight / kRows);
        dc.fillRect({0, top, kWidth, top + 20},
                    row % 2 ? gfx::makeRgb(255, 255, 255) : gfx::makeRgb(240, 244, 250));
        dc.gradientFill({0, top, 200, top + 20}, gfx::makeRgb(30, 90, 200), gfx::makeRgb(120, 200, 255), 0);
        gfx::Rect cell{210, top, 600, top + 20};
        dc.drawText("\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E 20240102 CT", cell,
                    gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_NOPREFIX);
        dc.stretchBlt({610, top, 650, top + 20}, pic, {0, 0, 64, 48});
        dc.frameRect({0, top, kWidth, top + 20}, gfx::makeRgb(200, 200, 200));
    }
}

void drawWithPainter(QPainter& p, const QImage& pic, const QFont& font) {
    p.setFont(font);
    for (int row = 0; row < kRows; ++row) {
        const int top = row * (kHeight / kRows);
        p.fillRect(QRect(0, top, kWidth, 20), row % 2 ? QColor(255, 255, 255) : QColor(240, 244, 250));
        // The end point is 199, the last of the 200 pixel columns filled below.
        QLinearGradient g(0, top, 199, top);
        g.setColorAt(0, QColor(30, 90, 200));
        g.setColorAt(1, QColor(120, 200, 255));
        p.fillRect(QRect(0, top, 200, 20), g);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRect(210, top, 390, 20), Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromUtf8("\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E 20240102 CT"));
        p.drawImage(QRect(610, top, 40, 20), pic, QRect(0, 0, 64, 48));
        const QColor frame(200, 200, 200);
        // Four one-pixel strips inside the band make the frame; top + 19 is its last line.
        p.fillRect(QRect(0, top, kWidth, 1), frame);
        p.fillRect(QRect(0, top + 19, kWidth, 1), frame);
        p.fillRect(QRect(0, top, 1, 20), frame);
        p.fillRect(QRect(kWidth - 1, top, 1, 20), frame);
    }
}

void BM_OurDc(benchmark::State& state) {
    gfx::Bitmap surface(kWidth, kHeight);
    const gfx::Bitmap pic = picture();
    for (auto _ : state) {
        auto dc = gfx::createMemoryDc(surface);
        drawWithDc(*dc, pic);
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_QPainterPeer(benchmark::State& state) {
    gfx::Bitmap surface(kWidth, kHeight);
    const gfx::Bitmap pic = picture();
    // Picture and font are converted once, outside the timed loop, while drawWithDc sets its font
    // from a LOGFONT in every pass.
    const QImage picImage = platform::ui::wrapBitmap(pic);
    const QFont font = platform::ui::toQFont(uiFont());
    for (auto _ : state) {
        QImage image = platform::ui::wrapBitmap(surface);
        QPainter p(&image);
        drawWithPainter(p, picImage, font);
        // Painting ends before the pixels are handed to DoNotOptimize and before image goes out of
        // scope.
        p.end();
        benchmark::DoNotOptimize(surface.data());
    }
}

BENCHMARK(BM_OurDc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPeer)->Unit(benchmark::kMillisecond);

} // namespace
