// The sheets of annotation kinds: stored sections drawn on an upright, a turned and a mirrored
// image record.
#include "KindSheet.h"

#include <QImage>
#include <QPainter>
#include <memory>

#include "annot/Annotation.h"
#include "annot/AntObject.h"
#include "core/settings/IniFileManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/PainterDc.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

// Renders annotation sections into one PNG-style contact sheet, a column for each section and a
// row for each view. saveKindSheet() asks cellOf() for every cell; that parses the section as INI
// text, draws the object on an image record set up by recordFor(), and returns the picture. Cells
// share no state, so one that fails to load leaves the others intact.
constexpr int kImageSize = 1000;
constexpr double kZoom = 0.25;
// The record's size times its zoom: 1000 * 0.25 = 250 pixels.
constexpr int kCell = 250;
constexpr gfx::ColorRef kBackground = gfx::makeRgb(40, 40, 40);

/// The views of the rows: rotation and mirror.
struct View {
    int rotation;
    bool mirrored;
};
constexpr View kViews[] = {{0, false}, {90, false}, {0, true}};

std::unique_ptr<ImageInfo> recordFor(const View& view) {
    auto record = std::make_unique<ImageInfo>(nullptr, false, 0);
    record->setStoredSize(kImageSize, kImageSize);
    record->setZoom(0, kZoom, true);
    record->setRotation(view.rotation, view.mirrored);
    return record;
}

/// One kind drawn on one view, in a cell of its own.
QImage cellOf(const std::string& section, const View& view) {
    // The section header has to come first, as the object is loaded by that name.
    const std::string text = "[ANT:1]\nCOLOR=255,220,0\nLINEWIDTH=2\n" + section;
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    auto record = recordFor(view);
    Annotation set;
    gfx::Bitmap bitmap(kCell, kCell, kBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    // A section that gives no object leaves a cell of plain background.
    if (AntObject* ant = set.loadAntObject(ini, "ANT:1", "gallery")) {
        ant->draw(true, dc.get(), record.get(), nullptr, 0, false, 1, -1);
    }
    // Drawing must be flushed before the bitmap's pixels are read.
    dc->flush();
    // The deep copy outlives the bitmap, which ends with this function.
    return platform::ui::wrapBitmap(bitmap).copy();
}

} // namespace

bool saveKindSheet(const std::vector<std::string>& sections, const std::string& path) {
    QImage sheet(static_cast<int>(sections.size()) * kCell, static_cast<int>(std::size(kViews)) * kCell,
                 QImage::Format_RGB32);
    sheet.fill(Qt::black);
    {
        // The inner scope ends the painter before the sheet is saved.
        QPainter painter(&sheet);
        for (std::size_t row = 0; row < std::size(kViews); ++row) {
            for (std::size_t column = 0; column < sections.size(); ++column) {
                painter.drawImage(static_cast<int>(column) * kCell, static_cast<int>(row) * kCell,
                                  cellOf(sections[column], kViews[row]));
            }
        }
    }
    return sheet.save(QString::fromStdString(path));
}
