// The bitmap: pictures made by ImageMagick drawn as convert reads them, its rectangle under
// creation and drags, the paths it does not read and the files it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntBitmap.h"
#include "core/desktop/CBitmapEx.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "platform/gfx/Bitmap.h"
#include "support/PnmPicture.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntBitmapTest {

/// Makes a picture file with ImageMagick: a size, then drawing arguments, then the file in the
/// format its name gives (or the one asked).
std::string convertPicture(const kytest::TempDir& folder, const std::string& name, const std::string& size,
                           const std::vector<std::string>& drawing, const std::string& format = {}) {
    const std::string path = folder.file(name);
    std::vector<std::string> argv{"convert", "-size", size, "xc:#20a040"};
    argv.insert(argv.end(), drawing.begin(), drawing.end());
    argv.push_back(format.empty() ? path : format + ":" + path);
    const auto made = kytest::run(argv);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

std::unique_ptr<AntBitmap> bitmapAt(const std::string& path, const gfx::Rect& rect) {
    auto bitmap = std::make_unique<AntBitmap>(path);
    bitmap->setRect(rect);
    return bitmap;
}

/// A PNG whose header claims the size, with one row of real data.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    const auto made = kytest::runPython(R"(import struct, sys, zlib
w, h = map(int, sys.stdin.read().split())
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b'')
sys.stdout.buffer.write(png)
)",
                                        std::to_string(width) + " " + std::to_string(height));
    return made.out;
}

TEST(AntBitmap, AnEmptyPathDrawsNothingAndIsNotCreated) {
    const auto image = annottest::imageAt(1.0);
    AntBitmap bitmap;
    kytest::RecordingDc dc;
    bitmap.draw(true, &dc, image.get(), nullptr, 0, true, 0, -1);
    EXPECT_TRUE(dc.calls.empty());
    bitmap.beginCreate(image.get(), {50, 50}, 0, 0);
    EXPECT_EQ(bitmap.endCreateStep(image.get(), {50, 50}, 0), 0);
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{}));
}

TEST(AntBitmap, CreationAtNaturalSizeAndACornerDragKeepsTheRatio) {
    kytest::TempDir folder;
    const std::string path = convertPicture(folder, "wide.png", "200x100", {});
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 800, 800);
    AntBitmap bitmap(path);
    bitmap.beginCreate(image.get(), {300, 300}, 0, 0);
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{200, 250, 400, 350}));
    EXPECT_EQ(bitmap.endCreateStep(image.get(), {301, 300}, 0), 2);
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{201, 250, 401, 350}));

    bitmap.setRect({200, 250, 400, 350});
    ASSERT_EQ(bitmap.hitTest(image.get(), {405, 355}, 0, -1), AntBitmap::kAspectCorner);
    ASSERT_EQ(bitmap.hitTest(image.get(), {300, 300}, 0, -1), handle::kBody);
    ASSERT_TRUE(bitmap.beginDrag(image.get(), {400, 350}, AntBitmap::kAspectCorner));
    bitmap.drag(image.get(), {500, 320});
    EXPECT_EQ(bitmap.getRect(), (gfx::Rect{100, 200, 500, 400}));
    bitmap.endDrag(image.get(), {500, 320});
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{100, 200, 500, 400}));
    ASSERT_TRUE(bitmap.beginDrag(image.get(), {300, 300}, handle::kBody));
    bitmap.endDrag(image.get(), {310, 290});
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{110, 190, 510, 390}));
    EXPECT_TRUE(bitmap.isInsideRect(image.get(), {0, 0, 800, 800}));
    EXPECT_FALSE(bitmap.isInsideRect(image.get(), {200, 0, 800, 800}));
}

TEST(AntBitmap, StaysUprightOnATurnedImageAndFollowsTheMirror) {
    kytest::TempDir folder;
    const std::string path = convertPicture(folder, "p.png", "40x20", {});
    for (const bool mirrored : {false, true}) {
        const auto image = annottest::imageAt(1.0, 1.0, 90, mirrored, 200, 200);
        const auto made = bitmapAt(path, {10, 20, 50, 40});
        AntBitmap& bitmap = *made;
        kytest::RecordingDc dc;
        bitmap.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
        const auto blits = dc.callsOf("stretchBlt");
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].rotation, 0);
        EXPECT_EQ(blits[0].rect, mirrored ? (gfx::Rect{150, 20, 190, 40}) : (gfx::Rect{10, 20, 50, 40}));
    }
}

