/*
 * Checks how a profile splits series with videos into subseries, and how site settings map names
 * and decide what counts as a movie. Each video case loads its settings, applies them to the same
 * XA study and compares the resulting layout, the state and the log lines. The site rules live in
 * one instance for the whole process, so the last test puts the defaults back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ProfilesTestSupport.h"
#include "core/messages/Messages.h"
#include "profiles/SiteRules.h"
#include "profiles/SubseriesSettings.h"
#include "records/SubseriesFixture.h"

namespace {

using kytest::FixtureImage;
using kytest::StudyFixture;

// Builds a log line as the tests expect it, with the category padded to 14 characters and the
// message to 53. The widths are minimums, so the longer messages about the order are not cut.
std::string trace(const char* category, const char* message) {
    char line[512];
    std::snprintf(line, sizeof line, "%-14s : %-53s : %s", category, message, "1.2.3.4");
    return line;
}

// One row of the table. A layout lists the groups in display order, as series:images or
// series-subseries:images, so "1-2:4" is image 4 alone in the second subseries of series 1.
struct VideoCase {
    const char* name;
    std::string settings;
    const char* layout;
    // In the table this is 2 where the video rules decide, even when they decide not to split, and
    // 1 where the rules for static images take over.
    int state;
    std::vector<std::string> traces;
};

class VideoMethods : public ::testing::TestWithParam<VideoCase> {
protected:
    void SetUp() override { util::loadMessageTable("en"); }
};

// The profile key joins modality and AE title, XA:ANGIO1. Subseries for static images are switched
// off, so a case that falls back to those rules stays unsplit. The extra text comes last and can
// therefore open a section of its own.
std::string methodSettings(const std::string& method, const std::string& extra = "") {
    return "[PROFILE]\nLIST=XA:ANGIO1,US\n[PROFILE:XA:ANGIO1:SUBSERIES]\nSPLITMOVIEMETHOD=" + method +
           "\n[PROFILE_STILLIMAGE]\nTOTAL=0\n[PROFILE_STILLIMAGE:DEFAULT]\nENABLE_SUBSERIES=false\n" + extra;
}

// An XA study from ANGIO1: series 1 holds stills 1 to 3 (2 and 3 one SOP instance) and the
// multi-frame images 4 and 5; series 2 holds one still image.
TEST_P(VideoMethods, SplitTheVideoSeriesAsTheProfileSays) {
    const VideoCase& c = GetParam();
    auto settings = kytest::settingsFrom(c.settings);
    SubseriesSettings subseries;
    subseries.load(*settings);
    kytest::TempDir logs;
    LogWriter log(0, logs.path().c_str(), "video", 30);
    // The log must be attached before the profile is applied, because the traces are written
    // during that call.
    subseries.setLogWriter(&log);

    StudyFixture fixture;
    // These two values select the [PROFILE:XA:ANGIO1:SUBSERIES] section, so they must be set
    // before applySubseriesProfile.
    fixture.study->setValue(StudyColumn::ModalityReceived, "XA");
    fixture.study->setValue(StudyColumn::AeTitleReceived, "ANGIO1");
    std::vector<FixtureImage> images;
    for (int i = 1; i <= 5; ++i) {
        FixtureImage image;
        image.instance = i;
        image.z = i;
        // Images 2 and 3 share UID 9.2, which is what tells method 11 from method 10: by UID they
        // form one subseries, 1-2:2,3, and by image they form two.
        image.sop = i == 3 ? "9.2" : "9." + std::to_string(i);
        image.frames = i >= 4 ? 10 : 1;
        images.push_back(image);
    }
    fixture.addSeries("1", "XA", images);
    FixtureImage still;
    still.instance = 6;
    fixture.addSeries("2", "XA", {still});
    fixture.study->applySubseriesProfile(true, &subseries);
    EXPECT_EQ(fixture.layout(), c.layout) << c.name;
    EXPECT_EQ(fixture.study->getSubSeriesState(), c.state) << c.name;
    const std::string text = kytest::readFile(log.currentFile());
    for (const std::string& line : c.traces)
        EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
}

// Methods 20 to 22 make the same subseries, the stills 1 to 3 together and each video alone, and
// differ only in order. Method 20 keeps series 1 ahead of series 2, 21 moves the still series 2
// before the videos, and 22 puts the videos first. The numbers stay, so 22 begins with 1-2.
// Unknown method 99 ends like method 1, with the static image rules. The disabling switch
// overrides method 10 and gives the result of method 0.
const VideoCase kVideoCases[] = {
    {"method 0",
     methodSettings("0"),
     "1:1,2,3,4,5 2:6",
     2,
     {trace("Profile", "[XA:ANGIO1] is applied"), trace("Video", "Do not split to subseries")}},
    {"method 1",
     methodSettings("1"),
     "1:1,2,3,4,5 2:6",
     1,
     {trace("Video", "Split into subseries the same way as studies containing only static images"),
      trace("Static images", "Not split to subseries")}},
    {"method 10",
     methodSettings("10"),
     "1-1:1 1-2:2 1-3:3 1-4:4 1-5:5 2:6",
     2,
     {trace("Video", "Split each image into subseries")}},
    {"method 11",
     methodSettings("11"),
     "1-1:1 1-2:2,3 1-3:4 1-4:5 2:6",
     2,
     {trace("Video", "Split into subseries by each SOP Instance UID")}},
    {"method 20",
     methodSettings("20"),
     "1-1:1,2,3 1-2:4 1-3:5 2:6",
     2,
     {trace("Video", "Split videos and static images into subseries (Series order)")}},
    {"method 21",
     methodSettings("21"),
     "1-1:1,2,3 2:6 1-2:4 1-3:5",
     2,
     {trace("Video", "Split videos and static images into subseries (Order: Static images > Videos)")}},
    {"method 22",
     methodSettings("22"),
     "1-2:4 1-3:5 1-1:1,2,3 2:6",
     2,
     {trace("Video", "Split videos and static images into subseries (Order: Videos > Static images)")}},
    {"unknown method",
     methodSettings("99"),
     "1:1,2,3,4,5 2:6",
     1,
     {trace("Static images", "Not split to subseries")}},
    {"video split disabled",
     methodSettings("10", "[SUBSERIES]\nDISABLE_SUBSERIES_MOVIE=true\n"),
     "1:1,2,3,4,5 2:6",
     2,
     {trace("Video", "Do not split to subseries")}},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so names such as
// "method 10" have to be converted.
INSTANTIATE_TEST_SUITE_P(Profiles, VideoMethods, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

TEST(SiteRules, MapsAndMovieListsFromTheSettings) {
    auto settings =
        kytest::settingsFrom("[AE_MAP]\nCT1=Main CT\nEMPTY=\n[INSTITUTION_MAP]\nHOSP=City Hospital\n"
                             "[MOVIE]\nModality=XA,,US\nSOPClassUID=1.2.3\n");
    SiteRules& rules = SiteRules::instance();
    rules.loadAEMap(*settings);
    rules.loadInstitutionMap(*settings);
    rules.loadMovieSettings(*settings);
    EXPECT_EQ(mapAETitle("CT1"), "Main CT");
    // Keys match by exact case, and a title without an entry is returned unchanged.
    EXPECT_EQ(mapAETitle("ct1"), "ct1");
    // An entry with an empty value counts as a mapping, so the result is empty and not the key.
    EXPECT_EQ(mapAETitle("EMPTY"), "");
    EXPECT_EQ(mapInstitutionName("HOSP"), "City Hospital");

    StudyFixture fixture;
    FixtureImage image;
    image.sopClass = "1.2.3";
    SeriesInfo& xa = fixture.addSeries("1", "XA", {image});
    SeriesInfo& blank = fixture.addSeries("2", "", {image});
    SeriesInfo& ct = fixture.addSeries("3", "CT", {image});
    EXPECT_TRUE(isMovieSeries(&xa));
    EXPECT_TRUE(isMovieSeries(&blank)); // the empty entry between the commas
    EXPECT_FALSE(isMovieSeries(&ct));
    EXPECT_TRUE(isMovieImage(xa.getFirstImage()));
    // The SOP class matches the list, but CT is not a listed modality, so the class alone does not
    // make a movie image.
    EXPECT_FALSE(isMovieImage(ct.getFirstImage()));

    // Studies show the mapped names once the rules are in force.
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::AeTitleReceived, "CT1");
    // The received title stays as it came; the mapped name is written to AeTitle by this call.
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(StudyColumn::AeTitle), "Main CT");

    // The defaults: XA, US and ES of any SOP class; an empty list makes every series a movie.
    rules.loadMovieSettings(*kytest::settingsFrom(""));
    EXPECT_TRUE(isMovieImage(xa.getFirstImage()));
    // An empty Modality key differs from a missing one: the missing key brings the defaults back,
    // the empty key lets every series pass.
    rules.loadMovieSettings(*kytest::settingsFrom("[MOVIE]\nModality=\n"));
    EXPECT_TRUE(isMovieSeries(&ct));
    rules.loadMovieSettings(*kytest::settingsFrom(""));
    // Both hooks are static, so left in place they would also affect the studies of later tests in
    // the same process.
    ImageClassRules::install(nullptr);
    StudySiteMaps::install(nullptr);
}

} // namespace
