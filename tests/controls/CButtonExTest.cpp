/*
 * Drives push buttons with simulated mouse events and checks the command messages they send, the
 * look they take and the pixels they paint. Most tests use Bench, a window with one button that
 * collects the commands reaching it; these arrive through the message loop, so a test serves the
 * loop before it looks at them. Pixels are read from the button's own surface after a direct
 * paint, not from the screen. The last test does the same with a colour button that has no Bench.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include "controls/CButtonEx.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/WidgetWindow.h"

namespace gfx = platform::gfx;
namespace ipc = platform::ipc;

namespace {

constexpr gfx::ColorRef kFace = gfx::makeRgb(90, 120, 150);

// A button of 40 × 20 on a window that records the WM_COMMANDs it receives.
struct Bench {
    // frame is declared first and so destroyed last, after the registration that points to it, and
    // it deletes the button as its child. commands comes before the registration because the
    // callback writes to it.
    QWidget frame;
    std::vector<std::pair<std::uint64_t, std::int64_t>> commands;
    platform::ui::WidgetWindow registration{&frame, "KyButtonTest",
                                            [this](const ipc::Message& m) -> std::int64_t {
                                                if (m.message == ipc::WM_COMMAND) {
                                                    commands.emplace_back(m.wParam, m.lParam);
                                                }
                                                return 0;
                                            }};
    CButtonEx* button = new CButtonEx(&frame);

    Bench() {
        frame.resize(200, 100);
        button->setGeometry(10, 10, 40, 20);
        // All five looks, 0 to 4, get the same face, so a differing pixel comes from an edge, the
        // dither or a bitmap.
        for (int look = 0; look < 5; ++look) {
            button->setFaceColor(look, kFace);
        }
        button->setControlId(1234);
        frame.show();
        QApplication::processEvents();
    }
    void serve() { ipc::MessageLoop::processPending(); }
    gfx::ColorRef at(int x, int y) {
        button->paint();
        return button->surface().bitmap().pixel(x, y);
    }
};

TEST(CButtonExTest, ThePaintedCaptionMustFitInsideTheFaceAndBesideTheIcon) {
    const QRect screen(0, 0, 1366, 768);
    // The caption needs 4 pixels to spare, and an icon of 16 needs its width and 2 more. Sizes
    // derive from the measured caption, so the result does not hang on the font installed.
    const struct {
        const char* name;
        int iconWidth;
        int spare; ///< pixels beside the caption's width and the face's two borders
        bool clipped;
    } cases[] = {{"just fits", 0, 4, false},
                 {"a pixel short", 0, 3, true},
                 {"fits beside the icon", 16, 4 + 16 + 2, false},
                 {"the icon takes the room", 16, 4, true}};
    for (const auto& c : cases) {
        Bench b;
        const QString caption = QStringLiteral("Reading request");
        b.button->setWindowTitle(caption);
        if (c.iconWidth > 0) {
            b.button->setIcon(c.iconWidth, c.iconWidth, gfx::Bitmap(c.iconWidth, c.iconWidth), 1);
        }
        // The caption is painted in the button's font as the drawing layer takes it.
        const QFontMetrics painted(platform::ui::toQFont(platform::ui::toLogFont(b.button->font())));
        b.button->resize(painted.horizontalAdvance(caption) + c.spare, 24);
        QApplication::processEvents();
        const std::vector<std::string> faults = platform::ui::layoutFaults(b.frame, screen);
        EXPECT_EQ(faults.size(), c.clipped ? 1u : 0u)
            << c.name << ": " << (faults.empty() ? "" : faults.front());
        if (c.clipped && !faults.empty()) {
            EXPECT_NE(faults.front().find("\"Reading request\" clipped"), std::string::npos)
                << faults.front();
        }
    }
}

TEST(CButtonExTest, ReleaseOutsideSendsNoClick) {
    Bench b;
    QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.button->look(), 1);
    QTest::mouseMove(b.button, QPoint(80, 50));
    // States the left button as held while the pointer is outside the 40x20 button, which is what
    // makes this a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 50), QPointF(80, 50), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(b.button, &move);
    EXPECT_EQ(b.button->look(), 3) << "pressed, pointer outside";
    QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(80, 50));
    b.serve();
    EXPECT_TRUE(b.commands.empty());

    // The same button still answers a proper click, so the empty list above was no broken
    // connection.
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    b.serve();
    ASSERT_EQ(b.commands.size(), 1u);
    EXPECT_EQ(b.commands[0].first, 1234u);
}

TEST(CButtonExTest, ClickGoesToTheCommandTarget) {
    Bench b;
    // The id given here replaces the control id 1234 in the message.
    b.button->setCommand(b.registration.handle(), 32771);
    b.button->setCheckOnClick(true);
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    b.serve();
    ASSERT_EQ(b.commands.size(), 1u);
    EXPECT_EQ(b.commands[0], (std::pair<std::uint64_t, std::int64_t>{32771, 0}));
    EXPECT_TRUE(b.button->isChecked());
}

TEST(CButtonExTest, LooksDrawTheirEdges) {
    const gfx::ColorRef light = gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT);
    const gfx::ColorRef shadow = gfx::sysColor(gfx::COLOR_BTNSHADOW);
    const gfx::ColorRef dark = gfx::sysColor(gfx::COLOR_3DDKSHADOW);
    const gfx::ColorRef lit = gfx::sysColor(gfx::COLOR_3DLIGHT);
    // Style 0 shows a raised edge even at rest, style 1 once the pointer is over it, and style 2
    // none even when pressed. Pressing swaps the raised pair for dark at the top left and lit at
    // the bottom right.
    const struct {
        int edgeStyle;
        bool hover, pressed, checked, disabled;
        int look;
        gfx::ColorRef topLeft, bottomRight;
    } cases[] = {
        {0, false, false, false, false, 0, light, shadow}, {0, true, true, false, false, 1, dark, lit},
        {0, false, false, false, true, 2, light, shadow},  {1, false, false, false, false, 0, kFace, kFace},
        {1, true, false, false, false, 3, light, shadow},  {1, true, true, false, false, 1, dark, lit},
        {2, true, true, false, false, 1, kFace, kFace},
    };
    for (const auto& c : cases) {
        Bench b;
        b.button->setEdgeStyle(c.edgeStyle);
        b.button->setEnabled(!c.disabled);
        if (c.pressed) {
            QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (c.hover) {
            QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
            QApplication::sendEvent(b.button, &enter);
        }
        EXPECT_EQ(b.button->look(), c.look) << c.edgeStyle;
        // One pixel from the middle of each side, left, top, right and bottom, then one from the
        // face.
        EXPECT_EQ(b.at(0, 10), c.topLeft) << c.edgeStyle << " look " << c.look;
        EXPECT_EQ(b.at(20, 0), c.topLeft) << c.edgeStyle << " look " << c.look;
        EXPECT_EQ(b.at(39, 10), c.bottomRight) << c.edgeStyle << " look " << c.look;
        EXPECT_EQ(b.at(20, 19), c.bottomRight) << c.edgeStyle << " look " << c.look;
        EXPECT_EQ(b.at(20, 10), kFace);
        if (c.pressed) {
            // Let go before the Bench is destroyed, so that the next case does not start with the
            // mouse still pressed.
            QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(5, 5));
        }
    }
}

TEST(CButtonExTest, CheckedFaceIsDithered) {
    Bench b;
    b.button->setChecked(true);
    EXPECT_EQ(b.button->look(), 4);
    // The dither alternates between highlight and face, so two neighbouring pixels differ.
    EXPECT_EQ(b.at(10, 11), gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(b.at(10, 10), kFace);
    b.button->setDither(false);
    EXPECT_EQ(b.at(10, 11), kFace);
}

TEST(CButtonExTest, LooksPickBitmapFrames) {
    const gfx::ColorRef colours[] = {gfx::makeRgb(1, 0, 0), gfx::makeRgb(2, 0, 0), gfx::makeRgb(3, 0, 0),
                                     gfx::makeRgb(4, 0, 0), gfx::makeRgb(5, 0, 0)};
    // A checked button takes frame 4 if the strip has five, else the pressed frame 1, else frame
    // 0. A disabled one takes frame 2, or 0 in a shorter strip.
    const struct {
        int frames;
        bool checked, disabled;
        int expectedFrame;
    } cases[] = {
        {1, true, false, 0}, {2, true, false, 1}, {4, true, false, 1},
        {5, true, false, 4}, {2, false, true, 0}, {3, false, true, 2},
    };
    for (const auto& c : cases) {
        gfx::Bitmap strip(8, 4 * c.frames);
        for (int f = 0; f < c.frames; ++f) {
            strip.fill({0, 4 * f, 8, 4 * f + 4}, colours[f]);
        }
        // Declared before the Bench so that it outlives the button, which is handed its address.
        CBitmapEx bitmap;
        ASSERT_TRUE(bitmap.attach(std::move(strip), c.frames));
        Bench b;
        b.button->setBitmap(&bitmap, 0, false, 1.0);
        b.button->setChecked(c.checked);
        b.button->setEnabled(!c.disabled);
        EXPECT_EQ(b.at(20, 10), colours[c.expectedFrame]) << c.frames << " frames";
    }
}

TEST(CButtonExTest, ColourButtonCrossesAnInvalidColour) {
    const struct {
        gfx::ColorRef colour;
        gfx::ColorRef cross;
    } cases[] = {
        {gfx::makeRgb(0, 0, 0), gfx::makeRgb(255, 255, 255)},
        {gfx::makeRgb(255, 255, 255), gfx::makeRgb(127, 127, 127)},
    };
    for (const auto& c : cases) {
        QWidget parent;
        ColorSelBtn button(&parent);
        button.setGeometry(0, 0, 40, 40);
        button.setColor(c.colour, false);
        button.setValid(false, false);
        button.paint();
        const auto& face = button.surface().bitmap();
        // In a 40x40 button the diagonals pass (10,10) and, mirrored, (39 - 10, 10). In row 8 they
        // are at columns 8 and 31, so column 20 shows the swatch.
        EXPECT_EQ(face.pixel(20, 20), c.cross) << "the diagonals cross in the middle";
        EXPECT_EQ(face.pixel(10, 10), c.cross);
        EXPECT_EQ(face.pixel(29, 10), c.cross);
        EXPECT_EQ(face.pixel(20, 8), c.colour) << "off the diagonals the swatch shows";
        EXPECT_EQ(face.pixel(1, 1), gfx::sysColor(gfx::COLOR_BTNFACE)) << "the swatch is inset by 2";
        button.setValid(true, false);
        button.paint();
        EXPECT_EQ(button.surface().bitmap().pixel(20, 20), c.colour);
    }
}

} // namespace
