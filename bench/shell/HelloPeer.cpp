// The peer of the start-up benchmark: a plain Qt 6 Widgets program, what a user would compare a
// start against. It makes its QApplication and a hidden QWidget, turns its event loop once (the
// first moment any program could answer a request) and ends. Nothing of the client's own layer
// is linked in, so its cost is Qt's alone.

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
