// The settings of a DICOMweb server as the local and common settings give them.

#include "net/DicomWeb.h"

#include "core/settings/IniFileMap.h"
#include "records/study/StudyInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// A pointer lets a test pass the map as the common settings, which load() takes as a pointer that
// may be null, while the local settings go in by reference as *local.
std::unique_ptr<IniFileMap> settings(const std::string& text) {
    auto ini = std::make_unique<IniFileMap>();
    std::istringstream in(text);
    ini->parse(in);
    return ini;
}

} // namespace

TEST(DicomWebTest, StartsWithoutEndpointsAndDefaults) {
    const DicomWeb server(true, 0);
    EXPECT_EQ(server.getThumbnailSize(), 80);
    EXPECT_EQ(server.getClientThumbnailType(), 0);
    EXPECT_FALSE(server.isQueryEnabled());
    EXPECT_FALSE(server.isSubServer());
    EXPECT_EQ(server.getWadoRsUrl(), "");
}

TEST(DicomWebTest, ReadsTheImageServersSection) {
    // One map plays both parts here: load() gets it as the common and as the local settings.
    const auto local =
        settings("[SERVER]\nQUERY=true\nQIDORS=http://q/rs\nWADOURI=http://w/uri\nWADOURL=http://w/rs\n"
                 "RETRIEVE_ONLY_SERIES=true\nRETRIEVE_CLIENT_SERIES_THUMBNAIL=true\n"
                 "RETRIEVE_IMAGE_THUMBNAIL_TYPE=3\nRETRIEVE_THUMBNAIL_SIZE=128\n"
                 "USE_CONTENTLENGTH_BUFFERSIZE=true\n");
    DicomWeb server(false, 0);
    ASSERT_TRUE(server.load(local.get(), *local));
    EXPECT_TRUE(server.isQueryEnabled());
    EXPECT_EQ(server.getQidoUrl(), "http://q/rs");
    EXPECT_EQ(server.getWadoUriUrl(), "http://w/uri");
    EXPECT_EQ(server.getWadoRsUrl(), "http://w/rs");
    EXPECT_TRUE(server.isSeriesThumbnail());
    // Only the image type is configured, so the effective type of this server, built with false,
    // is that 3.
    EXPECT_EQ(server.getEffectiveThumbnailType(), 3);
    EXPECT_EQ(server.getThumbnailSize(), 128);
    EXPECT_TRUE(server.isUseContentLengthBufferSize());
    // The section has no RETRIEVE_BUFFERSIZE, so 131070 is the size used when none is given; the
    // sub server test below sets 64.
    EXPECT_EQ(server.getRetrieveBufferSize(), 131070);
    EXPECT_EQ(server.getSection(), "SERVER");
}

TEST(DicomWebTest, ThumbnailTypesAreHeldToTheDicomWebWays) {
    struct Case {
        int configured;
        bool xJpeg;
        int type;
    };
    // Without the option a type is held to 0..5: 9 and 6 become 5, -3 becomes 0 and 2 stays. With
    // the option the configured number no longer counts and the type is 6, even for a configured
    // 2.
    const Case cases[] = {{9, false, 5}, {-3, false, 0}, {6, false, 5},
                          {6, true, 6},  {2, true, 6},   {2, false, 2}};
    for (const Case& c : cases) {
        // Both keys get the same number, so one expected type checks the client's and the image's
        // bound alike.
        const auto local =
            settings("[SERVER]\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=" + std::to_string(c.configured) +
                     "\nRETRIEVE_IMAGE_THUMBNAIL_TYPE=" + std::to_string(c.configured) +
                     "\nRETRIEVE_THUMBNAIL_SIZE=64\n");
        // Empty text still gives a map, only without the option, so the common pointer is not null
        // in either case.
        const auto common = settings(c.xJpeg ? "[OPTION]\nUSE_XJPEG_FOR_THUMBNAIL=true\n" : "");
        DicomWeb server(true, 0);
        server.load(common.get(), *local);
        EXPECT_EQ(server.getClientThumbnailType(), c.type) << c.configured << c.xJpeg;
        EXPECT_EQ(server.getImageThumbnailType(), c.type);
        EXPECT_EQ(server.isXJpegThumbnail(), c.type == 6);
        // The xJpeg size replaces the section's, 80 when not given.
        EXPECT_EQ(server.getThumbnailMatrix(), c.xJpeg ? 80 : 64);
    }
}

