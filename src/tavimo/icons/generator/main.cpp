// Writes the QML icon table qml/icons.qml from the icon fonts' npm package.
//   tavimo_icon_generator <package folder> <output icons.qml>
// The output is rewritten only when its bytes change.
#include "IconList.h"
#include "IconTableWriter.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <package folder> <icons.qml>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    try {
        using namespace icon_generator;
        const QByteArray table = IconTableWriter::write(IconList::read(QString::fromLocal8Bit(argv[1])));
        QFile current(output);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == table) {
            return 0;
        }
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size() || !file.commit()) {
            std::fprintf(stderr, "%s: cannot be written: %s\n", argv[2], qPrintable(file.errorString()));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavimo_icon_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
