// Writes the emoji catalogue's tables as C++ source from Unicode's emoji-test.txt.
//   tavimo_emoji_generator <emoji-test.txt> <output.cpp>
// The output is rewritten only when its bytes change.
#include "EmojiCatalogueBuilder.h"
#include "EmojiSourceWriter.h"
#include "EmojiTestFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <exception>

// Runs reader, builder and writer in turn and reports the outcome by exit code: 2 for a wrong
// number of arguments, 1 for unusable input or output, 0 when the output is written or already up
// to date.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <emoji-test.txt> <output.cpp>\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    try {
        using namespace emoji_generator;
        const EmojiTestFile list = EmojiTestFile::read(input);
        const QByteArray source = EmojiSourceWriter::write(EmojiCatalogueBuilder::build(list.entries()),
            QFileInfo(input).fileName());
        QFile current(output);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == source)
            return 0;
        // QSaveFile writes to a temporary file and replaces the output only on commit(), so a
        // failed write leaves the old file whole. The checks run in this order and stop at the
        // first failure.
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.commit()) {
            std::fprintf(stderr, "%s: cannot be written: %s\n", argv[2], qPrintable(file.errorString()));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavimo_emoji_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
