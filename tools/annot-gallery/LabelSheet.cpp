// The labelling kinds on a sheet, labels.png: a spine chain, texts, a stamp, a template and a
// bitmap read from their stored sections onto an image record of 1000 × 1000 pixels and drawn
// as finished objects, in three rows: the image upright, turned by 90 degrees, and mirrored.
// Each cell shows the record at a quarter of its size. The bitmap's picture is written beside
// the sheet.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KindSheet.h"
#include "annot/AnnotationSets.h"
#include "annotclin/LabelKinds.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/Messages.h"
#include "platform/gfx/Bitmap.h"

namespace gfx = platform::gfx;

namespace {

/// A 24 × 24 arrow mark, one bit a pixel, as a stamp section carries it.
std::string arrowStampBits() {
    std::string hex;
    for (int y = 0; y < 24; ++y) {
        unsigned row = 0;
        for (int x = 0; x < 24; ++x) {
            const bool head = y < 12 && x >= 12 - y && x <= 11 + y;
            const bool shaft = y >= 12 && x >= 8 && x < 16;
            row = row << 1 | (head || shaft ? 1u : 0u);
        }
        char word[9];
        std::snprintf(word, sizeof word, "%06X00", row);
        hex += word;
    }
    return hex;
}

/// A picture for the bitmap: a gradient with a frame, saved as a .bmp file.
bool writeLogo(const std::string& path) {
    gfx::Bitmap logo(160, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool frame = x < 4 || y < 4 || x >= 156 || y >= 76;
            logo.setPixel(x, y, frame ? gfx::makeRgb(255, 255, 255) : gfx::makeRgb(x * 255 / 160, 90, y * 3));
        }
    }
    CBitmapEx picture;
    return picture.attach(std::move(logo)) && picture.saveBitmap(path);
}

/// One section of each kind, in stored units of the 1000 × 1000 record at zoom 1.
std::vector<std::string> labelSheetKindSections(const std::string& logoPath) {
    return {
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
        "TYPE=text\nCAPTION=Left knee%CR%lateral\nPOINT=150,400\nFONTSIZE=360\n",
        "TYPE=text\nCAPTION=filled text  \nPOINT=200,600\nFONTSIZE=320\nFILL=true\n",
        "TYPE=stamp\nRECT=300,300,700,700\nOBJ_DEGREE=20\nCX=24\nCY=24\nSTAMP=" + arrowStampBits() + "\n",
        "TYPE=template\nOBJ_CENTER=500,500\nDEG=30\nSUB=true\nDESCRIPTION=stem<br>size 3\nSPACING=1\n"
        "SHAPE:1=-300,-100,300,-100,300,100,-300,100,-300,-100\nSHAPE:2=-200,0,0,-60,200,0\n"
        "LINE:1=0,-250,0,250\nOUTER=-320,-260,320,260\n",
        "TYPE=bitmap\nRECT=200,300,800,600\nPATH=" + logoPath + "\n",
    };
}

} // namespace

bool saveLabelSheet(const std::string& path) {
    util::loadMessageTable("en");
    installAnnotationSets();
    registerLabelAnnotations();
    const std::string logo = (std::filesystem::path(path).parent_path() / "labels-logo.bmp").string();
    return writeLogo(logo) && saveKindSheet(labelSheetKindSections(logo), path);
}
