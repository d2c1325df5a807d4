// The reference of the desktop program's start: a bare QML window with one Text, started
// the way the program starts (a widget application, Qt Quick on the same platform), so that
// the time to its first painted frame is what the platform alone costs.

#include <QApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 1280; height: 800; visible: true; Text { text: \"Tavimo\" } }\n");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return QApplication::exec();
}
