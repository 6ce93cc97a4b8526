/*
 * Drives the thumbnail strip for a study or series and checks what it counts, draws, fetches, logs
 * and says in tooltips. A test fills a StripFixture with series, then has make() build the strip,
 * and compares the bitmap from drawItem with a picture drawn by centred(), or reads error codes
 * and bitmaps from the image records. The ImageSource that the strip loads through is shared state
 * outside the fixture, so tests that replace it do so with a SourceGuard. Calls that depend on
 * mouse position need the Qt events from showing the strip to be processed first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "core/desktop/BmpDC.h"
#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "dicom/Uids.h"
#include "imagerec/ImageSource.h"
#include "lists/ListTestHost.h"
#include "lists/SearchThumListBox.h"
#include "lists/ThumbnailIcons.h"
#include "net/DicomWeb.h"
#include "net/DicomWebSource.h"
#include "net/WADOURIClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/OrthancServer.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace SearchThumListBoxTest {

// Side of a square item in pixels. The strip, the expected pictures and the mouse positions are
// all built from it, so they stay in step when it changes.
constexpr int kItem = 96;

/// A study of the source with series of the modalities, each of count image records whose
/// files are the given path.
struct StripFixture {
    // Members are destroyed in reverse order, so the strip goes first, while the study it shows,
    // the parent widget and the host it refers to still exist. Keep the strip last.
    kytest::ListTestHost host;
    QWidget parent;
    std::unique_ptr<StudyInfo> study;
    std::unique_ptr<SearchThumListBox> strip;

    explicit StripFixture(int source = kSourceLocalDatabase) : study(std::make_unique<StudyInfo>(source)) {
        util::loadMessageTable("en");
        // The pictures are resources the strip registers; the fixture loads some before one exists.
        thumbicons::registerAll();
        host.dictionary = dicomfix::dictionary();
        parent.resize(600, 140);
    }
    // Appends a series and returns it so a test can go on setting its records. The new series
    // joins the study at the very end, so getChildCount() does not include it yet: the first
    // series is numbered "1", the second "2". Instance numbers start at 1 as well, while
    // getImage() counts from 0.
    SeriesInfo& addSeries(const std::string& modality, int count, const std::string& path = {},
                          const std::string& sopClass = uids::kCTImageStorage) {
        auto* series = new SeriesInfo(study.get(), false);
        series->setValue(SeriesColumn::ModalityReceived, modality);
        series->setValue(SeriesColumn::SeriesNumber, std::to_string(study->getChildCount() + 1));
        for (int i = 0; i < count; ++i) {
            auto* image = new ImageInfo(study.get(), false, 0);
            image->setAttribute(ImageAttribute::SopClassUid, sopClass);
            image->setAttribute(ImageAttribute::InstanceNumber, std::to_string(i + 1));
            // Matches the number given to the series above because the study's child count has not
            // changed yet. Moving addChild() before this loop would give the images of the first
            // series the number 2.
            image->setAttribute(ImageAttribute::SeriesNumber, std::to_string(study->getChildCount() + 1));
            image->setDicomPath(path);
            series->addImage(image);
        }
        study->addChild(series);
        return *series;
    }
    // Builds the strip for an item, or for none when shown is null. Settings on the host, such as
    // its log or its SOP class pictures, are made before this call in the tests. The 600 pixel
    // width has room for six items of 96, so positions right of a short row are still inside the
    // strip.
    SearchThumListBox& make(TreeItem* shown) {
        strip = std::make_unique<SearchThumListBox>(host, kItem, false);
        strip->create(&parent, QRect(0, 0, 600, 140), SearchThumListBox::kControlId);
        strip->setItem(shown);
        strip->show();
        parent.show();
        return *strip;
    }
    // Screen position of an item's middle, since getToolTipText takes global coordinates. It
    // counts on a single row that is not scrolled: item 1 has its centre at x = 96 + 48 = 144, y =
    // 48 in the viewport.
    QPoint itemCentre(int index) const {
        return strip->viewport()->mapToGlobal(QPoint(index * kItem + kItem / 2, kItem / 2));
    }
};

/// A picture drawn centred on black in an item-sized surface, as the strip draws its pictures.
gfx::Bitmap centred(const CBitmapEx& picture) {
    BmpDC surface;
    surface.create(kItem, kItem);
    surface.getDC()->fillRect(gfx::Rect{0, 0, kItem, kItem}, gfx::makeRgb(0, 0, 0));
    picture.drawCenter(surface.getDC(), 0, 0, kItem, kItem, 0);
    surface.getDC()->flush();
    return surface.bitmap();
}

// Exact comparison without tolerance. The sizes are compared first, so the loops never read
// outside the second bitmap.
bool samePixels(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

/// Pixels that are not black.
int litPixels(const gfx::Bitmap& bitmap) {
    int lit = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            lit += bitmap.pixel(x, y) != 0 ? 1 : 0;
        }
    }
    return lit;
}

/// An image source whose fetches throw, for the failure paths.
class ThrowingSource : public LocalImageSource {
public:
    // The text matters: AFailedFetchGivesTheRedCrossAndItsTextAsTooltip expects exactly this
    // message to come back from the strip as its tooltip.
    void loadImage(const ImageLoadRequest&) override { throw std::runtime_error("server gone: 503"); }
};

// Installs a source for the length of a scope. install() hands back the source it replaces, which
// the destructor puts back, so a test that stops early at an ASSERT does not leave its source to
// the next one. Nested guards have to end in reverse order, as local variables do.
struct SourceGuard {
    std::shared_ptr<ImageSource> previous;
    explicit SourceGuard(std::shared_ptr<ImageSource> source)
        : previous(ImageSource::install(std::move(source))) {}
    ~SourceGuard() { ImageSource::install(previous); }
};

// The US and XA series collapse to one item whatever their image count, while the CT series gives
// one for each of its 200 images. The study gives 4, so its empty MR series counts too. One strip
// is used for all cases, which shows that each setItem replaces the earlier count.
TEST(SearchThumListBox, CountsOneItemPerSeriesOrImageAndOneForAMovieSeries) {
    StripFixture f;
    SeriesInfo& us = f.addSeries("US", 4);
    SeriesInfo& ct = f.addSeries("CT", 200);
    SeriesInfo& xa = f.addSeries("XA", 3);
    SeriesInfo& empty = f.addSeries("MR", 0);
    struct Case {
        TreeItem* shown;
        int count;
        // Whether the strip holds on to the item. A series without images is dropped, and
        // shownItem() is then null just as if nothing had been set.
        bool kept;
    } cases[] = {
        {&us, 1, true}, {&ct, 200, true}, {&xa, 1, true}, {f.study.get(), 4, true}, {&empty, 0, false}};
    SearchThumListBox& strip = f.make(nullptr);
    for (const Case& c : cases) {
        strip.setItem(c.shown);
        EXPECT_EQ(strip.count(), c.count);
        EXPECT_EQ(strip.shownItem(), c.kept ? c.shown : nullptr);
    }
    strip.setItem(nullptr);
    EXPECT_EQ(strip.count(), 0);
}

// For a DICOM peer the strip must draw without loading anything. The path leads to no file, and an
// error code still at 0 after drawing is the sign that no load was tried. getImageAt gives null
// here, although the series does have three images, so there is nothing to open from a single
// item.
TEST(SearchThumListBox, DicomPeerStudiesShowTheDownloadPictureAndOpenTheirSeriesAlone) {
    StripFixture f(kSourceDicomPeer);
    SeriesInfo& series = f.addSeries("CT", 3, "/nonexistent/never-read.dcm");
    SearchThumListBox& strip = f.make(&series);
    const gfx::Bitmap expected = centred(thumbicons::remoteStudy());
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(samePixels(strip.drawItem(index, false).bitmap(), expected)) << index;
        EXPECT_EQ(strip.getImageAt(index), nullptr);
        EXPECT_EQ(series.getImage(static_cast<unsigned>(index))->getErrorCode(), 0) << "never fetched";
    }
    // Without this, the comparisons above would also pass if both sides were blank. An item has 96
    // * 96 = 9216 pixels, and more than 500 must be lit.
    EXPECT_GT(litPixels(expected), 500) << "the picture is drawn";
}

TEST(SearchThumListBox, DicomWebStudiesWithoutClientThumbnailsShowTheDownloadPicture) {
    // With onlySeries "false" the type decides: "0" lacks thumbnails, "1" and "2" do not. With
    // onlySeries "true", type "1" is not enough and clientSeries must be "true" as well, which is
    // the difference between the second and third rows.
    struct Case {
        const char* onlySeries;
        const char* clientSeries;
        const char* clientType;
        bool lacks;
    } cases[] = {
        {"false", "false", "0", true},  {"true", "false", "1", true},   {"true", "true", "1", false},
        {"false", "false", "1", false}, {"false", "false", "2", false},
    };
    for (const Case& c : cases) {
        IniFileMap local;
        local.setString("SERVER", "WADOURL", "http://127.0.0.1:1/wado");
        local.setString("SERVER", "RETRIEVE_ONLY_SERIES", c.onlySeries);
        local.setString("SERVER", "RETRIEVE_CLIENT_SERIES_THUMBNAIL", c.clientSeries);
        local.setString("SERVER", "RETRIEVE_CLIENT_THUMBNAIL_TYPE", c.clientType);
        // Declared ahead of the fixture so that it outlives the study, which is given its address.
        // The second argument goes with the settings section: 0 with SERVER here, 1 with
        // DICOMWEB:1 in the Orthanc test.
        DicomWeb server(true, 0);
        server.load(nullptr, local);
        StripFixture f(kSourceDicomWeb);
        f.study->setDicomWeb(&server);
        f.addSeries("CT", 1, "/nonexistent/x.dcm");
        EXPECT_EQ(f.study->lacksClientThumbnails(), c.lacks)
            << c.onlySeries << c.clientSeries << c.clientType;
        SearchThumListBox& strip = f.make(f.study.get());
        // Only the presence of the download picture is compared. What a study with client
        // thumbnails draws when its image can't be had is left open here.
        const bool remote = samePixels(strip.drawItem(0, false).bitmap(), centred(thumbicons::remoteStudy()));
        EXPECT_EQ(remote, c.lacks);
        f.study->setDicomWeb(nullptr);
    }
    // A local study has no DicomWeb set, and the question must still be answered, with false.
    StudyInfo local(kSourceLocalDatabase);
    EXPECT_FALSE(local.lacksClientThumbnails());
}

// Drawing is what triggers the load: the record is filled by drawItem(), so it is inspected after
// that call. The study strip draws the image that getThumbnailImage() names for the series, and
// getImageAt(0) must return that same record.
TEST(SearchThumListBox, LocalImagesAreFetchedDrawnAndTheirFilesReleased) {
    const dicomfix::Corpus& corpus = dicomfix::corpus();
    ASSERT_TRUE(corpus.made);
    StripFixture f;
    SeriesInfo& series = f.addSeries("OT", 2, corpus.dir.file("sc.dcm"), uids::kSecondaryCaptureImageStorage);
    SearchThumListBox& strip = f.make(f.study.get());
    const gfx::Bitmap drawn = strip.drawItem(0, false).bitmap();
    ImageInfo* image = series.getThumbnailImage(false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getErrorCode(), 0) << image->getLastError();
    EXPECT_TRUE(image->hasBitmapOrImage());
    EXPECT_EQ(image->getDicom(), nullptr) << "the file reference goes after drawing";
    // At least a quarter of the item, 96 * 96 / 4 = 2304 pixels, has to be lit, which a blank item
    // could not reach.
    EXPECT_GT(litPixels(drawn), kItem * kItem / 4);
    EXPECT_EQ(strip.getImageAt(0), image);
    EXPECT_EQ(strip.getImageAt(1), nullptr) << "one series";
}

// An encapsulated PDF made with pdf2dcm has to be drawn from the host's picture for its SOP class,
// with a line in the log in place of a load.
TEST(SearchThumListBox, DocumentsAreNeverFetchedAndShowTheirSopClassPicture) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("report.pdf"),
                      "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    ASSERT_EQ(kytest::run({"pdf2dcm", "-q", "+pn", "DOE^JANE", "+pi", "PID2", "+t", "Report",
                           dir.file("report.pdf"), dir.file("report.dcm")})
                  .exitCode,
              0);
    StripFixture f;
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, dir.path().c_str(), "thumbs", 30);
    auto picture = std::make_unique<CBitmapEx>();
    ASSERT_TRUE(picture->loadBitmap(217));
    // Kept because the unique_ptr is moved into the host below. The move does not change the
    // object's address, so the pointer can still be compared afterwards.
    CBitmapEx* pdfPicture = picture.get();
    f.host.sopClassPictures[uids::kEncapsulatedPDFStorage] = std::move(picture);
    // A source that throws shows that nothing is fetched.
    SourceGuard guard(std::make_shared<ThrowingSource>());
    SeriesInfo& series = f.addSeries("OT", 1, dir.file("report.dcm"), uids::kEncapsulatedPDFStorage);
    SearchThumListBox& strip = f.make(&series);
    const gfx::Bitmap drawn = strip.drawItem(0, false).bitmap();
    ImageInfo* image = series.getImage(0);
    EXPECT_EQ(image->getErrorCode(), 0);
    // Compares addresses, not pixels: the record points at the host's own picture instead of a
    // copy. That picture therefore belongs to the host and must not be freed through the record.
    EXPECT_EQ(image->getBitmap(), pdfPicture);
    EXPECT_TRUE(samePixels(drawn, centred(*pdfPicture))) << "a shared picture is drawn centred";
    // Ends the log writer before its files are read, so that the lines it was given are complete
    // on disk.
    f.host.log.reset();
    std::string logged;
    for (const std::string& name : kytest::namesIn(dir.path())) {
        // A prefix test: rfind from position 0 can match only at the start. It picks the log files
        // out of a directory that also holds report.pdf and report.dcm.
        if (name.rfind("thumbs", 0) == 0) {
            logged += kytest::readFile(dir.file(name));
        }
    }
    // The message is matched letter by letter, so a change to the wording of the log line has to
    // be made here as well.
    EXPECT_NE(logged.find("Don't search thumnail of document type:[SopClassUid=" +
                          std::string(uids::kEncapsulatedPDFStorage) + "]"),
              std::string::npos)
        << logged;
}

// The same failing load with two outcomes. Without a picture for the SOP class the record keeps an
// error, the item shows the noImage picture and the tooltip gives the exception's text. With one,
// the picture stands in, the error code is 0 and the tooltip is the usual one.
TEST(SearchThumListBox, AFailedFetchGivesTheRedCrossAndItsTextAsTooltip) {
    SourceGuard guard(std::make_shared<ThrowingSource>());
    struct Case {
        bool withPicture;
        bool error;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        StripFixture f;
        if (c.withPicture) {
            f.host.sopClassPictures[uids::kCTImageStorage] = std::make_unique<CBitmapEx>();
            ASSERT_TRUE(f.host.sopClassPictures[uids::kCTImageStorage]->loadBitmap(219));
        }
        SeriesInfo& series = f.addSeries("CT", 2, "/nonexistent/a.dcm");
        SearchThumListBox& strip = f.make(&series);
        const gfx::Bitmap drawn = strip.drawItem(0, false).bitmap();
        ImageInfo* image = series.getImage(0);
        EXPECT_EQ(image->getErrorCode() != 0, c.error);
        EXPECT_EQ(samePixels(drawn, centred(thumbicons::noImage())), c.error);
        // Lets the pending show and layout events run, so that the items have their positions
        // before a point is looked up.
        QApplication::processEvents();
        const std::string tip = strip.getToolTipText(f.itemCentre(0));
        EXPECT_EQ(tip, c.error ? "server gone: 503" : "1") << "instance number without an error";
        // A record that already failed is drawn again without a new fetch.
        EXPECT_EQ(samePixels(strip.drawItem(0, false).bitmap(), drawn), true);
    }
}

// The tooltip of an image in a series strip is its instance number, a blank and the protocol name.
// Long text is cut by bytes but never inside a UTF-8 character.
TEST(SearchThumListBox, TooltipsNameTheImageAndAreCutAtAWholeCharacter) {
    const dicomfix::Corpus& corpus = dicomfix::corpus();
    StripFixture f;
    SeriesInfo& series = f.addSeries("OT", 2, corpus.dir.file("sc.dcm"), uids::kSecondaryCaptureImageStorage);
    series.getImage(0)->setAttribute(ImageAttribute::ProtocolName, "Chest");
    std::string longName;
    // 40 characters make 120 bytes, well past the cut. "2 " and 25 characters are 2 + 75 = 77
    // bytes, and a 26th would bring it to 80.
    for (int i = 0; i < 40; ++i) {
        longName += "\xE8\x83\xB8"; // three bytes a character
    }
    series.getImage(1)->setAttribute(ImageAttribute::ProtocolName, longName);
    SearchThumListBox& strip = f.make(&series);
    QApplication::processEvents();
    EXPECT_EQ(strip.getToolTipText(f.itemCentre(0)), "1 Chest");
    const std::string cut = strip.getToolTipText(f.itemCentre(1));
    EXPECT_EQ(cut, ("2 " + longName).substr(0, 77)) << "2 + blank + 25 whole characters";
    // Item 5 would have its centre at x = 528, inside the 600 pixel strip but beyond the two
    // items, which end at 192.
    EXPECT_EQ(strip.getToolTipText(f.itemCentre(5)), "") << "right of the last item";
    EXPECT_EQ(strip.getToolTipText(strip.mapToGlobal(QPoint(-5, 10))), "") << "outside the strip";
    // In a study strip the series number, a frame's number after it.
    strip.setItem(f.study.get());
    // Set after setItem() on purpose: the tooltip has to follow the record's present values and
    // not those from when the item was set.
    series.getImage(0)->setAttribute(ImageAttribute::FrameNumber, "2");
    QApplication::processEvents();
    EXPECT_EQ(strip.getToolTipText(f.itemCentre(0)), "1-2 Chest");
}

// The tooltip changes only when the mouse enters another item. x = 10 enters item 0 and updates, x
// = 20 is still item 0 and does nothing, x = 106 enters item 1 and updates, and x = 480 is past
// the third item's end at 288 and pops. The recorder is declared before the fixture so that it
// outlives the strip holding its address.
TEST(SearchThumListBox, HoverUpdatesTheTooltipAndLeavingTheItemsPopsIt) {
    struct RecordingTip : ThumbToolTip {
        std::vector<std::string> calls;
        void pop() override { calls.push_back("pop"); }
        void update() override { calls.push_back("update"); }
    } tip;
    StripFixture f;
    SeriesInfo& series = f.addSeries("CT", 3);
    SearchThumListBox& strip = f.make(&series);
    strip.setToolTip(&tip);
    QApplication::processEvents();
    QWidget* viewport = strip.viewport();
    QTest::mouseMove(viewport, QPoint(10, 10));
    QTest::mouseMove(viewport, QPoint(20, 20));
    QTest::mouseMove(viewport, QPoint(kItem + 10, 10));
    QTest::mouseMove(viewport, QPoint(5 * kItem, 10));
    EXPECT_EQ(tip.calls, (std::vector<std::string>{"update", "update", "pop"}));
}

TEST(SearchThumListBox, TheWheelStepsTheSelectedSeriesThumbnailAndStopsAtTheLast) {
    StripFixture f;
    f.addSeries("CT", 2);
    SeriesInfo& series = f.addSeries("CT", 5);
    SearchThumListBox& strip = f.make(f.study.get());
    QApplication::processEvents();
    // Sends a wheel event straight to the viewport. sendEvent returns after the event is handled,
    // so the thumbnail can be checked at once. Qt reports 120 for one notch of a common wheel, and
    // negative values are towards the user, which here means forward.
    auto roll = [&](int delta) {
        QWheelEvent wheel(QPointF(10, 10), strip.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip.viewport(), &wheel);
    };
    roll(-120); // no selection: nothing moves
    EXPECT_EQ(series.getThumbnailImage(false), series.getImage(0));
    strip.setSelectedIndex(1);
    for (int notch = 0; notch < 3; ++notch) {
        roll(-120);
    }
    EXPECT_EQ(series.getThumbnailImage(false), series.getImage(3));
    roll(-60);
    EXPECT_EQ(series.getThumbnailImage(false), series.getImage(3)) << "half a notch waits";
    // Together with the 60 still waiting this is 600, or five notches. From image 3 only one step
    // is possible, so the thumbnail ends at image 4 and the rest is dropped: the two notches back
    // below then lead to image 2 at once.
    roll(-60 - 4 * 120);
    EXPECT_EQ(series.getThumbnailImage(false), series.getImage(4)) << "stops at the last";
    roll(2 * 120);
    EXPECT_EQ(series.getThumbnailImage(false), series.getImage(2)) << "away from the user goes back";
    // The series that is not selected must stay at its first image.
    EXPECT_EQ(f.study->getSeries(0)->getThumbnailImage(false), f.study->getSeries(0)->getImage(0));
}

// A peer study is used because its picture needs no load, so the two drawings can differ only by
// the selection.
TEST(SearchThumListBox, TheSelectedItemGetsADottedFrame) {
    StripFixture f(kSourceDicomPeer);
    SeriesInfo& series = f.addSeries("CT", 2);
    SearchThumListBox& strip = f.make(&series);
    const gfx::Bitmap plain = strip.drawItem(0, false).bitmap();
    const gfx::Bitmap selected = strip.drawItem(0, true).bitmap();
    const auto grey = gfx::makeRgb(200, 200, 200);
    int frame = 0;
    // Walks along the frame's top edge, row 2, from x = 2 to 93, which is 92 pixels. More than 24
    // but fewer than 92 must be grey. The unselected drawing must have none there, or the count
    // would include the picture itself.
    for (int x = 2; x <= kItem - 3; ++x) {
        frame += selected.pixel(x, 2) == grey ? 1 : 0;
        EXPECT_NE(plain.pixel(x, 2), grey);
    }
    EXPECT_GT(frame, kItem / 4) << "dots along the top";
    EXPECT_LT(frame, kItem - 4) << "not a solid line";
    // Selection adds the frame but leaves the middle of the picture as it was.
    EXPECT_EQ(selected.pixel(kItem / 2, kItem / 2), plain.pixel(kItem / 2, kItem / 2));
}

// Uploads one image to a real Orthanc, then draws two records: the image it holds and one with an
// unknown SOP instance UID. The study, series and instance UIDs on the records must equal those
// written by img2dcm, since they identify the object to the server.
TEST(SearchThumListBox, DicomWebWadoUriThumbnailsComeFromOrthancAndARefusalIsLogged) {
    if (!kytest::OrthancServer::available() || !kytest::haveProgram("img2dcm")) {
        KY_SKIP_WITHOUT_PEER("Orthanc with its DICOMweb plugin and DCMTK's img2dcm");
    }
    const dicomfix::Corpus& corpus = dicomfix::corpus();
    ASSERT_TRUE(corpus.made);
    const std::string studyUid = "2.25.9501";
    const std::string seriesUid = "2.25.9502";
    kytest::TempDir dir;
    ASSERT_EQ(kytest::run({"img2dcm", "-i", "BMP", "-k", "StudyInstanceUID=" + studyUid, "-k",
                           "SeriesInstanceUID=" + seriesUid, "-k", "SOPInstanceUID=2.25.9503",
                           corpus.dir.file("sc.bmp"), dir.file("held.dcm")})
                  .exitCode,
              0);
    kytest::OrthancServer orthanc;
    orthanc.upload(dir.file("held.dcm"));
    IniFileMap local;
    local.setString("DICOMWEB:1", "WADOURI", orthanc.url("/wado"));
    local.setString("DICOMWEB:1", "RETRIEVE_CLIENT_THUMBNAIL_TYPE", "1");
    DicomWeb server(true, 1);
    server.load(nullptr, local);
    StripFixture f(kSourceDicomWeb);
    f.study->setDicomWeb(&server);
    f.study->setValue(StudyColumn::StudyIuid, studyUid);
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, dir.path().c_str(), "thumbs", 30);
    // The records have no file path, so the picture can't come from disk.
    SeriesInfo& series = f.addSeries("OT", 2, {}, uids::kSecondaryCaptureImageStorage);
    // The first image is the one Orthanc holds, the second one it does not know.
    const char* objects[] = {"2.25.9503", "2.25.9504"};
    for (int i = 0; i < 2; ++i) {
        series.getImage(static_cast<unsigned>(i))->setAttribute(ImageAttribute::SeriesInstanceUid, seriesUid);
        series.getImage(static_cast<unsigned>(i))->setAttribute(ImageAttribute::SopInstanceUid, objects[i]);
    }
    // The current source is taken before the new one is installed, so DicomWebSource receives the
    // earlier source and not itself.
    SourceGuard guard(std::make_shared<DicomWebSource>(ImageSource::current()));
    SearchThumListBox& strip = f.make(&series);

    const gfx::Bitmap held = strip.drawItem(0, false).bitmap();
    EXPECT_EQ(series.getImage(0)->getErrorCode(), 0) << series.getImage(0)->getLastError();
    EXPECT_FALSE(samePixels(held, centred(thumbicons::noImage())));
    EXPECT_GT(litPixels(held), kItem * kItem / 4);
    EXPECT_TRUE(samePixels(strip.drawItem(1, false).bitmap(), centred(thumbicons::noImage())));
    EXPECT_NE(series.getImage(1)->getErrorCode(), 0);

    f.host.log.reset();
    std::string logged;
    for (const std::string& name : kytest::namesIn(dir.path())) {
        if (name.rfind("thumbs", 0) == 0) {
            logged += kytest::readFile(dir.file(name));
        }
    }
    // Rebuilds the address for the refused record with the client's own makeUrl. The record and
    // the size of 80 must be those the strip used, or the log search finds nothing.
    const std::string refused = "req=[" + server.getWadoUriClient()->makeUrl(*series.getImage(1), 80) + "]";
    const auto at = logged.find(refused);
    ASSERT_NE(at, std::string::npos) << logged;
    // Searching from the position of the refused request keeps a 404 logged for an earlier request
    // from satisfying the check.
    EXPECT_NE(logged.find("ErrCode=[404]", at), std::string::npos) << logged;
}

} // namespace SearchThumListBoxTest