TEST(AntBitmap, ConvertsPngAndBmpPixelsAsConvertReadsThem) {
    kytest::TempDir folder;
    const std::vector<std::string> drawing{"-fill", "#c81e1e", "-draw", "rectangle 0,0 9,4",
                                           "-fill", "#1e28c8", "-draw", "rectangle 20,6 29,11"};
    for (const auto& [name, format] : {std::pair{"logo.png", ""}, std::pair{"logo.bmp", "bmp3"}}) {
        const std::string path = convertPicture(folder, name, "30x12", drawing, format);
        const std::string ppm = path + ".ppm";
        ASSERT_EQ(kytest::run({"convert", path, "-depth", "8", ppm}).exitCode, 0);
        const kytest::PnmPicture expected = kytest::readPnm(ppm);
        ASSERT_EQ(expected.width, 30);

        startGdiplus(true);
        gfx::Bitmap surface(60, 40, gfx::makeRgb(255, 255, 255));
        {
            auto dc = gfx::createMemoryDc(surface);
            ASSERT_TRUE(dc);
            const auto image = annottest::imageAt(1.0, 1.0, 0, false, 60, 40);
            const auto made = bitmapAt(path, {0, 0, 30, 12});
            AntBitmap& bitmap = *made;
            bitmap.draw(true, dc.get(), image.get(), nullptr, 0, false, 0, -1);
            dc->flush();
        }
        stopGdiplus();
        kytest::PnmPicture drawn{30, 12, 3, {}};
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 30; ++x) {
                const gfx::ColorRef c = surface.pixel(x, y);
                drawn.pixels.push_back(static_cast<std::uint8_t>(gfx::redOf(c)));
                drawn.pixels.push_back(static_cast<std::uint8_t>(gfx::greenOf(c)));
                drawn.pixels.push_back(static_cast<std::uint8_t>(gfx::blueOf(c)));
            }
        }
        EXPECT_EQ(kytest::maxDifference(drawn, expected), 0) << name;
        EXPECT_EQ(surface.pixel(35, 5), gfx::makeRgb(255, 255, 255)) << "nothing beyond the rectangle";
    }
}

TEST(AntBitmap, ANewPathShowsAtTheNextDrawAndAFailedFileIsTriedAgainOnceItChanges) {
    kytest::TempDir folder;
    const std::string first = convertPicture(folder, "a.png", "20x10", {});
    const std::string second = convertPicture(folder, "b.png", "30x30", {});
    const auto image = annottest::imageAt(1.0);
    AntBitmap bitmap(first);
    ASSERT_TRUE(bitmap.ensurePicture());
    EXPECT_EQ(bitmap.getPicture()->width(), 20);

    IniFileManager ini;
    bitmap.setPath(second);
    bitmap.saveIni(ini, "B");
    ini.setValue("B", "RECT", "5,6,35,36");
    AntBitmap loaded(first);
    ASSERT_TRUE(loaded.ensurePicture());
    ASSERT_TRUE(loaded.loadIni(ini, "B"));
    EXPECT_EQ(loaded.getPicture(), nullptr) << "the old picture is dropped";
    kytest::RecordingDc dc;
    loaded.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    ASSERT_NE(loaded.getPicture(), nullptr);
    EXPECT_EQ(loaded.getPicture()->width(), 30);
    EXPECT_EQ(loaded.getPath(), second);
    EXPECT_EQ(loaded.getStoredRect(), (gfx::Rect{5, 6, 35, 36}));

    // Missing, then broken, then a picture: each change is read at the next draw.
    const std::string later = folder.file("later.png");
    AntBitmap waiting(later);
    EXPECT_FALSE(waiting.ensurePicture());
    kytest::writeFile(later, "not a picture at all");
    EXPECT_FALSE(waiting.ensurePicture());
    EXPECT_FALSE(waiting.ensurePicture());
    ::unlink(later.c_str());
    ASSERT_EQ(kytest::run({"convert", "-size", "7x5", "xc:red", later}).exitCode, 0);
    ASSERT_TRUE(waiting.ensurePicture());
    EXPECT_EQ(waiting.getPicture()->width(), 7);
}

