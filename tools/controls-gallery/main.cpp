// controls-gallery: every custom control in its looks, in one window.
//   controls-gallery [--out DIR]
// With --out, each control is drawn offscreen and written as DIR/<name>.png, then the program
// ends; without it the window stays open.

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "controls/CButtonEx.h"
#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "controls/CProgressBarEx.h"
#include "controls/FontFaceCombo.h"
#include "controls/Splitter2Wnd.h"
#include "platform/ui/Application.h"

namespace gfx = platform::gfx;

namespace {

using Shots = std::vector<std::pair<QString, QWidget*>>;

// A 16 × 16 icon: a filled circle with a light rim.
gfx::Bitmap circleIcon(gfx::ColorRef colour) {
    gfx::Bitmap icon(16, 16, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            const int d = dx * dx + dy * dy;
            if (d <= 225) {
                icon.row(y)[x] = gfx::toPixel(d > 160 ? gfx::makeRgb(255, 255, 255) : colour);
            } else {
                icon.row(y)[x] = 0; // transparent
            }
        }
    }
    return icon;
}

QWidget* buttons() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    const char* names[] = {"normal", "pushed", "disabled", "hot", "checked"};
    for (int look = 0; look < 5; ++look) {
        for (int style = 0; style < 2; ++style) {
            auto* b = new CButtonEx(box);
            b->setMinimumSize(120, 32);
            b->setIcon(16, 16, circleIcon(gfx::makeRgb(40, 120, 200)), 4);
            b->setWindowTitle(QString::fromUtf8("\xE6\xA4\x9C\xE7\xB4\xA2 ") + names[look]);
            b->setEdgeStyle(style);
            b->setChecked(look == 4);
            b->setEnabled(look != 2);
            if (look == 1 || look == 3) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(b, &enter);
            }
            if (look == 1) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                  Qt::LeftButton, {});
                QApplication::sendEvent(b, &press);
            }
            grid->addWidget(b, look, style);
        }
    }
    for (int i = 0; i < 2; ++i) {
        auto* colour = new ColorSelBtn(box);
        colour->setMinimumSize(60, 32);
        colour->setColor(i ? gfx::makeRgb(250, 240, 200) : gfx::makeRgb(20, 30, 90), false);
        colour->setValid(false, false);
        grid->addWidget(colour, 5, i);
    }
    return box;
}

QWidget* progressBars() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    const std::pair<int, int> states[] = {{2, 7}, {3, 7}, {7, 7}, {0, 0}};
    for (const auto& [pos, max] : states) {
        auto* bar = new CProgressBarEx(box);
        bar->setMinimumSize(320, 24);
        bar->setWindowTitle("Importing");
        bar->setBorderStyle(1);
        bar->setTextMode(3);
        bar->setBarColors(gfx::makeRgb(30, 90, 200), gfx::makeRgb(120, 200, 255));
        bar->setRange(max);
        bar->setPos(pos, false);
        layout->addWidget(bar);
    }
    return box;
}

QWidget* inputs() {
    auto* box = new QWidget;
    auto* layout = new QGridLayout(box);
    auto* number = new CEditEx(box);
    number->setFormat("D:1,99999", -1);
    number->setText(std::string("2024"), true);
    auto* code = new CEditEx(box);
    code->setFormat("V:CS", -1);
    code->setText(std::string("CT_HEAD"), true);
    auto* name = new CComboEx(box);
    name->setFormat("T", 64);
    name->addItems({QString::fromUtf8("\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E"), "Yamada^Taro"});
    auto* faces = new FontFaceCombo(box);
    faces->fillFaces();
    layout->addWidget(new QLabel("D:1,99999"), 0, 0);
    layout->addWidget(number, 0, 1);
    layout->addWidget(new QLabel("V:CS"), 1, 0);
    layout->addWidget(code, 1, 1);
    layout->addWidget(new QLabel("T 64"), 2, 0);
    layout->addWidget(name, 2, 1);
    layout->addWidget(new QLabel("Font"), 3, 0);
    layout->addWidget(faces, 3, 1);
    return box;
}

QWidget* splitter() {
    auto* frame = new QWidget;
    frame->resize(320, 240);
    auto* split = new Splitter2Wnd(
        [](QWidget* p) {
            return new QLabel(QString::fromUtf8("\xE6\xA4\x9C\xE6\x9F\xBB\xE4\xB8\x80\xE8\xA6\xA7 (studies)"),
                              p);
        },
        [](QWidget* p) {
            return new QLabel(QString::fromUtf8("\xE3\x82\xB7\xE3\x83\xAA\xE3\x83\xBC\xE3\x82\xBA (series)"),
                              p);
        },
        1, false, 7, 80);
    split->create(frame, 0xE900);
    split->createViews();
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(split);
    return frame;
}

} // namespace

int main(int argc, char** argv) {
    QString out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    if (!out.isEmpty()) {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    }
    platform::ui::Application app(argc, argv);
    const Shots shots = {
        {"buttons", buttons()}, {"progress", progressBars()}, {"inputs", inputs()}, {"splitter", splitter()}};
    if (out.isEmpty()) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        for (const auto& [name, widget] : shots) {
            layout->addWidget(widget);
        }
        window.show();
        return app.exec();
    }
    QDir().mkpath(out);
    int failed = 0;
    for (const auto& [name, widget] : shots) {
        widget->show();
        QApplication::processEvents();
        const QString path = out + "/" + name + ".png";
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
        }
        delete widget;
    }
    return failed == 0 ? 0 : 1;
}
