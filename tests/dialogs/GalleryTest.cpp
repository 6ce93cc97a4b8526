// The dialogs gallery writes one picture per dialog and button set, each of its dialog's size
// and not of one colour; on a 1366 x 768 screen, in English and in Japanese, every dialog (those
// of the dialogs library and those that lay themselves out) shows each label, button, header and
// painted caption whole and stays on the screen.

#include <QImage>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/TestSupport.h"

namespace gallery_test {

TEST(DialogsGallery, WritesEveryDialog) {
    kytest::TempDir dir;
    const kytest::RunResult result = kytest::run({kytest::toolPath("dialogs-gallery"), "--out", dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string name;
    int width = 0;
    int height = 0;
    std::set<std::string> names;
    while (lines >> name >> width >> height) {
        names.insert(name);
        const QImage image(QString::fromStdString(dir.file(name + ".png")));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), width) << name;
        EXPECT_EQ(image.height(), height) << name;
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << name << " looks blank";
    }
    const std::set<std::string> expected = {
        "161-user-management",
        "162-user-edit",
        "163-new-user",
        "164-auto-research",
        "186-edit-modality",
        "187-edit-list-data",
        "192-settings-color",
        "192-settings-comment",
        "192-settings-condition",
        "192-settings-list",
        "192-settings-request",
        "195-edit-list-cond",
        "171-log-view",
        "173-password",
        "197-request",
        "201-patient-link",
        "211-edit-velto",
        "212-edit-protocol",
        "238-comment",
        "210-query-from",
        "220-export",
        "223-detail-search",
        "233-log-query-from",
        "232-message-box-ok",
        "232-message-box-okcancel",
        "232-message-box-abortretryignore",
        "232-message-box-yesnocancel",
        "232-message-box-yesno",
        "232-message-box-retrycancel",
        "191-search-condition",
        "190-presets",
        "165-calendar",
        "177-transfer",
        "167-moving",
        "170-ftp",
        "159-about",
        "174-progress",
    };
    EXPECT_EQ(names, expected);
}

/// The offscreen platform with one screen of 1366 x 768 at 96 dots per inch.
std::string smallScreenPlatform(const kytest::TempDir& dir) {
    kytest::writeFile(dir.file("screen.json"),
                      R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return "offscreen:configfile=" + dir.file("screen.json");
}

TEST(DialogsGallery, EveryDialogFitsASmallScreenInBothLanguages) {
    kytest::TempDir dir;
    const kytest::ScopedEnv platform("QT_QPA_PLATFORM", smallScreenPlatform(dir));
    for (const char* language : {"en", "ja"}) {
        const kytest::RunResult result =
            kytest::run({kytest::toolPath("dialogs-gallery"), "--layout", "--lang", language});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "") << "in " << language;
    }
}

} // namespace gallery_test