/// While it lives, a root run checks file rights as an ordinary user (nobody) on this thread,
/// so that a file without read rights fails as it does for the users of the viewer.
class RightsApply {
public:
    RightsApply() : m_wasRoot(::geteuid() == 0) {
        if (m_wasRoot)
            ::setfsuid(kNobody);
    }
    ~RightsApply() {
        if (m_wasRoot)
            ::setfsuid(0);
    }
    RightsApply(const RightsApply&) = delete;
    RightsApply& operator=(const RightsApply&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool m_wasRoot;
};

TEST(AntBitmap, AFileMadeReadableIsReadAtTheNextDraw) {
    kytest::TempDir folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string path = convertPicture(folder, "locked.png", "9x4", {});
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    AntBitmap bitmap(path);
    {
        RightsApply rights;
        EXPECT_FALSE(bitmap.ensurePicture());
        EXPECT_FALSE(bitmap.ensurePicture()) << "unchanged: not read again";
    }
    // Only the rights change: size, inode and modification time stay.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    RightsApply rights;
    ASSERT_TRUE(bitmap.ensurePicture());
    EXPECT_EQ(bitmap.getPicture()->width(), 9);
}

TEST(AntBitmap, RefusesFifosHugePicturesAndOtherSystemsPaths) {
    kytest::TempDir folder;
    const std::string fifo = folder.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto done = std::async(std::launch::async, [&] {
        AntBitmap bitmap(fifo);
        return bitmap.ensurePicture();
    });
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked open go before failing.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_FALSE(done.get());

    for (const auto& [width, height] : {std::pair{40000u, 40000u}, std::pair{20000u, 20000u}}) {
        const std::string path = folder.file("huge" + std::to_string(width) + ".png");
        kytest::writeFile(path, pngClaiming(width, height));
        AntBitmap bitmap(path);
        EXPECT_FALSE(bitmap.ensurePicture()) << width;
    }
    // A file beyond the size bound is not read at all.
    const std::string big = folder.file("big.bmp");
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(AntBitmap::kMaxPictureBytes) + 1), 0);
        ::close(fd);
    }
    EXPECT_FALSE(AntBitmap(big).ensurePicture());

    const struct {
        const char* path;
        bool foreign;
    } paths[] = {{"C:\\logos\\a.png", true},
                 {"c:/logos/a.png", true},
                 {"\\\\server\\share\\a.png", true},
                 {"//server/share/a.png", true},
                 {"/srv/logos/a.png", false},
                 {"logos/a.png", false},
                 {"a:", true},
                 {"1:/x", false}};
    for (const auto& p : paths) {
        EXPECT_EQ(AntBitmap::isForeignPath(p.path), p.foreign) << p.path;
    }
    // A drive path is never read, even when a file of that name lies in the working folder.
    const std::string here = folder.file("C:");
    ASSERT_EQ(::mkdir(here.c_str(), 0700), 0);
    ASSERT_EQ(kytest::run({"convert", "-size", "4x4", "xc:red", here + "/x.png"}).exitCode, 0);
    AntBitmap drive(here + "/x.png");
    EXPECT_TRUE(drive.ensurePicture()) << "an absolute path through a folder named C: is ours";
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    AntBitmap relative("C:\\x.png");
    EXPECT_FALSE(relative.ensurePicture());
    std::filesystem::current_path(cwd);
}

TEST(AntBitmap, StoredFormsAndCopies) {
    AntBitmap bitmap("/pictures/logo.png");
    bitmap.setRect({1, 2, 30, 40});
    IniFileManager ini;
    bitmap.saveIni(ini, "B");
    EXPECT_EQ(ini.getString("B", "RECT", ""), "1,2,30,40");
    EXPECT_EQ(ini.getString("B", "PATH", ""), "/pictures/logo.png");
    MemZubStream stream;
    bitmap.writeXml(stream);
    const std::string xml(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
    EXPECT_NE(xml.find("<rect>1,2,30,40</rect>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<path>/pictures/logo.png</path>"), std::string::npos) << xml;
    auto copied = bitmap.clone();
    auto* copy = dynamic_cast<AntBitmap*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPath(), bitmap.getPath());
    EXPECT_EQ(copy->getStoredRect(), bitmap.getStoredRect());
    bitmap.mirror(100);
    EXPECT_EQ(bitmap.getStoredRect(), (gfx::Rect{70, 2, 99, 40}));
    EXPECT_FALSE(bitmap.transform(30, 5, 5));
}

} // namespace AntBitmapTest