TEST(DicomWebTest, StudiesAskTheirServerWhetherThumbnailsComeBySeriesOnly) {
    struct Case {
        int thumbnailType;
        bool onlySeries;
        bool seriesThumbnail;
        bool seriesOnly;
    };
    // The expected answer is true when the type is 0, or when only series are retrieved and the
    // client makes no series thumbnails. So {2, true, false} gives true, but {2, true, true} gives
    // false, and {0, true, true} is true by its type alone.
    const Case cases[] = {{0, false, false, true}, {0, true, true, true},    {2, true, false, true},
                          {2, true, true, false},  {2, false, false, false}, {5, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.thumbnailType) + " " + std::to_string(c.onlySeries) + " " +
                     std::to_string(c.seriesThumbnail));
        const auto local =
            settings("[DICOMWEB:1]\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=" + std::to_string(c.thumbnailType) +
                     "\nRETRIEVE_ONLY_SERIES=" + (c.onlySeries ? "true" : "false") +
                     "\nRETRIEVE_CLIENT_SERIES_THUMBNAIL=" + (c.seriesThumbnail ? "true" : "false") + "\n");
        // The number 1 picks the [DICOMWEB:1] section written above.
        DicomWeb server(true, 1);
        server.load(nullptr, *local);
        StudyInfo study(kSourceDicomWeb);
        EXPECT_FALSE(study.isDicomWebSeriesOnly()) << "no server yet";
        study.setDicomWeb(&server);
        EXPECT_EQ(study.isDicomWebSeriesOnly(), c.seriesOnly);
        // Only a study found on a DICOMweb server asks.
        StudyInfo stored(kSourceLocalDatabase);
        // The same server is used, so even in the cases where the first study answers true the
        // source kind alone makes this one answer false.
        stored.setDicomWeb(&server);
        EXPECT_FALSE(stored.isDicomWebSeriesOnly());
    }
}

// A server with a number of its own keeps its configured type 1 and the size 80. Had the option
// reached it, the type would be 6 and the size 100.
TEST(DicomWebTest, XJpegOptionIsOnlyForTheImageServersOwnEndpoints) {
    const auto local = settings("[DICOMWEB:2]\nQIDORS=http://q2/\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=1\n");
    const auto common = settings("[OPTION]\nUSE_XJPEG_FOR_THUMBNAIL=true\nXJPEG_THUMBNAIL_SIZE=100\n");
    DicomWeb server(true, 2);
    server.load(common.get(), *local);
    EXPECT_EQ(server.getSection(), "DICOMWEB:2");
    EXPECT_EQ(server.getQidoUrl(), "http://q2/");
    EXPECT_EQ(server.getClientThumbnailType(), 1);
    EXPECT_EQ(server.getThumbnailSize(), 80);
    // Number 0 finds no [SERVER] section in these settings and gets no common map either; loading
    // must cope with both and leave the option off.
    DicomWeb withoutCommon(true, 0);
    withoutCommon.load(nullptr, *local);
    EXPECT_FALSE(withoutCommon.isXJpegThumbnail());
}

// The sub server reads two sections. QUERY, QIDORS and the buffer size come from its own
// [SUB_URL2], while both WADO URLs come from [SERVER] under keys that end in its number: 2 gives
// SUB_WADOURI2 and SUB_WADOURL2. The WADOURI of its own section and the plain one of [SERVER] must
// both lose.
TEST(DicomWebTest, SubServerTakesItsUrlsFromTheServerSection) {
    const auto local = settings("[SERVER]\nWADOURI=http://main/uri\nSUB_WADOURI2=http://two/uri\n"
                                "SUB_WADOURL2=http://two/rs\n[SUB_URL2]\nQUERY=true\nQIDORS=http://two/qido\n"
                                "WADOURI=http://ignored/\nRETRIEVE_BUFFERSIZE=64\n");
    DicomWeb server(true, 0);
    ASSERT_TRUE(server.loadSubServer(local.get(), *local, "SUB_URL2", 2));
    EXPECT_TRUE(server.isSubServer());
    EXPECT_EQ(server.getSubServerNumber(), 2);
    EXPECT_TRUE(server.isQueryEnabled());
    EXPECT_EQ(server.getQidoUrl(), "http://two/qido");
    EXPECT_EQ(server.getWadoUriUrl(), "http://two/uri");
    EXPECT_EQ(server.getWadoRsUrl(), "http://two/rs");
    EXPECT_EQ(server.getRetrieveBufferSize(), 64);
    EXPECT_EQ(DicomWebImageSource::of(&server), &server);
}
