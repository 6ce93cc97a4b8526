// The labelling kinds on a sheet, labels.png: every kind read from its stored section onto an
// image record of 1000 × 1000 pixels and drawn as a finished object, in three rows: the image
// upright, turned by 90 degrees, and mirrored. Each cell shows the record at a quarter of its
// size.
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "annotclin/LabelKinds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/PainterDc.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kImageSize = 1000;
constexpr double kZoom = 0.25;
constexpr int kCell = 250;
constexpr gfx::ColorRef kBackground = gfx::makeRgb(40, 40, 40);

/// One section of each kind, in image pixels of the 1000 × 1000 record.
const std::vector<std::string>& kindSections() {
    static const std::vector<std::string> sections = {
        // A lumbar chain of five labelled arrows pointing at the vertebrae.
        "TYPE=spine\nDIRECTION=Top\nSTART_LABEL=23\nARROW=2\nFONTSIZE=400\n"
        "PTS:1=420,820\nPTE:1=600,820\nLABEL:1=L5\nPTS:2=420,660\nPTE:2=600,660\nLABEL:2=L4\n"
        "PTS:3=420,500\nPTE:3=600,500\nLABEL:3=L3\nPTS:4=420,340\nPTE:4=600,340\nLABEL:4=L2\n"
        "PTS:5=420,180\nPTE:5=600,180\nLABEL:5=L1\n",
        // A thoracic chain of circles with their labelled arrows; only the current circle's
        // outline shows, and a finished chain has none current.
        "TYPE=spine2\nDIRECTION=Bottom\nSTART_LABEL=8\nARROW=0\nARROWLENGTH=160\nFONTSIZE=400\n"
        "LABEL:1=T2\nRECT:1=380,120,480,220\nLABEL:2=T3\nRECT:2=390,300,490,400\n"
        "LABEL:3=T4\nRECT:3=400,480,500,580\nLABEL:4=T5\nRECT:4=410,660,510,760\n",
    };
    return sections;
}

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
    const std::string text = "[ANT:1]\nCOLOR=255,220,0\nLINEWIDTH=2\n" + section;
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    auto record = recordFor(view);
    Annotation set;
    gfx::Bitmap bitmap(kCell, kCell, kBackground);
    std::unique_ptr<gfx::Dc> dc = gfx::createMemoryDc(bitmap);
    if (AntObject* ant = set.loadAntObject(ini, "ANT:1", "gallery")) {
        ant->draw(true, dc.get(), record.get(), nullptr, 0, false, 1, -1);
    }
    dc->flush();
    return platform::ui::wrapBitmap(bitmap).copy();
}

} // namespace

bool saveLabelSheet(const std::string& path) {
    util::loadMessageTable("en");
    installAnnotationSets();
    registerLabelAnnotations();
    const std::vector<std::string>& sections = kindSections();
    QImage sheet(static_cast<int>(sections.size()) * kCell, static_cast<int>(std::size(kViews)) * kCell,
                 QImage::Format_RGB32);
    sheet.fill(Qt::black);
    {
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
