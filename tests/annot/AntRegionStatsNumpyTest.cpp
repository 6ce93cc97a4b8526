// The region annotations read from their file sections measure the mean and SD that numpy
// computes over the same pixels: each kind hands the statistics its geometry at its own rate,
// magnification and turn. The image is shown at zoom 2 with a magnification of 1.25.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntObject.h"
#include "core/settings/IniFileManager.h"
#include "image/Phantom.h"
#include "measure/MeasureROI.h"
#include "records/image/ImageAttribute.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace ant_region_stats_numpy_test {

constexpr int kWidth = 240;
constexpr int kHeight = 200;

/// A CR record of random 12-bit values, 0.5 mm pixels, magnification 1.25, at zoom 2; the
/// values also go to a file numpy reads.
std::unique_ptr<ImageInfo> randomImage(const std::string& rawPath) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setAttribute(ImageAttribute::PixelSpacingRow, "0.5");
    image->setAttribute(ImageAttribute::PixelSpacingColumn, "0.5");
    image->setAttribute(ImageAttribute::Modality, "CR");
    image->setHeaderMode(ImageInfo::kAttributeHeaderMode);
    image->getAttributeHeader()->magnification = 1.25;
    std::mt19937 random(49);
    std::uniform_int_distribution<int> value(0, 4095);
    std::vector<std::uint16_t> stored(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::uint16_t& v : stored)
        v = static_cast<std::uint16_t>(value(random));
    image->setPixelImage(kytest::makePhantom(kWidth, kHeight, 1, 12, false, [&](int x, int y, int) {
        return stored[static_cast<std::size_t>(y) * kWidth + x];
    }));
    image->setStoredSize(kWidth, kHeight);
    image->setZoom(0, 2.0, true);
    std::ofstream(rawPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size() * 2));
    return image;
}

struct Case {
    const char* name;
    std::string section;
    /// The region in image pixels as numpy builds it: "P x y x y …" (even-odd polygon) or
    /// "E left top right bottom angle cx cy" (the ellipse inscribed, turned about (cx, cy)).
    std::string pixels;
};

/// Stored units at RATE 2 and JSCALE 1.25 are image pixels × 2; at JSCALE 0 (none recorded)
/// the magnification is taken out of them: RATE 2.5 gives the same pixels.
const std::vector<Case> kCases = {
    {"polygon",
     "TYPE=polygonMeasure\nCLOSE=true\nPT:1=40,40\nPT:2=400,60\nPT:3=200,180\nPT:4=440,360\nPT:5=60,300\n",
     "P 20 20 200 30 100 90 220 180 30 150"},
    {"turned rectangle", "TYPE=rectMeasure\nRECT=80,80,360,300\nOBJ_CENTER=220,190\nOBJ_DEGREE=30\n",
     "R 40 40 180 150 30 110 95"},
    {"rectangle without a recorded magnification",
     "TYPE=rectMeasure\nRECT=100,50,350,300\nJSCALE=0\nRATE=2.5\n", "R 50 25 175 150 0 0 0"},
    {"ellipse", "TYPE=circleMeasure\nRECT=60,40,400,342\n", "E 30 20 200 171 0 0 0"},
    {"turned ellipse", "TYPE=circleMeasure\nRECT=60,40,400,342\nOBJ_CENTER=230,191\nOBJ_DEGREE=30\n",
     "E 30 20 200 171 30 115 96"},
    {"free outline",
     "TYPE=freelineMeasure\nPT:1=20,30\nPT:2=300,20\nPT:3=420,200\nPT:4=260,380\nPT:5=180,220\nPT:6=40,360\n",
     "P 10 15 150 10 210 100 130 190 90 110 20 180"},
    {"precise circle, at RATE alone",
     "TYPE=precisecircleMeasure\nRECT=100,100,180,180\nVALTYPE=0\nVALUE=20\n", "E 50 50 90 90 0 0 0"},
};

const char* const kReference = "import sys\nsys.path.insert(0, '" KY_SOURCE_DIR "/tests/support')\n"
                               R"(import numpy as np
from region_masks import ellipse, polygon, turned

raw, w, h = sys.stdin.readline().split()
stored = np.fromfile(raw, dtype='<u2').reshape(int(h), int(w)).astype(np.float64)
Y, X = np.mgrid[0:int(h), 0:int(w)].astype(np.float64)
for line in sys.stdin:
    f = line.split()
    v = [float(x) for x in f[1:]]
    if f[0] == 'P':
        mask = polygon(X, Y, list(zip(v[0::2], v[1::2])))
    elif f[0] == 'E':
        mask = ellipse(X, Y, *v)
    else:
        l, t, r, b, angle, cx, cy = v
        mask = polygon(X, Y, turned([(l, t), (r, t), (r, b), (l, b)], angle, cx, cy))
    values = stored[mask]
    print(values.size, repr(values.mean()), repr(values.std()))
)";

TEST(AntRegionStatsNumpy, EachRegionKindMeasuresThePixelsItCovers) {
    if (kytest::runPython("import numpy").exitCode != 0) {
        KY_SKIP_WITHOUT_PEER("python3-numpy is not installed");
    }
    installAnnotationSets();
    kytest::TempDir folder;
    const std::string raw = folder.path() + "/values.raw";
    const auto image = randomImage(raw);
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(kCases.size()) + "\n";
    std::ostringstream input;
    input << raw << ' ' << kWidth << ' ' << kHeight << '\n';
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const std::string& section = kCases[i].section;
        const bool ownRate = section.find("RATE=") != std::string::npos;
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + (ownRate ? "" : "RATE=2\nJSCALE=1.25\n") + section;
        input << kCases[i].pixels << '\n';
    }
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    image->loadAnnotations(ini);
    auto* set = dynamic_cast<Annotation*>(image->getAnnotation(false));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getCount(), static_cast<int>(kCases.size()));

    const kytest::RunResult numpy = kytest::runPython(kReference, input.str());
    ASSERT_EQ(numpy.exitCode, 0) << numpy.err;
    std::istringstream answers(numpy.out);
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        std::size_t count = 0;
        double mean = 0, sd = 0;
        ASSERT_TRUE(answers >> count >> mean >> sd) << kCases[i].name;
        auto* result =
            dynamic_cast<MeasureROI*>(set->getAt(static_cast<int>(i))->getMeasureResult(image.get(), 0));
        ASSERT_NE(result, nullptr) << kCases[i].name;
        ASSERT_NE(result->getPixelValues(), nullptr) << kCases[i].name;
        EXPECT_GT(count, 1000u) << kCases[i].name;
        EXPECT_EQ(result->getPixelValues()->size(), count) << kCases[i].name;
        EXPECT_NEAR(result->getMean(), mean, 1e-9 * mean) << kCases[i].name;
        EXPECT_NEAR(result->getSd(), sd, 1e-9 * sd) << kCases[i].name;
    }
}

} // namespace ant_region_stats_numpy_test
